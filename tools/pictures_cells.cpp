// The board's cells: pads, sliders, joined stone walls, the thumbnail colours,
// the cell highlight and the selection cursors. A pad is a coloured ring
// around a dark socket with its colour's mark; a slider is a 16 x 16 glossy
// block inset by 2 pixels, so a pad's ring stays in sight around a slider
// resting on it. Each colour also has its own mark shape (circle, diamond,
// square, triangle), engraved on the slider and shown in the pad's socket.
#include <cmath>
#include <cstdlib>

#include "tools/pictures.h"
#include "tools/pixel_style.h"

namespace content {

namespace {

// The mark of colour 1..4 at offset (dx, dy) from the cell centre.
bool in_mark(int colour, double dx, double dy, double grow) {
  switch (colour) {
    case 1: return dx * dx + dy * dy <= (3.3 + grow) * (3.3 + grow);
    case 2: return std::abs(dx) + std::abs(dy) <= 3.8 + grow;
    case 3: return std::max(std::abs(dx), std::abs(dy)) <= 2.7 + grow;
    default: return dy >= -3.6 - grow && dy <= 2.8 + grow && std::abs(dx) <= (dy + 3.6 + grow) * 0.62;
  }
}

}  // namespace

RgbImage make_pad(int colour) {
  const Rgb base = palette::piece[colour];
  RgbImage img(20, 20);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      if (!in_round_box(x, y, 0, 0, 19, 19, 3)) continue;
      const double dx = x - 9.5, dy = y - 9.5;
      if (!in_round_box(x, y, 2, 2, 17, 17, 1)) {
        // The ring: two coloured pixels, lit from the upper left.
        const bool outer = !in_round_box(x, y, 1, 1, 18, 18, 2);
        const bool lit = dx + dy < 0;
        Rgb c = outer ? shade(base, -0.30) : shade(base, lit ? 0.30 : 0.0);
        img.set(x, y, c);
        continue;
      }
      // The socket, sunk: shadowed under its upper and left rim.
      Rgb floor = mix(base, Rgb{34, 34, 58}, 0.62);
      if (x == 2 || y == 2) floor = shade(floor, -0.35);
      if (x == 17 || y == 17) floor = mix(floor, base, 0.35);
      if (in_mark(colour, dx, dy, 0.0))
        floor = mix(shade(base, 0.25), shade(base, -0.1), (dy + 4) / 8);
      else if (in_mark(colour, dx, dy, 1.0))
        floor = shade(floor, -0.45);
      img.set(x, y, floor);
    }
  return img;
}

RgbImage make_slider(int colour) {
  const Rgb base = palette::piece[colour];
  RgbImage img(20, 20);
  draw_glossy_block(img, 2, 2, 17, 17, 3, base);
  for (int y = 5; y <= 14; ++y)
    for (int x = 5; x <= 14; ++x) {
      const double dx = x - 9.5, dy = y - 9.5;
      if (in_mark(colour, dx, dy, -0.4))
        img.set(x, y, shade(img.get(x, y), -0.22));
      else if (in_mark(colour, dx - 1, dy - 1, -0.4))
        img.set(x, y, shade(img.get(x, y), 0.35));  // the lit lower rim of the engraving
    }
  return img;
}

