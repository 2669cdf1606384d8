// PNG files built inside the tests: written by libpng into memory from
// samples given one int per channel, any colour type, depth, interlace,
// palette and tRNS chunk.
#pragma once

#include <png.h>

#include <cstring>
#include <string>
#include <vector>

// A PNG written by libpng into memory. Samples are given one int per channel
// (up to 16 bits); libpng packs them.
struct TestPng {
  int width = 3;
  int height = 2;
  int colour_type = PNG_COLOR_TYPE_RGB;
  int depth = 8;
  int interlace = PNG_INTERLACE_NONE;
  std::vector<png_color> palette;
  std::vector<png_byte> palette_alpha;  // tRNS for palettes
  int trns_value = -1;  // tRNS for gray and RGB: this sample value in every channel is transparent
  std::vector<int> samples;  // row-major, channels per pixel

  int channels() const {
    switch (colour_type) {
      case PNG_COLOR_TYPE_RGB: return 3;
      case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
      case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
      default: return 1;
    }
  }

  std::string bytes() const {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
          static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<char*>(data), n);
        },
        nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), depth, colour_type,
                 interlace, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    if (!palette_alpha.empty())
      png_set_tRNS(png, info, palette_alpha.data(), static_cast<int>(palette_alpha.size()), nullptr);
    png_color_16 trns_colour{};
    trns_colour.gray = trns_colour.red = trns_colour.green = trns_colour.blue = static_cast<png_uint_16>(trns_value);
    if (trns_value >= 0) png_set_tRNS(png, info, nullptr, 0, &trns_colour);
    png_write_info(png, info);
    if (depth < 8) png_set_packing(png);
    if (depth == 16) png_set_swap(png);  // samples are given as host-order uint16
    int bytes_per_sample = depth == 16 ? 2 : 1;
    size_t row_size = static_cast<size_t>(width * channels() * bytes_per_sample);
    std::vector<png_byte> rows(row_size * static_cast<size_t>(height));
    std::vector<png_bytep> pointers;
    for (int y = 0; y < height; ++y) {
      for (int i = 0; i < width * channels(); ++i) {
        int v = samples[static_cast<size_t>(y * width * channels() + i)];
        png_bytep at = &rows[y * row_size + static_cast<size_t>(i * bytes_per_sample)];
        if (depth == 16) {
          uint16_t s = static_cast<uint16_t>(v);
          std::memcpy(at, &s, 2);
        } else {
          *at = static_cast<png_byte>(v);
        }
      }
      pointers.push_back(&rows[y * row_size]);
    }
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
  }
};
