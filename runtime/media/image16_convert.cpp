// RGBA pictures into Image16, and the built-in cross icon.
#include <algorithm>

#include "runtime/media/canvas.h"
#include "runtime/media/image16.h"
#include "runtime/media/rgba_buffer.h"

namespace {

// Decoded alpha at or below this is transparent.
constexpr uint8_t TRANSPARENT_ALPHA = 4;

}  // namespace

// The rectangle includes its right and bottom edges, so the new width is right - left + 1, and
// clipping it to the buffer also changes the caller's rect. Pixels with alpha 4 or less are stored
// as key_color, which therefore has to be set before the loop.
void Image16::convert_from_rgba(const RgbaBuffer& buffer, uint32_t key, ImageRect* rect) {
  key_color = rgb565_from_colour(key);
  free_pixels();
  ImageRect whole{0, buffer.width - 1, 0, buffer.height - 1};
  if (rect != nullptr) {
    rect->left = std::max(rect->left, 0);
    rect->top = std::max(rect->top, 0);
    rect->right = std::min(rect->right, buffer.width - 1);
    rect->bottom = std::min(rect->bottom, buffer.height - 1);
    whole = *rect;
  }
  if (buffer.bytes == nullptr || !allocate(whole.right - whole.left + 1, whole.bottom - whole.top + 1)) return;
  for (int32_t row = 0; row < height; ++row) {
    const uint8_t* src = buffer.pixel(whole.left, whole.top + row);
    uint16_t* out = pixels + static_cast<size_t>(row) * width;
    uint8_t flag = 0;
    for (int32_t col = 0; col < width; ++col, src += 4) {
      if (src[3] > TRANSPARENT_ALPHA) {
        // Keeps the top 5, 6 and 5 bits of red, green and blue: 255, 128, 0 gives 0xF800 | 0x0400
        // = 0xFC00.
        out[col] = static_cast<uint16_t>(((src[0] >> 3) << 11) | ((src[1] >> 2) << 5) | (src[2] >> 3));
      } else {
        out[col] = key_color;
        flag = 1;
      }
    }
    row_flags[row] = flag;
    has_key |= flag;
  }
  if (!has_key) key_color = 0xFFFF;
}

void Image16::make_cross_icon() {
  // White strokes on blue, no transparent pixel: key colour 0xFFFF, no key.
  key_color = 0xFFFF;
  if (!allocate(14, 14)) return;
  std::fill_n(pixels, 14 * 14, uint16_t{0x001F});
  std::fill_n(row_flags, 14, uint8_t{0});
  for (int32_t i = 4; i <= 9; ++i) {
    uint16_t* row = pixels + i * 14;
    // One stroke falls one pixel wide, the other rises two wide: row 4 sets columns 4, 10 and 11,
    // row 9 sets 9, 5 and 6.
    row[i] = row[14 - i] = row[15 - i] = 0xFFFF;
  }
}
