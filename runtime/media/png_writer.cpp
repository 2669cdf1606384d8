/*
 * Encodes a picture with libpng straight from the caller's pixels, reached through an array of row
 * pointers, so the whole picture is never copied. One heap-held PngSave is libpng's error and
 * memory pointer and also holds the output stream. Once that stream is open, fail_write_file or
 * close_write_file must end it, and libpng errors reach the former by a long jump.
 */
#include "runtime/media/png_writer.h"

#include <climits>
#include <cstdio>
#include <memory>
#include <new>

#include "runtime/files/file_names.h"
#include "runtime/files/write_file.h"
#include "runtime/media/rgba_buffer.h"

namespace {

// Why libpng stopped the save, for its one line: the stream's own failure
// (which the stream says itself), memory refused, or libpng's words.
struct PngSave {
  FileStream stream;
  bool memory_refused = false;
  char words[128] = "";
};

// libpng requires that an error handler never return. The words are copied first because the jump
// abandons the frames that message may live in; they are cut to 127 characters.
[[noreturn]] void stop_png_save(png_structp png, png_const_charp message) {
  auto* save = static_cast<PngSave*>(png_get_error_ptr(png));
  std::snprintf(save->words, sizeof save->words, "%s", save->memory_refused ? "out of memory" : message);
  png_longjmp(png, 1);
}
void ignore_png_warning(png_structp, png_const_charp) {}

// libpng's blocks come from the program's allocator, so a refused one is
// an error libpng returns through the armed jump.
png_voidp allocate_for_png(png_structp png, png_alloc_size_t n) {
  png_voidp block = ::operator new(n, std::nothrow);
  if (!block) static_cast<PngSave*>(png_get_error_ptr(png))->memory_refused = true;
  return block;
}
void free_for_png(png_structp, png_voidp block) { ::operator delete(block); }

}  // namespace

void write_png_stream(png_structp png, png_bytep data, png_size_t n) {
  FileStream* stream = static_cast<FileStream*>(png_get_io_ptr(png));
  if (n == 0 || !stream || stream->memory) return;
  // stream_write takes a signed 32-bit count, so a larger block is refused before the cast could
  // change its value.
  if (n > INT32_MAX || !stream_write(*stream, data, static_cast<int32_t>(n))) png_error(png, "a write failed");
}

void flush_png_stream(png_structp) {}

int32_t save_png_file(const char* name, const uint8_t* pixels, int32_t width, int32_t height) {
  if (!name) return 0;
  if (!pixels || width < 1 || height < 1 || width > kMaxPictureSide || height > kMaxPictureSide) {
    report_write_failure(name, "no picture of a size a file holds");
    return 0;
  }
  const std::unique_ptr<png_bytep[]> rows(new (std::nothrow) png_bytep[static_cast<size_t>(height)]);
  const std::unique_ptr<PngSave> save(new (std::nothrow) PngSave);
  if (!rows || !save) {
    report_write_failure(name, "out of memory");
    return 0;
  }
  // At width 100, row 3 starts at byte 1200. libpng's row type is not const, hence the cast.
  for (int32_t i = 0; i < height; ++i) rows[i] = const_cast<png_bytep>(pixels) + static_cast<size_t>(i) * width * 4;
  if (!open_write_file(save->stream, name)) return 0;
  png_structp png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, save.get(), stop_png_save, ignore_png_warning,
                                              save.get(), allocate_for_png, free_for_png);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    fail_write_file(save->stream, "out of memory");
    return 0;
  }
  // Errors in the libpng calls below land here. Neither png nor info is reassigned before the last
  // write, and save's contents are on the heap, so all stay readable after the jump.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    fail_write_file(save->stream, save->words);
    return 0;
  }
  png_set_write_fn(png, &save->stream, write_png_stream, flush_png_stream);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Has libpng swap blue and red in each row, since the file stores R, G, B, A.
  png_set_bgr(png);
  png_write_image(png, rows.get());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return close_write_file(save->stream);
}
