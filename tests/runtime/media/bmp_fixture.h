// BMP files built byte by byte inside the tests: any depth, header size, row
// order and palette, with padding bytes that are not zero so that a reader
// that takes them for pixels shows.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

struct BmpFixture {
  int bits = 24;
  int32_t width = 1;
  int32_t height = 1;  // negative: rows stored top-down
  int header_size = 40;
  uint32_t compression = 0;
  std::vector<uint32_t> palette;  // 0x00RRGGBB entries
  // Pixel (x, y), y from the top: a palette index, or 0x00RRGGBB for 24 and 32 bits.
  uint32_t (*pixel)(int32_t x, int32_t y) = nullptr;

  int64_t row_bytes() const { return (int64_t{bits} * width + 31) / 32 * 4; }

  std::string bytes() const {
    std::string out;
    auto put = [&out](uint32_t v, int n) {
      for (int i = 0; i < n; ++i) out += static_cast<char>(v >> (8 * i) & 0xFF);
    };
    int entry = header_size == 12 ? 3 : 4;
    uint32_t offset = 14 + header_size + static_cast<uint32_t>(palette.size()) * entry;
    int32_t rows = height < 0 ? -height : height;
    out += "BM";
    put(offset + static_cast<uint32_t>(row_bytes() * rows), 4);
    put(0, 4);
    put(offset, 4);
    put(header_size, 4);
    if (header_size == 12) {
      put(static_cast<uint32_t>(width), 2);
      put(static_cast<uint32_t>(height), 2);
      put(1, 2);
      put(bits, 2);
    } else {
      put(static_cast<uint32_t>(width), 4);
      put(static_cast<uint32_t>(height), 4);
      put(1, 2);
      put(bits, 2);
      put(compression, 4);
      for (int i = 0; i < 5; ++i) put(0, 4);
    }
    for (uint32_t c : palette) put(c, entry);  // blue, green, red(, 0)
    for (int32_t stored = 0; stored < rows; ++stored) {
      int32_t y = height < 0 ? stored : rows - 1 - stored;
      std::string row(static_cast<size_t>(row_bytes()), '\0');
      for (int32_t x = 0; x < width; ++x) {
        uint32_t v = pixel(x, y);
        switch (bits) {
          case 1: row[x / 8] = static_cast<char>(row[x / 8] | (v & 1) << (7 - x % 8)); break;
          case 4: row[x / 2] = static_cast<char>(row[x / 2] | (x % 2 ? v & 15 : (v & 15) << 4)); break;
          case 8: row[x] = static_cast<char>(v); break;
          default:
            for (int i = 0; i < 3; ++i) row[x * (bits / 8) + i] = static_cast<char>(v >> (8 * i));
            if (bits == 32) row[x * 4 + 3] = static_cast<char>(0x5A);
        }
      }
      // Padding past the last pixel's bytes.
      for (int64_t i = (int64_t{bits} * width + 7) / 8; i < row_bytes(); ++i) row[i] = static_cast<char>(0xEE);
      out += row;
    }
    return out;
  }
};

// A 24-bit picture of w x h pixels (0x00RRGGBB), written to `name`.
inline void write_bmp_file(const std::string& name, int32_t w, int32_t h, uint32_t (*pixel)(int32_t, int32_t)) {
  BmpFixture bmp;
  bmp.width = w;
  bmp.height = h;
  bmp.pixel = pixel;
  std::ofstream(name, std::ios::binary) << bmp.bytes();
}
