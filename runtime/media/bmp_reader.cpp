// BMP reader: uncompressed rows of 1, 4, 8, 24 or 32 bits, 12- or 40-byte info
// header, little-endian. The header is untrusted: sides of 1..16384, sizes in
// 64 bits, at most 256 palette entries (missing ones and indices past the
// palette are black), pixel data read at the file header's data offset.
// Rows are stored bottom-up unless the height is negative.
#include <cstring>
#include <vector>

#include "runtime/core/little_endian.h"
#include "runtime/files/file_stream.h"
#include "runtime/media/rgba_buffer.h"

namespace {


// Reads exactly n bytes; a memory block that ends earlier fails here too.
bool read_exact(FileStream& stream, uint8_t* destination, int32_t n) {
  int32_t before = stream.position;
  return stream_read(stream, destination, n) == 1 && stream.position - before == n;
}

struct BmpHeader {
  int64_t data_offset;
  int32_t header_size;
  int32_t width;
  int32_t height;
  bool top_down;
  int32_t bits;
};

bool read_header(FileStream& stream, BmpHeader& header) {
  uint8_t file_header[14], info[40] = {};
  if (!read_exact(stream, file_header, 14) || file_header[0] != 'B' || file_header[1] != 'M') return false;
  if (!read_exact(stream, info, 4)) return false;
  header.header_size = static_cast<int32_t>(read_le32(info));
  header.data_offset = read_le32(file_header + 10);
  int64_t width, height;
  uint32_t compression = 0;
  if (header.header_size == 12) {
    if (!read_exact(stream, info + 4, 8)) return false;
    width = read_le16(info + 4);
    height = read_le16(info + 6);
    header.bits = static_cast<int32_t>(read_le16(info + 10));
  } else if (header.header_size == 40) {
    if (!read_exact(stream, info + 4, 36)) return false;
    width = static_cast<int32_t>(read_le32(info + 4));
    height = static_cast<int32_t>(read_le32(info + 8));
    header.bits = static_cast<int32_t>(read_le16(info + 14));
    compression = read_le32(info + 16);
  } else {
    return false;
  }
  header.top_down = height < 0;
  if (height < 0) height = -height;
  int32_t bits = header.bits;
  bool known_depth = bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32;
  // 0 is plain rows; 3 (bit fields) is read as plain rows too. RLE and the
  // rest are not supported.
  bool plain_rows = compression == 0 || compression == 3;
  if (!known_depth || !plain_rows || width < 1 || width > kMaxPictureSide || height < 1 ||
      height > kMaxPictureSide || header.data_offset < 14 + header.header_size)
    return false;
  header.width = static_cast<int32_t>(width);
  header.height = static_cast<int32_t>(height);
  return true;
}

// Palette entries blue, green, red(, reserved) between the info header and
// the pixel data; entries that are not there stay black.
void read_palette(FileStream& stream, const BmpHeader& header, uint8_t (&palette)[256][4]) {
  std::memset(palette, 0, sizeof palette);
  if (header.bits > 8) return;
  int64_t entry_size = header.header_size == 12 ? 3 : 4;
  int64_t count = (header.data_offset - 14 - header.header_size) / entry_size;
  if (count > (int64_t{1} << header.bits)) count = int64_t{1} << header.bits;
  uint8_t entry[4];
  for (int64_t i = 0; i < count && read_exact(stream, entry, static_cast<int32_t>(entry_size)); ++i)
    std::memcpy(palette[i], entry, 3);
}

bool decode(FileStream& stream, const BmpHeader& header, uint32_t key, RgbaBuffer& picture) {
  int64_t row_bytes = (int64_t{header.bits} * header.width + 31) / 32 * 4;
  // A file must hold all of its rows; a memory block supplies what it has.
  if (stream.file && header.data_offset + row_bytes * header.height > stream.size) return false;
  uint8_t palette[256][4];
  read_palette(stream, header, palette);
  if (!stream_seek(stream, header.data_offset)) return false;
  if (!picture.resize(header.width, header.height)) return false;
  std::vector<uint8_t> row(static_cast<size_t>(row_bytes));
  for (int32_t stored = 0; stored < header.height; ++stored) {
    std::fill(row.begin(), row.end(), 0);
    if (!stream_read(stream, row.data(), static_cast<int32_t>(row_bytes))) return false;
    int32_t y = header.top_down ? stored : header.height - 1 - stored;
    for (int32_t x = 0; x < header.width; ++x) {
      const uint8_t* bgr;
      switch (header.bits) {
        case 1: bgr = palette[row[x / 8] >> (7 - x % 8) & 1]; break;
        case 4: bgr = palette[x % 2 ? row[x / 2] & 15 : row[x / 2] >> 4]; break;
        case 8: bgr = palette[row[x]]; break;
        case 24: bgr = &row[static_cast<size_t>(x) * 3]; break;
        default: bgr = &row[static_cast<size_t>(x) * 4]; break;
      }
      uint8_t* out = picture.pixel(x, y);
      if (key != kNoKeyColour && static_cast<uint32_t>(bgr[2] | bgr[1] << 8 | bgr[0] << 16) == key) continue;  // stays 0, 0, 0, 0
      out[0] = bgr[2];
      out[1] = bgr[1];
      out[2] = bgr[0];
      out[3] = 255;
    }
  }
  return true;
}

}  // namespace

int32_t RgbaBuffer::load_bmp(const char* name, uint32_t key) {
  FileStream stream;
  BmpHeader header;
  if (stream_open(stream, name) && read_header(stream, header) && decode(stream, header, key, *this)) return 1;
  release();
  return 0;
}
