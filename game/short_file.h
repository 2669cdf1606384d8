// The one message for a game file shorter than its format.
#pragma once

#include <cstdint>
#include <cstdio>

#include "runtime/core/string_type.h"

inline void report_short_file(const String& name, int32_t size, int32_t expected) {
  std::printf("short file: %s (%d of %d bytes)\n", name.data, size, expected);
}
