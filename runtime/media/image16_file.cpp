// An image's own files: loading a BMP or PNG picture and writing a 24-bit BMP.
#include <cstddef>
#include <vector>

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

std::vector<uint8_t> Image16::bgr_bytes() const {
  std::vector<uint8_t> bgr;
  if (!pixels) return bgr;
  bgr.resize(static_cast<std::size_t>(width) * height * 3);
  for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height; ++i) {
    const uint16_t p = pixels[i];
    bgr[i * 3] = static_cast<uint8_t>(p << 3);
    bgr[i * 3 + 1] = static_cast<uint8_t>(((p >> 5) & 0x3F) << 2);
    bgr[i * 3 + 2] = static_cast<uint8_t>((p >> 11) << 3);
  }
  return bgr;
}

int32_t Image16::write_bmp(const char* name) const {
  if (!pixels) return 0;
  return save_bmp_file(name, bgr_bytes().data(), width, height, int64_t{width} * 3);
}
