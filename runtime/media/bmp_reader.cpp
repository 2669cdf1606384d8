// BMP reader: uncompressed rows of 1, 4, 8, 24 or 32 bits, 12- or 40-byte info
// header, little-endian. The header is untrusted: sides of 1..16384 and at
// most PICTURE_MOST_PIXELS pixels, sizes in 64 bits, at most 256 palette
// entries (missing ones and indices past the palette are black), pixel data
// read at the file header's data offset, and every row there in the file or
// block. Rows are stored bottom-up unless the height is negative.
//
// A file that begins with "BM" is a BMP: what refuses it is said in the
// load's one line. Anything else is no BMP, and load_bmp answers 0 without a
// line (load_picture hands it to the PNG reader).
#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>

#include "runtime/core/little_endian.h"
#include "runtime/core/load_rules.h"
#include "runtime/files/file_names.h"
#include "runtime/files/file_stream.h"
#include "runtime/media/rgba_buffer.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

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

// Why a file that begins with "BM" is refused; null when it is not.
const char* refused_header(FileStream& stream, BmpHeader& header, char (&reason)[96]) {
  uint8_t file_header[12], info[40] = {};
  constexpr const char* cut = "the file ends inside its headers";
  if (!read_exact(stream, file_header, 12) || !read_exact(stream, info, 4)) return cut;
  header.data_offset = read_le32(file_header + 8);
  header.header_size = static_cast<int32_t>(read_le32(info));
  int64_t width, height;
  uint32_t compression = 0;
  if (header.header_size == 12) {
    if (!read_exact(stream, info + 4, 8)) return cut;
    width = read_le16(info + 4);
    height = read_le16(info + 6);
    header.bits = static_cast<int32_t>(read_le16(info + 10));
  } else if (header.header_size == 40) {
    if (!read_exact(stream, info + 4, 36)) return cut;
    width = static_cast<int32_t>(read_le32(info + 4));
    height = static_cast<int32_t>(read_le32(info + 8));
    header.bits = static_cast<int32_t>(read_le16(info + 14));
    compression = read_le32(info + 16);
  } else {
    std::snprintf(reason, sizeof reason, "a BMP info header of %d bytes (12 or 40 are read)", header.header_size);
    return reason;
  }
  header.top_down = height < 0;
  if (height < 0) height = -height;
  const int32_t bits = header.bits;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) {
    std::snprintf(reason, sizeof reason, "a BMP of %d bits a pixel (1, 4, 8, 24 or 32 are read)", bits);
    return reason;
  }
  // 0 is plain rows; 3 (bit fields) is read as plain rows too. RLE and the
  // rest are not supported.
  if (compression != 0 && compression != 3) return "a compressed BMP (plain rows are read)";
  if (width < 1 || width > kMaxPictureSide || height < 1 || height > kMaxPictureSide) {
    std::snprintf(reason, sizeof reason, "its sides of %lld x %lld pixels (1 to %d are read)",
                  static_cast<long long>(width), static_cast<long long>(height), kMaxPictureSide);
    return reason;
  }
  if (const char* refusal = picture_pixels_refusal(width, height)) return refusal;
  if (header.data_offset < 14 + header.header_size) return "its pixel rows would begin inside its headers";
  header.width = static_cast<int32_t>(width);
  header.height = static_cast<int32_t>(height);
  return nullptr;
}

// Whether the stream holds a BMP: its first bytes are "BM".
bool is_bmp(FileStream& stream) {
  uint8_t magic[2];
  return read_exact(stream, magic, 2) && magic[0] == 'B' && magic[1] == 'M';
}

// Pixels are handled as 32-bit words whose bytes lie in memory as R, G, B, A
// on any machine. A stored pixel becomes opaque, or (0, 0, 0, 0) when it is
// the key colour.
constexpr uint32_t rgba_word(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  if constexpr (std::endian::native == std::endian::little) return r | g << 8 | b << 16 | a << 24;
  return r << 24 | g << 16 | b << 8 | a;
}

struct PixelRule {
  uint32_t key_pixel;  // the opaque pixel that becomes 0; 0 (never opaque) without a key
  explicit PixelRule(uint32_t key)
      : key_pixel(key == kNoKeyColour ? 0 : rgba_word(key & 0xFF, key >> 8 & 0xFF, key >> 16 & 0xFF, 255)) {}
  uint32_t operator()(uint32_t b, uint32_t g, uint32_t r) const {
    const uint32_t pixel = rgba_word(r, g, b, 255);
    return pixel == key_pixel ? 0 : pixel;
  }
};

