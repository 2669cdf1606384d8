// Files for the load tests: a PNG of a given size, BMP headers, text and
// binary models and worlds, built from bytes.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/engine3d/core/model_bytes.h"

// A PNG of width x height pixels of one grey `level`, of libpng's colour
// type `colour_type` at 8 bits, with a tRNS chunk of `transparent` when it
// is 0 or above (grey and RGB only).
inline std::string png_bytes(uint32_t width, uint32_t height, int colour_type, uint8_t level = 0,
                             int transparent = -1) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t n) {
        static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), n);
      },
      nullptr);
  png_set_IHDR(png, info, width, height, 8, colour_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color palette[2] = {{level, level, level}, {255, 255, 255}};
  if (colour_type == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, palette, 2);
  if (transparent >= 0) {
    png_color_16 value{};
    value.gray = value.red = value.green = value.blue = static_cast<png_uint_16>(transparent);
    png_byte alpha[1] = {0};
    png_set_tRNS(png, info, colour_type == PNG_COLOR_TYPE_PALETTE ? alpha : nullptr, 1, &value);
  }
  png_write_info(png, info);
  const int channels = colour_type == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : colour_type == PNG_COLOR_TYPE_RGB ? 3
                       : colour_type == PNG_COLOR_TYPE_GRAY_ALPHA ? 2 : 1;
  std::vector<png_byte> row(static_cast<size_t>(width) * channels, colour_type == PNG_COLOR_TYPE_PALETTE ? 0 : level);
  if (colour_type == PNG_COLOR_TYPE_GRAY_ALPHA || colour_type == PNG_COLOR_TYPE_RGB_ALPHA) {
    for (size_t a = static_cast<size_t>(channels) - 1; a < row.size(); a += static_cast<size_t>(channels)) row[a] = 255;
  }
  for (uint32_t y = 0; y < height; ++y) png_write_row(png, row.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// The headers of a 24-bit BMP of width x height whose rows follow at byte
// 54 and are not there.
inline std::string bmp_header_only(int32_t width, int32_t height) {
  Bytes b;
  b.u8('B').u8('M').u32(54).u32(0).u32(54);
  b.u32(40).u32(static_cast<uint32_t>(width)).u32(static_cast<uint32_t>(height));
  b.u8(1).u8(0).u8(24).u8(0).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0);
  return b.data;
}

// A 24-bit BMP of width x height pixels of a pattern.
inline std::string bmp_picture(int32_t width, int32_t height) {
  const uint32_t row = (3 * static_cast<uint32_t>(width) + 3) / 4 * 4;
  Bytes b;
  b.u8('B').u8('M').u32(54 + row * static_cast<uint32_t>(height)).u32(0).u32(54);
  b.u32(40).u32(static_cast<uint32_t>(width)).u32(static_cast<uint32_t>(height));
  b.u8(1).u8(0).u8(24).u8(0).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0);
  for (int32_t y = 0; y < height; ++y) {
    for (uint32_t i = 0; i < row; ++i) b.u8(i < 3 * static_cast<uint32_t>(width) ? (i * 7 + y * 13) & 0xFF : 0);
  }
  return b.data;
}

// A text model: `polygons` triangles over three vertices, in `frames`
// frames.
inline std::string text_model(int polygons, int frames) {
  std::string text = "DDDA 1.0\n3 0 0 1 0 0 1\n" + std::to_string(polygons) + "\n";
  for (int p = 0; p < polygons; ++p) text += "255 0 0 3 0 0 1 1 2 2\n";
  text += std::to_string(frames) + "\n";
  for (int f = 0; f < frames; ++f) text += "3 0 0 0 1 0 0 0 1 0\n";
  return text;
}

// A binary model: `materials` materials, and one frame of a triangle list
// of `triangles` triangles.
inline std::string binary_model(int32_t materials, int32_t triangles) {
  Bytes b;
  b.header(2.0, 1, materials, 0);
  for (int32_t m = 0; m < materials; ++m) b.u32(m == 0 ? 0xFFFFFFFF : static_cast<uint32_t>(m));
  b.u32(static_cast<uint32_t>(1 + 3 * triangles));
  b.f32(0).f32(0).f32(0).u8(0).u8(0);  // the list's marker
  for (int32_t k = 0; k < 3 * triangles; ++k) {
    b.f32(static_cast<float>(k % 3 == 1)).f32(static_cast<float>(k % 3 == 2)).f32(static_cast<float>(k / 3));
    b.u8(0).u8(materials > 1 ? 1 : 0);
  }
  return b.data;
}
