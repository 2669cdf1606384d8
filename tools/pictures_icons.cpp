// The 20 x 20 icons (top-bar buttons, move and record marks, pads and
// sliders, the wall and the editor's tools), the dialog box and the warning
// sign. Buttons are raised plates with a white symbol that casts a one-pixel
// shadow, so they read on the dark bar as well as on the board.
#include <cmath>
#include <functional>
#include <numbers>

#include "tools/pictures.h"
#include "tools/pixel_style.h"

namespace content {

namespace {

using Shape = std::function<bool(double x, double y)>;  // pixel-centre test

RgbImage button(Rgb plate, const Shape& symbol) {
  RgbImage img(20, 20);
  for (int y = 1; y <= 18; ++y)
    for (int x = 1; x <= 18; ++x) {
      if (!in_round_box(x, y, 1, 1, 18, 18, 4)) continue;
      Rgb c = mix(shade(plate, 0.25), shade(plate, -0.25), (y - 1) / 17.0);
      if (!in_round_box(x, y, 2, 2, 17, 17, 3)) c = shade(plate, -0.6);
      else if (!in_round_box(x, y, 3, 3, 16, 16, 2)) c = (x + y < 19) ? shade(plate, 0.5) : shade(plate, -0.4);
      img.set(x, y, c);
    }
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x)
      if (symbol(x - 0.5, y - 0.5) && !symbol(x + 0.5, y + 0.5)) img.set(x, y, shade(plate, -0.65));
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x)
      if (symbol(x + 0.5, y + 0.5)) img.set(x, y, mix(palette::white, Rgb{206, 222, 255}, y / 19.0));
  return img;
}

// A bare symbol with a dark outline, for marks that sit straight on the bar.
RgbImage mark(const Shape& symbol, Rgb top, Rgb bottom) {
  RgbImage img(20, 20);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x)
      if (symbol(x + 0.5, y + 0.5)) img.set(x, y, mix(top, bottom, y / 19.0));
  add_outline(img, palette::outline, true);
  return img;
}

bool in_triangle(double x, double y, Point a, Point b, Point c) { return in_polygon(x, y, {a, b, c}); }

bool in_ring(double x, double y, double cx, double cy, double r0, double r1, double from_deg, double to_deg) {
  const double d = std::hypot(x - cx, y - cy);
  if (d < r0 || d > r1) return false;
  double a = std::atan2(y - cy, x - cx) * 180 / std::numbers::pi;
  if (a < 0) a += 360;
  return from_deg <= to_deg ? (a >= from_deg && a <= to_deg) : (a >= from_deg || a <= to_deg);
}

bool in_box(double x, double y, double x0, double y0, double x1, double y1) {
  return x >= x0 && x <= x1 && y >= y0 && y <= y1;
}

const Rgb plate_blue{84, 116, 200}, plate_green{60, 160, 84}, plate_red{200, 64, 64};

}  // namespace

