// RgbaBuffer: a decoded picture, 8-bit R, G, B, A per pixel, rows from the top.
//
// The BMP and PNG readers fill it and `Image16::convert_from_rgba` turns it
// into RGB565. The buffer owns `bytes`; a reader reuses the array when
// `capacity` already holds width * height * 4 bytes, else it allocates exactly
// that many, charged to the current load budget. Key colours are 0x00BBGGRR
// (red in the low byte); 0xFFFFFFFF means no key. A pixel that matches the
// key becomes (0, 0, 0, 0). A reader that refuses a picture says why in
// the load's one line (can't load "<name>": <why>).
#pragma once

#include <cstdint>

// Largest width or height any picture reader accepts.
constexpr int32_t kMaxPictureSide = 16384;
constexpr uint32_t kNoKeyColour = 0xFFFFFFFFu;

struct RgbaBuffer {
  int32_t width = 0;
  int32_t height = 0;
  uint8_t* bytes = nullptr;  // width * height * 4 bytes: R, G, B, A
  int32_t capacity = 0;      // bytes allocated

  RgbaBuffer() = default;
  RgbaBuffer(const RgbaBuffer&) = delete;
  RgbaBuffer& operator=(const RgbaBuffer&) = delete;
  ~RgbaBuffer() { release(); }

  // Makes the picture w x h (1..kMaxPictureSide each), reusing the array when
  // it is large enough, and clears it to 0. Answers false, empty, when the
  // size is out of range or the memory is not there.
  bool resize(int32_t w, int32_t h);
  // As resize, without the clearing: for a reader that writes every byte.
  bool set_size(int32_t w, int32_t h);
  // Frees the bytes; width, height and capacity become 0.
  void release();

  // Decoders of a file or a "mem://" block; 1 on success, 0 on failure.
  // Empties the buffer on failure; a file that is no BMP says nothing.
  int32_t load_bmp(const char* name, uint32_t key);
  // Leaves the buffer when the file or its header is refused; empties it
  // when the rows fail to read.
  int32_t load_png(const char* name, uint32_t key);
  // What every picture loader reads: a BMP when the bytes begin with "BM",
  // else a PNG; its failure is one line.
  int32_t load_picture(const char* name, uint32_t key);

  // Every pixel becomes a 2 x 2 block.
  void double_size();
  // The built-in 8 x 8 font picture: 128 x 64, codes 0..127 in 16 x 8 cells.
  void build_builtin_font();

  uint8_t* pixel(int32_t x, int32_t y) { return bytes + (static_cast<int64_t>(y) * width + x) * 4; }
  const uint8_t* pixel(int32_t x, int32_t y) const {
    return bytes + (static_cast<int64_t>(y) * width + x) * 4;
  }
};
