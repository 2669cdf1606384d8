// Pixel-exact collision tests between two placed images.
//
// A pixel is solid when it differs from its own image's key colour (row
// flags are not used). The overlap is first cut to both images as placed,
// so a position outside an image is never solid and no pixel outside the
// arrays is read. Positions are visited in four interleaved passes (even
// columns with even rows, even with odd, odd with even, odd with odd), so a
// hit in a large overlap is found early.
#include <algorithm>

#include "runtime/media/image16.h"

namespace {

struct Placed {
  const Image16& image;
  int64_t x, y;
  bool solid(int64_t px, int64_t py) const {
    return image.pixels[(py - y) * image.width + (px - x)] != image.key_color;
  }
};

int32_t overlap_test(const Placed& a, const Placed& b, int64_t left, int64_t right, int64_t top, int64_t bottom) {
  if (a.image.pixels == nullptr || b.image.pixels == nullptr) return 0;
  const bool touching = right == left || bottom == top;
  left = std::max({left, a.x, b.x});
  right = std::min({right, a.x + a.image.width, b.x + b.image.width});
  top = std::max({top, a.y, b.y});
  bottom = std::min({bottom, a.y + a.image.height, b.y + b.image.height});
  if (right < left || bottom < top) return 0;
  // An overlap that lay wholly outside the images' pixels is no contact.
  if (!touching && (right == left || bottom == top)) return 0;
  // Two images without key pixels collide as soon as their boxes meet, even
  // when they only touch.
  if (!a.image.has_key && !b.image.has_key) return 1;
  const bool a_keyed = a.image.has_key;
  for (int64_t column_pass = 0; column_pass < 2; ++column_pass) {
    for (int64_t row_pass = 0; row_pass < 2; ++row_pass) {
      for (int64_t x = left + column_pass; x < right; x += 2) {
        for (int64_t y = top + row_pass; y < bottom; y += 2) {
          if ((!a_keyed || a.solid(x, y)) && b.solid(x, y)) return 1;
        }
      }
    }
  }
  return 0;
}

int32_t boxes_collide(const Placed& a, const Placed& b, int64_t ax, int64_t ay, int64_t aw, int64_t ah, int64_t bx,
                      int64_t by, int64_t bw, int64_t bh) {
  const int64_t left = std::max(ax, bx);
  const int64_t right = std::min(ax + aw, bx + bw);
  const int64_t top = std::max(ay, by);
  const int64_t bottom = std::min(ay + ah, by + bh);
  if (right < left || bottom < top) return 0;
  return overlap_test(a, b, left, right, top, bottom);
}

}  // namespace

int32_t Image16::test_collision(int32_t ax, int32_t ay, const Image16& other, int32_t bx, int32_t by) const {
  return boxes_collide(Placed{*this, ax, ay}, Placed{other, bx, by}, ax, ay, width, height, bx, by, other.width,
                       other.height);
}

int32_t Image16::test_region_collision(int32_t ax, int32_t ay, int32_t acx, int32_t acy, int32_t acw, int32_t ach,
                                       const Image16& other, int32_t bx, int32_t by, int32_t bcx, int32_t bcy,
                                       int32_t bcw, int32_t bch) const {
  // Each image is placed so that its cell's corner lands on its position.
  return boxes_collide(Placed{*this, int64_t{ax} - acx, int64_t{ay} - acy},
                       Placed{other, int64_t{bx} - bcx, int64_t{by} - bcy}, ax, ay, acw, ach, bx, by, bcw, bch);
}

int32_t Image16::test_pixel_overlap(int32_t ax, int32_t ay, const Image16& other, int32_t bx, int32_t by, int32_t left,
                                    int32_t right, int32_t top, int32_t bottom) const {
  return overlap_test(Placed{*this, ax, ay}, Placed{other, bx, by}, left, right, top, bottom);
}
