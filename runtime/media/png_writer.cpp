#include "runtime/media/png_writer.h"

#include <climits>
#include <cstdio>
#include <vector>

#include "runtime/files/file_names.h"
#include "runtime/files/write_file.h"
#include "runtime/media/rgba_buffer.h"

void write_png_stream(png_structp png, png_bytep data, png_size_t n) {
  FileStream* stream = static_cast<FileStream*>(png_get_io_ptr(png));
  if (n == 0 || !stream || stream->memory) return;
  if (n > INT32_MAX || !stream_write(*stream, data, static_cast<int32_t>(n))) png_error(png, "Write Error");
}

void flush_png_stream(png_structp) {}

int32_t save_png_file(const char* name, const uint8_t* pixels, int32_t width, int32_t height) {
  if (!pixels || width < 1 || height < 1 || width > kMaxPictureSide || height > kMaxPictureSide) return 0;
  FileStream stream;
  if (!open_write_file(stream, name)) return 0;
  std::vector<png_bytep> rows(static_cast<size_t>(height));
  for (int32_t i = 0; i < height; ++i)
    rows[static_cast<size_t>(i)] = const_cast<png_bytep>(pixels) + static_cast<size_t>(i) * width * 4;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    abandon_write_file(stream);
    return 0;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    abandon_write_file(stream);
    report_write_failure(name, "the picture could not be written");
    return 0;
  }
  png_set_write_fn(png, &stream, write_png_stream, flush_png_stream);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_set_bgr(png);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return close_write_file(stream);
}