inline void store_word(uint8_t* out, uint32_t word) { std::memcpy(out, &word, 4); }

// The palette as finished pixels: entries blue, green, red(, reserved)
// between the info header and the pixel data; entries that are not there
// are black.
void read_palette(FileStream& stream, const BmpHeader& header, const PixelRule& rule, uint32_t (&palette)[256]) {
  std::fill(std::begin(palette), std::end(palette), rule(0, 0, 0));
  if (header.bits > 8) return;
  int64_t entry_size = header.header_size == 12 ? 3 : 4;
  int64_t count = (header.data_offset - 14 - header.header_size) / entry_size;
  if (count > (int64_t{1} << header.bits)) count = int64_t{1} << header.bits;
  uint8_t entry[4];
  for (int64_t i = 0; i < count && read_exact(stream, entry, static_cast<int32_t>(entry_size)); ++i)
    palette[i] = rule(entry[0], entry[1], entry[2]);
}

// Stored pixels of S bytes (blue, green, red first) into RGBA, from x on.
template <int S>
void decode_direct(const uint8_t* row, int32_t x, int32_t width, const PixelRule& rule, uint8_t* out) {
  for (; x < width; ++x) store_word(out + 4 * x, rule(row[S * x], row[S * x + 1], row[S * x + 2]));
}

#if defined(__x86_64__) || defined(__i386__)
// 24- and 32-bit rows only move bytes: blue and red swap, alpha becomes 255
// and a key pixel 0. On x86 processors with AVX2 a row goes in groups of 8
// pixels: a 32-byte load, its words spread so that each 16-byte lane holds
// four pixels from its start, one byte shuffle per lane. The first group's
// load starts at its first pixel, every later one's ends at its last (a load
// is wider than 8 pixels of 3 bytes), and the last group overlaps the one
// before. Rows shorter than one load are left to the plain loop, as is
// everything on other processors.

// Within a lane: where output byte i comes from (-1 gives 0, the alpha byte).
template <int S>
constexpr char lane_source(int i) {
  return static_cast<char>(i % 4 == 3 ? -1 : i / 4 * S + 2 - i % 4);
}

template <int S>
__attribute__((target("avx2"))) void shuffle_eight(const uint8_t* stored, bool later, uint32_t key_pixel,
                                                   uint8_t* out) {
  // Words of the load into the lanes; a later group's pixels start at word 8 - 2S.
  const int b = later ? 8 - 2 * S : 0;
  const __m256i spread = _mm256_setr_epi32(b, b + 1, b + 2, b + 3, b + S, b + S + 1, b + S + 2, (b + S + 3) & 7);
  const __m256i order = _mm256_broadcastsi128_si256(_mm_setr_epi8(
      lane_source<S>(0), lane_source<S>(1), lane_source<S>(2), lane_source<S>(3), lane_source<S>(4),
      lane_source<S>(5), lane_source<S>(6), lane_source<S>(7), lane_source<S>(8), lane_source<S>(9),
      lane_source<S>(10), lane_source<S>(11), lane_source<S>(12), lane_source<S>(13), lane_source<S>(14),
      lane_source<S>(15)));
  __m256i v = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(stored)), spread);
  v = _mm256_or_si256(_mm256_shuffle_epi8(v, order), _mm256_set1_epi32(static_cast<int32_t>(rgba_word(0, 0, 0, 255))));
  const __m256i key = _mm256_cmpeq_epi32(v, _mm256_set1_epi32(static_cast<int32_t>(key_pixel)));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_andnot_si256(key, v));
}

// Answers how many pixels are done: 0 or width.
template <int S>
__attribute__((target("avx2"))) int32_t shuffle_row(const uint8_t* row, int32_t width, uint32_t key_pixel,
                                                    uint8_t* out) {
  if (S * width < 32) return 0;
  shuffle_eight<S>(row, false, key_pixel, out);
  int32_t x = 8;
  for (; x + 8 <= width; x += 8) shuffle_eight<S>(row + S * (x + 8) - 32, true, key_pixel, out + 4 * x);
  if (x < width) shuffle_eight<S>(row + S * width - 32, true, key_pixel, out + 4 * (width - 8));
  return width;
}

const bool has_avx2 = __builtin_cpu_supports("avx2");

