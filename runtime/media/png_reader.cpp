#include "runtime/media/png_reader.h"

#include <cstdio>
#include <new>

#include "runtime/core/load_rules.h"
#include "runtime/files/file_names.h"
#include "runtime/files/file_stream.h"
#include "runtime/media/rgba_buffer.h"

namespace {

FileStream png_source;  // the one PNG being read
FileStream* png_stream = nullptr;
png_structp read_struct = nullptr;
png_infop read_info = nullptr;
char png_name[1024] = "";  // for the error line
bool png_reported = false;  // the load's line is out
// Why memory was refused to libpng, none while it was not: libpng's own
// words for it vary, the load's line says it as every load does.
LoadRefusal png_refusal = LoadRefusal::none;
uint32_t png_key = kNoKeyColour;

// The most libpng may take for one chunk it keeps (a picture's data is
// limited by its sides instead).
constexpr png_alloc_size_t kMaxChunkBytes = 1 << 20;

// A libpng error is the load's one line, naming the file and libpng's
// reason; then back to the armed error return. Warnings (damage libpng mends
// or passes over) say nothing: the picture either loads or is refused with
// its line.
[[noreturn]] void report_png_error(png_structp png, png_const_charp message) {
  if (png_refusal != LoadRefusal::none) message = load_refusal_words(png_refusal);
  if (!png_reported) report_load_failure(png_name, message);
  png_reported = true;
  png_longjmp(png, 1);
}
void ignore_png_warning(png_structp, png_const_charp) {}

png_voidp allocate_for_png(png_structp, png_alloc_size_t n) {
  png_voidp block = load_allocate(n);
  if (!block) png_refusal = load_last_refusal();
  return block;
}
void free_for_png(png_structp, png_voidp block) { load_release(block); }

// Run by libpng on every decoded RGBA row of a three-channel picture: the
// key's pixels become (0, 0, 0, 0). No RGB value equals kNoKeyColour.
void key_row(png_structp, png_row_infop row, png_bytep pixels) {
  if (row->channels != 4 || row->bit_depth != 8) return;
  for (png_uint_32 x = 0; x < row->width; ++x, pixels += 4) {
    if (static_cast<uint32_t>(pixels[0] | pixels[1] << 8 | pixels[2] << 16) == png_key) {
      pixels[0] = pixels[1] = pixels[2] = pixels[3] = 0;
    }
  }
}

// The header's size against the picture limit; every kind made 8-bit RGBA.
void set_transformations(png_structp png, png_infop info) {
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  if (const char* refusal = picture_pixels_refusal(width, height)) png_error(png, refusal);
  const int colour_type = png_get_color_type(png, info);
  const bool has_alpha = (colour_type & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS);
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  if (!has_alpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  if (!has_alpha && (colour_type & PNG_COLOR_MASK_COLOR) != 0 && png_key != kNoKeyColour) {
    png_set_read_user_transform_fn(png, key_row);
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_channels(png, info) != 4 || png_get_bit_depth(png, info) != 8 ||
      png_get_rowbytes(png, info) != png_size_t{width} * 4) {
    png_error(png, "a kind of picture libpng does not make RGBA");
  }
}

}  // namespace

void read_png_stream(png_structp png, png_bytep destination, png_size_t n) {
  FileStream* stream = static_cast<FileStream*>(png_get_io_ptr(png));
  if (n == 0 || !stream) return;
  if (n > INT32_MAX) png_error(png, "Read Error");
  int32_t before = stream->position;
  int32_t count = static_cast<int32_t>(n);
  // A memory block shorter than asked for is as damaged as a short file.
  if (!stream_read(*stream, destination, count) || (stream->memory && stream->position - before != count))
    png_error(png, "Read Error");
}

void close_png_file() {
  if (read_struct) png_destroy_read_struct(&read_struct, &read_info, nullptr);
  read_struct = nullptr;
  read_info = nullptr;
  if (png_stream) stream_close(*png_stream);
  png_stream = nullptr;
}

int32_t open_png_file(const char* name, int32_t* width, int32_t* height, int32_t* row_bytes, int32_t* channels,
                      uint32_t key) {
  close_png_file();
  std::snprintf(png_name, sizeof png_name, "%s", name);
  png_reported = false;
  png_refusal = LoadRefusal::none;
  png_key = key;
  png_stream = &png_source;
  if (!stream_open(*png_stream, name)) {
    close_png_file();
    return 0;
  }
  read_struct = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, report_png_error, ignore_png_warning,
                                         nullptr, allocate_for_png, free_for_png);
  if (read_struct) read_info = png_create_info_struct(read_struct);
  if (!read_struct || !read_info) {
    if (!png_reported) {
      report_load_failure(name, png_refusal != LoadRefusal::none ? load_refusal_words(png_refusal) : "out of memory");
    }
    close_png_file();
    return 0;
  }
  // Armed before the first call that may take memory: a refused block is
  // a libpng error like any other.
  if (setjmp(png_jmpbuf(read_struct))) {
    close_png_file();
    return 0;
  }
  png_set_read_fn(read_struct, png_stream, read_png_stream);
  png_set_user_limits(read_struct, kMaxPictureSide, kMaxPictureSide);
  // Only the picture's own chunks are read (header, palette, transparency,
  // data, end); every other chunk is skipped unread, whatever it claims to
  // hold, and none is kept.
  png_set_keep_unknown_chunks(read_struct, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  png_set_chunk_malloc_max(read_struct, kMaxChunkBytes);
  png_set_chunk_cache_max(read_struct, 1);
  png_read_info(read_struct, read_info);
  set_transformations(read_struct, read_info);
  *width = static_cast<int32_t>(png_get_image_width(read_struct, read_info));
  *height = static_cast<int32_t>(png_get_image_height(read_struct, read_info));
  *row_bytes = static_cast<int32_t>(png_get_rowbytes(read_struct, read_info));
  *channels = 4;
  return 1;
}

int32_t read_png_rows(uint8_t* block, uint8_t** row_pointers) {
  if (!read_struct) return 0;
  size_t row_bytes = png_get_rowbytes(read_struct, read_info);
  uint32_t rows = png_get_image_height(read_struct, read_info);
  for (uint32_t i = 0; i < rows; ++i) row_pointers[i] = block + i * row_bytes;
  if (setjmp(png_jmpbuf(read_struct))) {
    close_png_file();
    return 0;
  }
  png_read_image(read_struct, row_pointers);
  return 1;
}

int32_t RgbaBuffer::load_png(const char* name, uint32_t key) {
  const LoadScope scope(PICTURE_LOAD_RULE);
  int32_t w, h, row_bytes, channels;
  if (!open_png_file(name, &w, &h, &row_bytes, &channels, key)) return 0;
  // The rows are the picture's own: libpng writes them in place.
  uint8_t** rows = static_cast<uint8_t**>(load_allocate(sizeof(uint8_t*) * static_cast<size_t>(h)));
  const bool had = rows && set_size(w, h);
  const bool ok = had && read_png_rows(bytes, rows);
  load_release(rows);
  close_png_file();
  if (!had) report_load_failure(name, scope.refused() ? scope.refusal_reason() : "out of memory");
  if (!ok) release();  // no half-read picture stays behind
  return ok ? 1 : 0;
}
