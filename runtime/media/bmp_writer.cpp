/*
 * Packs rows of B, G, R pixels into a 24-bit BMP, one row at a time through a single padded
 * buffer. The arguments are checked and the buffer is allocated before the output is opened, so
 * those refusals leave no stream to close. After that, one flag carries the state of the writes
 * and the close gives the result.
 */
#include "runtime/media/bmp_writer.h"

#include <cstring>
#include <memory>
#include <new>

#include "runtime/core/little_endian.h"
#include "runtime/files/file_names.h"
#include "runtime/files/write_file.h"
#include "runtime/media/rgba_buffer.h"

int32_t save_bmp_file(const char* name, const uint8_t* first_row, int32_t width, int32_t height,
                      int64_t row_stride) {
  if (!name) return 0;
  if (!first_row || width < 1 || height < 1 || width > kMaxPictureSide || height > kMaxPictureSide) {
    report_write_failure(name, "no picture of a size a file holds");
    return 0;
  }
  // Rounds up to a multiple of 4: width 5 gives 15 + 3 = 18, cut to 16, so one padding byte.
  const uint32_t row_size = (3 * static_cast<uint32_t>(width) + 3) & ~3u;
  // Zeroed once here; the copies below touch only width * 3 bytes, so the padding stays zero for
  // each row.
  const std::unique_ptr<uint8_t[]> row(new (std::nothrow) uint8_t[row_size]());
  if (!row) {
    report_write_failure(name, "out of memory");
    return 0;
  }
  FileStream stream;
  if (!open_write_file(stream, name)) return 0;
  uint8_t header[54] = {'B', 'M'};
  write_le32(header + 2, 54 + row_size * static_cast<uint32_t>(height));
  write_le32(header + 10, 54);
  write_le32(header + 14, 40);
  write_le32(header + 18, static_cast<uint32_t>(width));
  write_le32(header + 22, static_cast<uint32_t>(height));
  write_le16(header + 26, 1);
  write_le16(header + 28, 24);
  write_le32(header + 38, 10000);
  write_le32(header + 42, 10000);
  bool ok = stream_write(stream, header, 54);
  // Starts at the last row because the positive height in the header means bottom-up; the first
  // failed write ends the loop.
  for (int32_t y = height - 1; ok && y >= 0; --y) {
    std::memcpy(row.get(), first_row + y * row_stride, static_cast<size_t>(width) * 3);
    ok = stream_write(stream, row.get(), static_cast<int32_t>(row_size));
  }
  return close_write_file(stream);  // a failed write fails the close
}