RgbImage make_icons() {
  std::vector<RgbImage> icons(24, RgbImage(20, 20));
  icons[0] = button(plate_blue, [](double x, double y) {  // previous
    return in_box(x, y, 5, 5.5, 7, 14.5) || in_triangle(x, y, {15, 5}, {7.5, 10}, {15, 15});
  });
  icons[1] = button(plate_blue, [](double x, double y) {  // next
    return in_box(x, y, 13, 5.5, 15, 14.5) || in_triangle(x, y, {5, 5}, {12.5, 10}, {5, 15});
  });
  icons[2] = button(plate_blue, [](double x, double y) {  // restart: a circling arrow
    return in_ring(x, y, 10, 10.5, 3.2, 5.3, 330, 250) ||
           in_triangle(x, y, {7.5, 2.8}, {13.2, 5.8}, {8.0, 8.8});
  });
  icons[3] = button(plate_blue, [](double x, double y) {  // undo: back along a bend
    return in_ring(x, y, 11.5, 10.5, 2.2, 4.4, 270, 90) || in_box(x, y, 8, 6.1, 11.5, 8.3) ||
           in_box(x, y, 6, 12.7, 11.5, 14.9) || in_triangle(x, y, {3.6, 7.2}, {8.6, 3.2}, {8.6, 11.2});
  });
  const Shape cross = [](double x, double y) {
    const double u = x - 10, v = y - 10;
    return std::abs(u) <= 5.2 && std::abs(v) <= 5.2 && (std::abs(u - v) <= 1.7 || std::abs(u + v) <= 1.7);
  };
  icons[4] = button(plate_red, cross);
  {  // moves: a block pushed along, with speed lines behind it
    RgbImage moves(20, 20);
    for (auto [y, x0] : {std::pair{7, 3}, std::pair{10, 1}, std::pair{13, 4}})
      for (int x = x0; x <= 8; ++x) moves.set(x, y, palette::white);
    add_outline(moves, palette::outline, false);
    draw_glossy_block(moves, 9, 4, 18, 15, 2, Rgb{150, 196, 255});
    icons[7] = moves;
  }
  icons[8] = mark([](double x, double y) {  // record: a cup
    const bool bowl = y >= 3.5 && y <= 10.5 && std::abs(x - 10) <= 5.5 - std::max(0.0, y - 7.5) * 0.9;
    const bool handles = in_ring(x, y, 4.8, 6.5, 1.5, 2.6, 90, 270) || in_ring(x, y, 15.2, 6.5, 1.5, 2.6, 270, 90);
    const bool stem = std::abs(x - 10) <= 1 && y >= 10 && y <= 14;
    const bool foot = std::abs(x - 10) <= 4 && y >= 14 && y <= 16;
    return bowl || handles || stem || foot;
  }, Rgb{255, 240, 150}, Rgb{236, 160, 30});
  for (int colour = 1; colour <= 4; ++colour) {
    icons[8 + colour] = make_pad(colour);
    icons[12 + colour] = make_slider(colour);
  }
  icons[17] = make_walls().crop(0, 0, 20, 20);
  {  // load/save: a disk
    RgbImage disk = button(plate_blue, [](double x, double y) {
      const bool body = in_box(x, y, 5, 4.5, 15, 15.5) && !(x > 13 && y < 6.5);
      const bool window = in_box(x, y, 7, 4.5, 12, 8) || in_box(x, y, 7, 11, 13, 15.5);
      return body && !window;
    });
    for (int y = 11; y <= 14; ++y)
      for (int x = 7; x <= 12; ++x) disk.set(x, y, Rgb{236, 236, 228});
    for (int x = 8; x <= 11; ++x) disk.set(x, 12, Rgb{150, 160, 190});
    icons[18] = disk;
  }
  icons[19] = button(plate_blue, [](double x, double y) {  // clear: an eraser
    const double u = (x - 10) * 0.7071 + (y - 10) * 0.7071, v = -(x - 10) * 0.7071 + (y - 10) * 0.7071;
    return std::abs(u) <= 6 && std::abs(v) <= 3 && !(u > 0.5 && std::abs(v) <= 1.8);
  });
  icons[20] = button(plate_blue, [](double x, double y) { return in_box(x, y, 4.5, 8.8, 15.5, 11.2); });
  icons[21] = button(plate_blue, [](double x, double y) {
    return in_box(x, y, 4.5, 8.8, 15.5, 11.2) || in_box(x, y, 8.8, 4.5, 11.2, 15.5);
  });
  icons[22] = button(plate_green, [](double x, double y) {  // test: play
    return in_triangle(x, y, {6.5, 4.5}, {15, 10}, {6.5, 15.5});
  });
  icons[23] = button(plate_red, cross);
  return make_sheet(icons, 12);
}

// One box for every dialog: a title bar over a plain body, wide and tall
// enough for the longest line of either language and the choices below it.
// The choices carry no plates of their own, so the load/save menu, which
// puts its three items where the others have text, shows no empty ones.
RgbImage make_dialog_box() {
  constexpr int w = 244, h = 124;
  RgbImage img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (!in_round_box(x, y, 0, 0, w - 1, h - 1, 6)) continue;
      Rgb c = mix(Rgb{252, 250, 242}, Rgb{230, 228, 218}, (y - 22.0) / (h - 22));
      if (y <= 21) c = mix(Rgb{92, 132, 220}, Rgb{44, 72, 156}, y / 21.0);
      if (y == 1 || y == 2) c = Rgb{150, 178, 238};
      if (y == 22) c = Rgb{28, 38, 86};
      if (y == 23) c = Rgb{196, 200, 214};
      if (!in_round_box(x, y, 1, 1, w - 2, h - 2, 5)) c = palette::outline;
      else if (!in_round_box(x, y, 2, 2, w - 3, h - 3, 4) && y > 22) c = palette::white;
      img.set(x, y, c);
    }
  return img;
}

RgbImage make_warning_sign() {
  RgbImage img(34, 32);
  const std::vector<Point> tri = {{17, 2}, {32, 29.5}, {2, 29.5}};
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 34; ++x) {
      if (!in_polygon(x + 0.5, y + 0.5, tri)) continue;
      Rgb c = mix(Rgb{255, 230, 80}, Rgb{244, 160, 20}, y / 30.0);
      const bool bar = std::abs(x - 16.5) <= 1.6 && y >= 10 && y <= 21;
      const bool dot = std::abs(x - 16.5) <= 1.6 && y >= 24 && y <= 26;
      if (bar || dot) c = palette::outline;
      img.set(x, y, c);
    }
  add_outline(img, palette::outline, false);
  return img;
}

}  // namespace content
