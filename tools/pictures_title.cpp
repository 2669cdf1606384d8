// The title's isometric blocks and their shadow, the celebration stars, the
// puzzle select's frames, the language flags and the pictures the game loads
// but never draws (splash, mouse pointer, rainbow, big star).
//
// The title logo stands on an isometric grid: a column is 8 pixels right and
// 4 up, a row 8 right and 4 down, so each block is a cube whose top is a
// 16 x 8 rhombus and whose sides are 8 pixels high.
#include <cmath>
#include <numbers>

#include "tools/pictures.h"
#include "tools/pixel_style.h"

namespace content {

namespace {

constexpr std::array<Rgb, 5> block_colours = {Rgb{250, 196, 40}, Rgb{56, 124, 232}, Rgb{64, 186, 84},
                                              Rgb{236, 88, 168}, Rgb{150, 100, 224}};

enum Face { none, top, left_side, right_side };

Face cube_face(double x, double y) {
  if (in_polygon(x, y, {{0.5, 4.5}, {8.5, 0.5}, {16.5, 4.5}, {8.5, 8.5}})) return top;
  if (in_polygon(x, y, {{0.5, 4.5}, {8.5, 8.5}, {8.5, 16.5}, {0.5, 12.5}})) return left_side;
  if (in_polygon(x, y, {{8.5, 8.5}, {16.5, 4.5}, {16.5, 12.5}, {8.5, 16.5}})) return right_side;
  return none;
}

std::vector<Point> star_points(double cx, double cy, double outer, double inner, int points, double turn) {
  std::vector<Point> poly;
  for (int k = 0; k < 2 * points; ++k) {
    const double a = turn + k * std::numbers::pi / points - std::numbers::pi / 2;
    const double r = k % 2 ? inner : outer;
    poly.emplace_back(cx + r * std::cos(a), cy + r * std::sin(a));
  }
  return poly;
}

RgbImage star_picture(int size, double outer, double inner, int points, Rgb base) {
  RgbImage img(size, size);
  const double c = size / 2.0;
  const auto poly = star_points(c, c, outer, inner, points, 0);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      if (!in_polygon(x + 0.5, y + 0.5, poly)) continue;
      const double dx = x + 0.5 - c, dy = y + 0.5 - c;
      Rgb col = mix(shade(base, 0.35), shade(base, -0.2), (dy + outer) / (2 * outer));
      if (dx + dy < -outer * 0.35) col = shade(col, 0.25);
      if (std::hypot(dx, dy) < outer * 0.18) col = shade(base, 0.6);
      img.set(x, y, col);
    }
  add_outline(img, shade(base, -0.7), false);
  return img;
}

}  // namespace

RgbImage make_title_blocks() {
  std::vector<RgbImage> tiles;
  for (Rgb base : block_colours) {
    RgbImage t(18, 18);
    for (int y = 0; y < 18; ++y)
      for (int x = 0; x < 18; ++x) {
        const Face f = cube_face(x + 0.5, y + 0.5);
        if (f == none) continue;
        Rgb c = f == top ? mix(shade(base, 0.45), shade(base, 0.15), y / 8.0)
                : f == left_side ? mix(base, shade(base, -0.15), (y - 4) / 12.0)
                                 : mix(shade(base, -0.3), shade(base, -0.45), (y - 4) / 12.0);
        // Edges: the silhouette dark, the ridges between faces light.
        const bool rim = cube_face(x - 0.5, y + 0.5) == none || cube_face(x + 1.5, y + 0.5) == none ||
                         cube_face(x + 0.5, y - 0.5) == none || cube_face(x + 0.5, y + 1.5) == none;
        if (rim) c = shade(base, -0.7);
        else if (f != top && cube_face(x + 0.5, y - 0.5) == top) c = shade(base, 0.6);
        else if (f == right_side && cube_face(x - 0.5, y + 0.5) == left_side) c = shade(base, -0.05);
        t.set(x, y, c);
      }
    t.set(8, 2, palette::white);
    t.set(7, 3, mix(base, palette::white, 0.8));
    tiles.push_back(t);
  }
  return make_sheet(tiles, 5);
}

RgbImage make_block_shadow() {
  // Drawn 2 pixels up and left of each block, under all blocks: the cube's
  // shape moved 2 right and 3 down becomes the logo's drop shadow.
  RgbImage img(22, 22);
  for (int y = 0; y < 22; ++y)
    for (int x = 0; x < 22; ++x)
      if (cube_face(x - 4 + 0.5, y - 5 + 0.5) != none) img.set(x, y, Rgb{26, 34, 74});
  return img;
}

