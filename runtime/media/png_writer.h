// PNG writing through libpng: 8-bit RGBA, no interlace, libpng's default
// compression and filters, no chunks beyond IHDR, IDAT and IEND.
#pragma once

#include <cstdint>
#include <png.h>

// Writes width x height pixels given as B, G, R, A bytes, rows top-down. The
// old file stays unless the whole new one was written. 1, or 0 with the
// write line.
int32_t save_png_file(const char* name, const uint8_t* pixels, int32_t width, int32_t height);

// libpng's write and flush callbacks over the writer's FileStream; a failed
// write is a libpng error.
void write_png_stream(png_structp png, png_bytep data, png_size_t n);
void flush_png_stream(png_structp png);
