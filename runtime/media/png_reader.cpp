#include "runtime/media/png_reader.h"

#include <cstdio>
#include <cstdlib>

#include "runtime/files/file_names.h"
#include "runtime/files/file_stream.h"
#include "runtime/media/rgba_buffer.h"

namespace {

FileStream* png_stream = nullptr;
png_structp read_struct = nullptr;
png_infop read_info = nullptr;
char png_name[1024] = "";  // for the error line

// The most libpng may take for one chunk it keeps (a picture's data is
// limited by its sides instead).
constexpr png_alloc_size_t kMaxChunkBytes = 1 << 20;

// A libpng error is the load's one line, naming the file and libpng's
// reason; then back to the armed error return. Warnings (damage libpng mends
// or passes over) say nothing: the picture either loads or is refused with
// its line.
[[noreturn]] void report_png_error(png_structp png, png_const_charp message) {
  report_load_failure(png_name, message);
  png_longjmp(png, 1);
}
void ignore_png_warning(png_structp, png_const_charp) {}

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
  delete png_stream;  // closes the file or forgets the block
  png_stream = nullptr;
}

int32_t open_png_file(const char* name, int32_t* width, int32_t* height, int32_t* row_bytes, int32_t* channels) {
  close_png_file();
  png_stream = new FileStream;
  if (!stream_open(*png_stream, name)) {
    close_png_file();
    return 0;
  }
  std::snprintf(png_name, sizeof png_name, "%s", name);
  read_struct = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, report_png_error, ignore_png_warning);
  if (read_struct) read_info = png_create_info_struct(read_struct);
  if (!read_struct || !read_info) {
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
  if (setjmp(png_jmpbuf(read_struct))) {
    close_png_file();
    return 0;
  }
  png_read_info(read_struct, read_info);
  int colour_type = png_get_color_type(read_struct, read_info);
  int depth = png_get_bit_depth(read_struct, read_info);
  if (colour_type == PNG_COLOR_TYPE_PALETTE) png_set_expand(read_struct);
  if (colour_type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand(read_struct);
  if (png_get_valid(read_struct, read_info, PNG_INFO_tRNS)) png_set_expand(read_struct);
  if (depth == 16) png_set_strip_16(read_struct);
  if (depth < 8) png_set_packing(read_struct);
  png_set_interlace_handling(read_struct);
  png_read_update_info(read_struct, read_info);

  int count = png_get_channels(read_struct, read_info);
  if (count != 1 && count != 3 && count != 4) {
    close_png_file();
    return 0;
  }
  depth = png_get_bit_depth(read_struct, read_info);
  if (depth != 8) {
    std::printf("File %s has bit depth %d.\n", name, depth);
    std::printf("Only bit depth of 8 is supported.\n");
    close_png_file();
    return 0;
  }
  colour_type = png_get_color_type(read_struct, read_info);
  if (colour_type != PNG_COLOR_TYPE_GRAY && colour_type != PNG_COLOR_TYPE_RGB &&
      colour_type != PNG_COLOR_TYPE_RGB_ALPHA) {
    std::printf("File %s has unsupported color type.\n", name);
    std::printf("Types GRAY, RGB and RGB_ALPHA are supported.\n");
    close_png_file();
    return 0;
  }
  uint32_t rows = png_get_image_height(read_struct, read_info);
  if (rows == 0) {
    close_png_file();
    return 0;
  }
  *width = static_cast<int32_t>(png_get_image_width(read_struct, read_info));
  *height = static_cast<int32_t>(rows);
  *row_bytes = static_cast<int32_t>(png_get_rowbytes(read_struct, read_info));
  *channels = count;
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

namespace {

// One decoded row of 3 or 1 samples a pixel into R, G, B, A pixels: RGB gets
// alpha 255 (and the key's pixels become 0, 0, 0, 0), gray v becomes v, v,
// v, 255. Every output byte is written.
void convert_row(const uint8_t* in, uint8_t* out, int32_t width, int32_t channels, uint32_t key) {
  if (channels == 3) {
    for (int32_t x = 0; x < width; ++x, in += 3, out += 4) {
      // No RGB value equals kNoKeyColour.
      const uint8_t keep = static_cast<uint32_t>(in[0] | in[1] << 8 | in[2] << 16) == key ? 0 : 255;
      out[0] = in[0] & keep;
      out[1] = in[1] & keep;
      out[2] = in[2] & keep;
      out[3] = keep;
    }
  } else {
    for (int32_t x = 0; x < width; ++x, ++in, out += 4) {
      out[0] = out[1] = out[2] = in[0];
      out[3] = 255;
    }
  }
}

}  // namespace

int32_t RgbaBuffer::load_png(const char* name, uint32_t key) {
  int32_t w, h, row_bytes, channels;
  if (!open_png_file(name, &w, &h, &row_bytes, &channels)) return 0;
  uint8_t** rows = static_cast<uint8_t**>(std::malloc(sizeof(uint8_t*) * static_cast<size_t>(h)));
  bool ok = rows != nullptr;
  if (ok && channels == 4) {
    // RGBA rows are the picture's own: libpng writes them in place.
    ok = set_size(w, h) && read_png_rows(bytes, rows);
  } else if (ok) {
    // Every byte of the picture is written below, so it needs no clearing.
    uint8_t* block = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(row_bytes) * static_cast<size_t>(h)));
    ok = block && read_png_rows(block, rows) && set_size(w, h);
    if (ok) {
      for (int32_t y = 0; y < h; ++y) convert_row(rows[y], pixel(0, y), w, channels, key);
    }
    std::free(block);
  }
  std::free(rows);
  close_png_file();
  if (!ok) release();  // no half-read picture stays behind
  return ok ? 1 : 0;
}
