/*
 * Decides which pixels belong to rounded boxes and polygons, and paints fills, outlines and
 * bevelled blocks. The two shape tests only answer yes or no; the drawing functions loop over
 * pixels and change the image passed in. Polygons take fractional points, so fill_polygon asks at
 * pixel centres, while rounded boxes take whole pixel indices with both ends included.
 */
#include "tools/pixel_style.h"

#include <algorithm>
#include <cmath>

namespace content {

bool in_round_box(int x, int y, int x0, int y0, int x1, int y1, int r) {
  if (x < x0 || x > x1 || y < y0 || y > y1) return false;
  const int cx = std::clamp(x, x0 + r, x1 - r), cy = std::clamp(y, y0 + r, y1 - r);
  const double dx = x - cx, dy = y - cy;
  // The distance runs to the nearest point of the box shrunk by r, so only corners are cut. With r
  // = 2 the corner pixel gives 4 + 4 = 8, above 2.35 squared (about 5.52), and drops out; its
  // neighbour gives 1 + 4 = 5 and stays.
  return dx * dx + dy * dy <= (r + 0.35) * (r + 0.35);
}

bool in_polygon(double x, double y, const std::vector<Point>& poly) {
  bool in = false;
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const auto [xi, yi] = poly[i];
    const auto [xj, yj] = poly[j];
    // Each edge crossed to the right of the point flips the answer. Horizontal edges fail the
    // first test, so the division never meets a zero.
    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
  }
  return in;
}

void fill_polygon(RgbImage& img, const std::vector<Point>& poly, Rgb c) {
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (in_polygon(x + 0.5, y + 0.5, poly)) img.set(x, y, c);
}

void add_outline(RgbImage& img, Rgb c, bool diagonal) {
  // Neighbours are read from this copy; otherwise fresh outline pixels would count as visible and
  // the line would spread.
  const RgbImage src = img;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      if (!src.transparent(x, y)) continue;
      bool near = false;
      for (int dy = -1; dy <= 1 && !near; ++dy)
        for (int dx = -1; dx <= 1 && !near; ++dx) {
          if ((dx == 0 && dy == 0) || (!diagonal && dx != 0 && dy != 0)) continue;
          near = src.inside(x + dx, y + dy) && !src.transparent(x + dx, y + dy);
        }
      if (near) img.set(x, y, c);
    }
}

void draw_glossy_block(RgbImage& img, int x0, int y0, int x1, int y1, int radius, Rgb base) {
  const int h = y1 - y0;
  const Rgb edge = shade(base, -0.62);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      if (!in_round_box(x, y, x0, y0, x1, y1, radius)) continue;
      const bool border = !in_round_box(x, y, x0 + 1, y0 + 1, x1 - 1, y1 - 1, std::max(radius - 1, 0));
      if (border) {
        img.set(x, y, edge);
        continue;
      }
      const double t = static_cast<double>(y - y0) / h;
      Rgb c = mix(shade(base, 0.22), shade(base, -0.22), t);
      // The bevel: light on the upper and left inner edge, dark on the lower and right.
      const bool inner = in_round_box(x, y, x0 + 2, y0 + 2, x1 - 2, y1 - 2, std::max(radius - 2, 0));
      if (!inner) {
        // The lower inner row stays dark right up to the left edge, hence the limit on y.
        const bool lit = (y <= y0 + 1) || (x <= x0 + 1 && y < y1 - 1);
        c = lit ? shade(base, 0.55) : shade(base, -0.38);
      } else if (y < y0 + (h + 1) / 2 && x > x0 + 2 && x < x1 - 2) {
        c = mix(c, palette::white, 0.28);  // the gloss band
      }
      img.set(x, y, c);
    }
  // A small specular glint near the upper left.
  img.set(x0 + 3, y0 + 3, palette::white);
  img.set(x0 + 4, y0 + 3, mix(base, palette::white, 0.8));
  img.set(x0 + 3, y0 + 4, mix(base, palette::white, 0.7));
}

unsigned texture_hash(int a, int b, int seed) {
  unsigned h = static_cast<unsigned>(a) * 73856093u ^ static_cast<unsigned>(b) * 19349663u ^
               static_cast<unsigned>(seed) * 83492791u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return h;
}

}  // namespace content