RgbImage make_stars() {
  constexpr std::array<Rgb, 6> colours = {Rgb{255, 206, 40}, Rgb{236, 240, 255}, Rgb{255, 110, 180},
                                          Rgb{90, 190, 255}, Rgb{110, 220, 120}, Rgb{255, 140, 40}};
  std::vector<RgbImage> tiles;
  for (int kind = 0; kind < 6; ++kind) {
    // Kept within a circle, since the game draws them turned.
    tiles.push_back(kind < 4 ? star_picture(22, 9.5, 4.0, 5, colours[kind])
                             : star_picture(22, 9.5, 3.0, 4, colours[kind]));
  }
  return make_sheet(tiles, 6);
}

RgbImage make_big_star() { return star_picture(32, 14.5, 6.0, 5, palette::gold); }

RgbImage make_select_frames() {
  RgbImage sheet(136, 48);
  // Tile 0: the thumbnail's frame; the board shows through at 1..64 x 1..44.
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 68; ++x) {
      if (x >= 1 && x <= 64 && y >= 1 && y <= 44) continue;
      if ((x >= 66 && y < 2) || (y >= 46 && x < 2)) continue;  // the shadow's cut corners
      Rgb c{92, 100, 136};
      if (x == 65 || y == 45) c = Rgb{58, 62, 96};
      if (x >= 66 || y >= 46) c = Rgb{186, 190, 206};
      sheet.set(x, y, c);
    }
  // Tile 1: the cursor, a warm frame around the same place.
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 68; ++x) {
      if (x >= 2 && x <= 63 && y >= 2 && y <= 43) continue;
      if (!in_round_box(x, y, 0, 0, 67, 47, 2)) continue;
      Rgb c = mix(Rgb{255, 196, 60}, Rgb{236, 96, 28}, y / 47.0);
      const bool outer = !in_round_box(x, y, 1, 1, 66, 46, 2);
      const bool inner = x == 2 || x == 63 || y == 2 || y == 43;
      if (outer || inner) c = Rgb{150, 52, 20};
      sheet.set(68 + x, y, c);
    }
  return sheet;
}

RgbImage make_flags() {
  RgbImage sheet(240, 60);
  for (int flag = 0; flag < 2; ++flag)
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 120; ++x) {
        const double px = x + 0.5, py = y + 0.5;
        Rgb c;
        if (flag == 0) {
          // Blue field, white and red diagonals, white and red cross.
          c = Rgb{28, 52, 128};
          const double d1 = std::abs(py * 2 - px) / std::sqrt(5.0);
          const double d2 = std::abs((60 - py) * 2 - px) / std::sqrt(5.0);
          const double d = std::min(d1, d2);
          if (d <= 6) c = palette::white;
          if (d <= 2.2) c = Rgb{204, 30, 44};
          if (std::abs(px - 60) <= 10 || std::abs(py - 30) <= 10) c = palette::white;
          if (std::abs(px - 60) <= 6 || std::abs(py - 30) <= 6) c = Rgb{204, 30, 44};
        } else {
          c = y < 20 ? Rgb{20, 20, 24} : y < 40 ? Rgb{214, 16, 20} : Rgb{255, 204, 0};
        }
        // A gentle wave of light across the cloth.
        c = shade(c, 0.10 * std::sin(2 * std::numbers::pi * (px + py * 0.4) / 60.0));
        if (x == 0 || y == 0 || x == 119 || y == 59) c = Rgb{44, 44, 56};
        sheet.set(120 * flag + x, y, c);
      }
  return sheet;
}

RgbImage make_splash() {
  RgbImage img(160, 120);
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 160; ++x) img.set(x, y, mix(Rgb{58, 96, 178}, Rgb{156, 200, 238}, y / 119.0));
  const RgbImage blocks = make_title_blocks();
  for (int i = 0; i < 5; ++i) img.blit(blocks.crop(18 * i, 0, 18, 18), 34 + 18 * i, 50);
  const RgbImage star = make_big_star();
  img.blit(star, 8, 8);
  img.blit(star, 120, 76);
  return img;
}

RgbImage make_mouse() {
  RgbImage img(12, 18);
  fill_polygon(img, {{1, 1}, {1, 14.5}, {4.5, 11.5}, {7, 16.5}, {9, 15.5}, {6.8, 10.8}, {11, 10.8}}, palette::white);
  add_outline(img, palette::outline, false);
  return img;
}

RgbImage make_rainbow() {
  RgbImage img(96, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 96; ++x) {
      const double h = x / 96.0 * 6;
      const int sector = static_cast<int>(h);
      const double f = h - sector;
      const double q = 1 - f;
      double r = 0, g = 0, b = 0;
      switch (sector % 6) {
        case 0: r = 1, g = f; break;
        case 1: r = q, g = 1; break;
        case 2: g = 1, b = f; break;
        case 3: g = q, b = 1; break;
        case 4: r = f, b = 1; break;
        default: r = 1, b = q; break;
      }
      const Rgb c{static_cast<uint8_t>(60 + 190 * r), static_cast<uint8_t>(60 + 190 * g),
                  static_cast<uint8_t>(60 + 190 * b)};
      img.set(x, y, shade(c, 0.25 - y / 40.0));
    }
  return img;
}

}  // namespace content