RgbImage make_walls() {
  constexpr Rgb stone{118, 124, 152}, mortar{80, 84, 110}, lit{176, 182, 206},
      dark{72, 74, 100}, edge{34, 34, 56};
  std::vector<RgbImage> tiles;
  for (int n = 0; n < 16; ++n) {
    const bool up = n & 1, right = n & 2, down = n & 4, left = n & 8;
    RgbImage t(20, 20);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x) {
        // Bricks 10 x 5, every other course shifted by 5; the pattern repeats
        // with the cell, so joined cells continue each other's courses.
        const int course = y / 5, shifted = (x + (course % 2 ? 5 : 0)) % 20;
        const int brick = shifted / 10;
        Rgb c = stone;
        const int vary = static_cast<int>(texture_hash(course, brick, 7) % 5) - 2;
        c = shade(c, vary * 0.045);
        if (y % 5 == 0) c = shade(c, 0.18);
        if (shifted % 10 == 0) c = shade(c, 0.10);
        if (y % 5 == 4 || shifted % 10 == 9) c = mortar;
        if (texture_hash(x, y, 3) % 11 == 0 && y % 5 != 4) c = shade(c, -0.08);
        // Open sides: outline, then a lit or shaded bevel.
        if ((!up && y == 1) || (!left && x == 1)) c = lit;
        if ((!down && y == 18) || (!right && x == 18)) c = dark;
        if ((!up && y == 0) || (!down && y == 19) || (!left && x == 0) || (!right && x == 19)) c = edge;
        t.set(x, y, c);
      }
    // Round the corners where both sides are open.
    auto corner = [&t, edge](int cx, int cy, int sx, int sy) {
      t.clear(cx, cy);
      t.clear(cx + sx, cy);
      t.clear(cx, cy + sy);
      t.set(cx + sx, cy + sy, edge);
    };
    if (!up && !left) corner(0, 0, 1, 1);
    if (!up && !right) corner(19, 0, -1, 1);
    if (!down && !left) corner(0, 19, 1, -1);
    if (!down && !right) corner(19, 19, -1, -1);
    tiles.push_back(t);
  }
  return make_sheet(tiles, 16);
}

RgbImage make_mini_tiles() {
  std::vector<RgbImage> tiles;
  for (int kind = 0; kind < 10; ++kind) {
    Rgb c{204, 212, 228};  // space: a pale blue-grey, apart from the white page
    if (kind >= 1 && kind <= 4) c = mix(palette::piece[kind], palette::white, 0.55);
    if (kind >= 5 && kind <= 8) c = shade(palette::piece[kind - 4], -0.08);
    if (kind == 9) c = Rgb{120, 126, 154};
    tiles.emplace_back(4, 4, visible(c));
  }
  return make_sheet(tiles, 10);
}

RgbImage make_highlight() {
  RgbImage img(20, 20);
  for (int y = 1; y <= 18; ++y)
    for (int x = 1; x <= 18; ++x) {
      const bool edge_x = x <= 2 || x >= 17, edge_y = y <= 2 || y >= 17;
      const bool near_x = x <= 6 || x >= 13, near_y = y <= 6 || y >= 13;
      if ((edge_x && near_y) || (edge_y && near_x))
        img.set(x, y, mix(palette::white, Rgb{255, 232, 120}, (y - 1) / 17.0));
    }
  add_outline(img, palette::outline, false);
  return img;
}

RgbImage make_cursors() {
  std::vector<RgbImage> tiles;
  for (int dir = 0; dir < 5; ++dir) {
    RgbImage t(36, 36);
    // A frame two pixels wide around the 20 x 20 hole at (8, 8).
    for (int y = 0; y < 36; ++y)
      for (int x = 0; x < 36; ++x)
        if (in_round_box(x, y, 5, 5, 30, 30, 3) && !in_round_box(x, y, 7, 7, 28, 28, 1))
          t.set(x, y, mix(palette::white, Rgb{255, 226, 96}, (y - 5) / 25.0));
    if (dir > 0) {
      // The arrow points out of the side the slider will move to.
      std::vector<Point> arrow = {{28.0, 8.5}, {35.0, 18.0}, {28.0, 27.5}};
      for (auto& [px, py] : arrow) {
        const double rx = px - 18, ry = py - 18;
        const int turns = dir - 1;  // right, down, left, up: quarter turns clockwise
        double ax = rx, ay = ry;
        for (int k = 0; k < turns; ++k) {
          const double nx = -ay, ny = ax;
          ax = nx;
          ay = ny;
        }
        px = ax + 18;
        py = ay + 18;
      }
      for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 36; ++x)
          if (in_polygon(x + 0.5, y + 0.5, arrow) && !in_round_box(x, y, 7, 7, 28, 28, 1))
            t.set(x, y, mix(Rgb{255, 170, 60}, Rgb{232, 80, 28}, (x + y) / 70.0));
    }
    add_outline(t, palette::outline, false);
    // Keep the hole clear: the outline must not reach into the cell.
    for (int y = 8; y < 28; ++y)
      for (int x = 8; x < 28; ++x) t.clear(x, y);
    tiles.push_back(t);
  }
  return make_sheet(tiles, 5);
}

}  // namespace content
