/*
 * Does the colour arithmetic, clipped drawing, cropping and sheet building for key-colour
 * pictures. fill_rect, blit and make_sheet all end in set, which clips to the picture and passes
 * the colour through visible, so a drawn pixel can't turn transparent.
 */
#include "tools/rgb_image.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace content {

uint16_t to_rgb565(Rgb c) {
  return static_cast<uint16_t>(((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3));
}

Rgb visible(Rgb c) {
  // The key's RGB565 cell holds red 248..255, green 0..3 and blue 128..135; a
  // step of green out of it is the smallest visible change.
  if (to_rgb565(c) == key_rgb565) c.g = 4;
  return c;
}

// Clamping keeps a t outside 0..1 from wrapping around in the 8-bit cast.
static uint8_t channel(double v) {
  return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

Rgb mix(Rgb a, Rgb b, double t) {
  return {channel(a.r + (b.r - a.r) * t), channel(a.g + (b.g - a.g) * t),
          channel(a.b + (b.b - a.b) * t)};
}

Rgb shade(Rgb c, double amount) {
  return amount >= 0 ? mix(c, Rgb{255, 255, 255}, amount) : mix(c, Rgb{0, 0, 0}, -amount);
}

RgbImage::RgbImage(int width, int height, Rgb fill)
    : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height, fill) {}

RgbImage::RgbImage(int width, int height, std::vector<Rgb> pixels)
    : width_(width), height_(height), pixels_(std::move(pixels)) {
  // A short vector is filled up with transparent pixels and a long one cut, so index stays within
  // the storage.
  pixels_.resize(static_cast<size_t>(width) * height, key_colour);
}

void RgbImage::set(int x, int y, Rgb c) {
  // Passing key_colour here stores (255, 4, 128), a visible pixel; clear is the way to erase.
  if (inside(x, y)) pixels_[index(x, y)] = visible(c);
}

void RgbImage::clear(int x, int y) {
  if (inside(x, y)) pixels_[index(x, y)] = key_colour;
}

void RgbImage::fill_rect(int x, int y, int w, int h, Rgb c) {
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i) set(i, j, c);
}

void RgbImage::blit(const RgbImage& src, int x, int y) {
  for (int j = 0; j < src.height(); ++j)
    for (int i = 0; i < src.width(); ++i)
      if (!src.transparent(i, j)) set(x + i, y + j, src.get(i, j));
}

RgbImage RgbImage::crop(int x, int y, int w, int h) const {
  RgbImage out(w, h);
  // Writes pixels directly because set would make the key colour visible; parts outside the source
  // stay transparent.
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i)
      if (inside(x + i, y + j)) out.pixels_[out.index(i, j)] = get(x + i, y + j);
  return out;
}

RgbImage make_sheet(const std::vector<RgbImage>& tiles, int per_row) {
  if (tiles.empty()) return {};
  const int tw = tiles[0].width(), th = tiles[0].height();
  // Rounds up: 7 tiles at 3 per row need (7 + 2) / 3 = 3 rows.
  const int rows = (static_cast<int>(tiles.size()) + per_row - 1) / per_row;
  RgbImage sheet(tw * per_row, th * rows);
  for (size_t n = 0; n < tiles.size(); ++n)
    sheet.blit(tiles[n], static_cast<int>(n % per_row) * tw, static_cast<int>(n / per_row) * th);
  return sheet;
}

}  // namespace content
