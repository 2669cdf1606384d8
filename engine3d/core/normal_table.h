// NORMAL_TABLE: the 162 unit normals that a model file's one-byte normal
// index selects, in index order.
#pragma once

#include <cstdint>

constexpr int32_t NORMAL_TABLE_SIZE = 162;
extern const float NORMAL_TABLE[NORMAL_TABLE_SIZE][3];
