// 24-bit BMP writing: a 54-byte header (40-byte info header, 10000 pixels per
// metre), rows bottom-up, each padded with zero bytes to a multiple of 4.
#pragma once

#include <cstdint>

// Writes width x height pixels of 3 bytes B, G, R. Row y (counted from the
// top) starts at first_row + y * row_stride bytes; the stride may be negative
// for a source stored bottom-up. The old file stays unless the whole new one
// was written. 1, or 0 with the write line.
int32_t save_bmp_file(const char* name, const uint8_t* first_row, int32_t width, int32_t height,
                      int64_t row_stride);
