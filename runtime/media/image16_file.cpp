// An image's own files: loading a BMP or PNG picture and writing a 24-bit BMP.
#include <cstddef>
#include <memory>
#include <new>

#include "runtime/core/load_rules.h"
#include "runtime/files/file_names.h"
#include "runtime/media/bmp_writer.h"
#include "runtime/media/image16.h"
#include "runtime/media/rgba_buffer.h"

void Image16::load_file(const char* name, uint32_t key, ImageRect* rect) {
  free_pixels();
  // One load: the decoded picture and the image made from it.
  const LoadScope scope(PICTURE_LOAD_RULE);
  RgbaBuffer picture;
  // The content decides the format, whatever the name says.
  if (!picture.load_picture(name, key)) return;
  convert_from_rgba(picture, key, rect);
  if (empty()) report_load_failure(name, scope.refused() ? scope.refusal_reason() : "out of memory");
}

std::unique_ptr<uint8_t[]> Image16::bgr_bytes() const {
  if (!pixels) return nullptr;
  const std::size_t n = static_cast<std::size_t>(width) * height;
  std::unique_ptr<uint8_t[]> bgr(new (std::nothrow) uint8_t[n * 3]);
  if (!bgr) return nullptr;
  for (std::size_t i = 0; i < n; ++i) bgr_from_rgb565(pixels[i], &bgr[i * 3]);
  return bgr;
}

int32_t Image16::write_bmp(const char* name) const {
  if (!name) return 0;
  const std::unique_ptr<uint8_t[]> bgr = bgr_bytes();
  if (!bgr) {
    report_write_failure(name, pixels ? "out of memory" : "the image holds no picture");
    return 0;
  }
  return save_bmp_file(name, bgr.get(), width, height, int64_t{width} * 3);
}
