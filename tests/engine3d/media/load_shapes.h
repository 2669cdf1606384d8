// Files for the load tests: a PNG of a given size, BMP headers, text and
// binary models, a WAV of silence, built from bytes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/engine3d/core/model_bytes.h"
#include "tests/runtime/media/png_fixture.h"

// A PNG of width x height pixels of one grey `level` (alpha 255), of
// libpng's colour type `colour_type` at 8 bits, with a tRNS chunk of
// `transparent` when it is 0 or above; a palette's entry 0 is the grey.
inline std::string png_bytes(int width, int height, int colour_type, uint8_t level = 0, int transparent = -1) {
  TestPng png;
  png.width = width;
  png.height = height;
  png.colour_type = colour_type;
  if (colour_type == PNG_COLOR_TYPE_PALETTE) {
    png.palette = {{level, level, level}, {255, 255, 255}};
    if (transparent >= 0) png.palette_alpha = {0};
  } else {
    png.trns_value = transparent;
  }
  const int channels = png.channels();
  png.samples.assign(static_cast<size_t>(width) * height * channels, colour_type == PNG_COLOR_TYPE_PALETTE ? 0 : level);
  if (colour_type & PNG_COLOR_MASK_ALPHA) {
    for (size_t a = static_cast<size_t>(channels) - 1; a < png.samples.size(); a += static_cast<size_t>(channels)) {
      png.samples[a] = 255;
    }
  }
  return png.bytes();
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

// The bytes of a WAV file of `frames` frames of silence: 22050 Hz, 16-bit
// stereo, the mixer's own format.
inline std::string silent_wav(uint32_t frames) {
  Bytes b;
  b.data = "RIFF";
  b.u32(36 + 4 * frames);
  b.data += "WAVEfmt ";
  b.u32(16).u8(1).u8(0).u8(2).u8(0).u32(22050).u32(22050 * 4).u8(4).u8(0).u8(16).u8(0);
  b.data += "data";
  b.u32(4 * frames);
  b.data += std::string(4 * static_cast<size_t>(frames), '\0');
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
