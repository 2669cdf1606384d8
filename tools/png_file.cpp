/*
 * Writes an RgbImage to a PNG file and reads one back through libpng. Both directions open the
 * file, create the two libpng structs, set an error return point with setjmp, and then move the
 * pixels. A libpng error jumps back to that point, where the structs are destroyed and false is
 * returned; the file closes itself when its owner leaves scope.
 */
#include "tools/png_file.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

namespace content {

namespace {
struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;
}  // namespace

bool write_png(const std::string& path, const RgbImage& image) {
  File file(std::fopen(path.c_str(), "wb"));
  if (!file) {
    std::fprintf(stderr, "can't write to file: %s\n", path.c_str());
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  // Stays null when the first struct could not be made, so one test below covers both failures.
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // Built before setjmp, so that an error jump does not skip its destructor. One buffer serves all
  // rows, three bytes a pixel: pixel 2 fills bytes 6 to 8.
  std::vector<png_byte> row(static_cast<size_t>(image.width()) * 3);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fprintf(stderr, "png write failed: %s\n", path.c_str());
    return false;
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, image.width(), image.height(), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const Rgb c = image.get(x, y);
      row[3 * x] = c.r;
      row[3 * x + 1] = c.g;
      row[3 * x + 2] = c.b;
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool read_png(const std::string& path, RgbImage& image) {
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    std::fprintf(stderr, "can't open file: %s\n", path.c_str());
    return false;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  std::vector<png_byte> pixels;
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fprintf(stderr, "not a readable png: %s\n", path.c_str());
    return false;
  }
  png_init_io(png, file.get());
  png_read_info(png, info);
  // Together these four turn palette, grey, 16-bit and alpha input into plain 8-bit RGB, the
  // layout that the step of 3 bytes per pixel below relies on.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_strip_alpha(png);
  png_set_gray_to_rgb(png);
  // Must follow the conversions and precede png_get_rowbytes, which then reports the converted row
  // size instead of the stored one.
  png_read_update_info(png, info);
  const int w = static_cast<int>(png_get_image_width(png, info));
  const int h = static_cast<int>(png_get_image_height(png, info));
  const size_t stride = png_get_rowbytes(png, info);
  pixels.resize(stride * h);
  rows.resize(h);
  for (int y = 0; y < h; ++y) rows[y] = pixels.data() + stride * y;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::vector<Rgb> out(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const png_byte* p = rows[y] + 3 * x;
      out[static_cast<size_t>(y) * w + x] = Rgb{p[0], p[1], p[2]};
    }
  // The caller's image is replaced only here, so a failed read leaves it as it was.
  image = RgbImage(w, h, std::move(out));
  return true;
}

}  // namespace content