template <int S>
int32_t shuffle_direct(const uint8_t* row, int32_t width, const PixelRule& rule, uint8_t* out) {
  return has_avx2 ? shuffle_row<S>(row, width, rule.key_pixel, out) : 0;
}
#else
template <int S>
int32_t shuffle_direct(const uint8_t*, int32_t, const PixelRule&, uint8_t*) {
  return 0;
}
#endif

// One stored row into `width` pixels, one loop per depth.
void decode_row(int32_t bits, const uint8_t* row, int32_t width, const uint32_t* palette, const PixelRule& rule,
                uint8_t* out) {
  switch (bits) {
    case 1:
      for (int32_t x = 0; x < width; ++x) store_word(out + 4 * x, palette[row[x >> 3] >> (7 - (x & 7)) & 1]);
      break;
    case 4:
      for (int32_t x = 0; x < width; ++x) store_word(out + 4 * x, palette[row[x >> 1] >> (x & 1 ? 0 : 4) & 15]);
      break;
    case 8:
      for (int32_t x = 0; x < width; ++x) store_word(out + 4 * x, palette[row[x]]);
      break;
    case 24:
      decode_direct<3>(row, shuffle_direct<3>(row, width, rule, out), width, rule, out);
      break;
    default:
      decode_direct<4>(row, shuffle_direct<4>(row, width, rule, out), width, rule, out);
      break;
  }
}

void release_rows(uint8_t* rows) { load_release(rows); }

// The rows into the picture; why they are refused, else null.
const char* refused_rows(FileStream& stream, const BmpHeader& header, uint32_t key, RgbaBuffer& picture) {
  const int64_t row_bytes = (int64_t{header.bits} * header.width + 31) / 32 * 4;
  const int64_t data_bytes = row_bytes * header.height;
  // A file or a memory block must hold all of its rows.
  if (header.data_offset + data_bytes > stream.size) return "the file ends before its pixel rows do";
  const PixelRule rule(key);
  uint32_t palette[256];
  read_palette(stream, header, rule, palette);
  // A memory block's rows are decoded where they lie; a file's are read at
  // once, into a block their bytes fund.
  std::unique_ptr<uint8_t, decltype(&release_rows)> file_rows(nullptr, release_rows);
  if (!stream_seek(stream, header.data_offset)) return "the file ends before its pixel rows do";
  const uint8_t* data = stream_view(stream, static_cast<int32_t>(data_bytes));
  if (!data) {
    stream_fund_ahead(stream, data_bytes);
    file_rows.reset(static_cast<uint8_t*>(load_allocate(static_cast<size_t>(data_bytes))));
    if (!file_rows) return nullptr;  // the budget says why
    if (!read_exact(stream, file_rows.get(), static_cast<int32_t>(data_bytes)))
      return "the file ends before its pixel rows do";
    data = file_rows.get();
  }
  if (!picture.set_size(header.width, header.height)) return nullptr;
  for (int32_t stored = 0; stored < header.height; ++stored) {
    const int32_t y = header.top_down ? stored : header.height - 1 - stored;
    decode_row(header.bits, data + stored * row_bytes, header.width, palette, rule, picture.pixel(0, y));
  }
  return nullptr;
}

// Decodes the BMP the open stream holds; `recognised` says whether it is
// one (its line is then printed on failure).
int32_t decode_bmp(FileStream& stream, const char* name, uint32_t key, RgbaBuffer& picture, bool* recognised) {
  const LoadScope scope(PICTURE_LOAD_RULE);
  BmpHeader header;
  *recognised = is_bmp(stream);
  if (!*recognised) return 0;
  char reason[96];
  const char* why = refused_header(stream, header, reason);
  if (!why) why = refused_rows(stream, header, key, picture);
  if (!why && !scope.refused() && picture.bytes) return 1;
  picture.release();
  report_load_failure(name, why ? why : scope.refused() ? scope.refusal_reason() : "out of memory");
  return 0;
}

}  // namespace

int32_t RgbaBuffer::load_bmp(const char* name, uint32_t key) {
  FileStream stream;
  bool recognised = false;
  if (stream_open(stream, name) && decode_bmp(stream, name, key, *this, &recognised)) return 1;
  release();
  return 0;
}

int32_t RgbaBuffer::load_picture(const char* name, uint32_t key) {
  bool recognised = false;
  {
    FileStream stream;
    if (!stream_open(stream, name)) {
      release();
      return 0;
    }
    if (decode_bmp(stream, name, key, *this, &recognised)) return 1;
  }
  if (recognised) return 0;
  return load_png(name, key);
}
