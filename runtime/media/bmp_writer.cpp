#include "runtime/media/bmp_writer.h"

#include <cstring>
#include <vector>

#include "runtime/files/write_file.h"
#include "runtime/media/rgba_buffer.h"

namespace {

void put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
  put16(p, v);
  put16(p + 2, v >> 16);
}

}  // namespace

int32_t save_bmp_file(const char* name, const uint8_t* first_row, int32_t width, int32_t height,
                      int64_t row_stride) {
  if (!first_row || width < 1 || height < 1 || width > kMaxPictureSide || height > kMaxPictureSide) return 0;
  FileStream stream;
  if (!open_write_file(stream, name)) return 0;
  const uint32_t row_size = (3 * static_cast<uint32_t>(width) + 3) & ~3u;
  uint8_t header[54] = {'B', 'M'};
  put32(header + 2, 54 + row_size * static_cast<uint32_t>(height));
  put32(header + 10, 54);
  put32(header + 14, 40);
  put32(header + 18, static_cast<uint32_t>(width));
  put32(header + 22, static_cast<uint32_t>(height));
  put16(header + 26, 1);
  put16(header + 28, 24);
  put32(header + 38, 10000);
  put32(header + 42, 10000);
  bool ok = stream_write(stream, header, 54);
  std::vector<uint8_t> row(row_size, 0);
  for (int32_t y = height - 1; ok && y >= 0; --y) {
    std::memcpy(row.data(), first_row + y * row_stride, static_cast<size_t>(width) * 3);
    ok = stream_write(stream, row.data(), static_cast<int32_t>(row_size));
  }
  return close_write_file(stream);  // a failed write fails the close
}
