// Backgrounds: the seven calm play-screen patterns (40 x 40, seamless, since
// the play screen scrolls them), the top-bar tile and the main menu's strip.
// Every pattern is a function of the pixel's position that repeats with the
// tile, so the tiles join without a seam.
#include <cmath>
#include <numbers>

#include "tools/pictures.h"
#include "tools/pixel_style.h"

namespace content {

namespace {

constexpr double tau = 2 * std::numbers::pi;

double wave(double v, double period) { return 0.5 + 0.5 * std::sin(tau * v / period); }

Rgb background_pixel(int tile, int x, int y) {
  switch (tile) {
    case 0: {  // blue quilt: large soft squares and a faint diagonal weave
      Rgb c{156, 184, 218};
      if (((x / 20) + (y / 20)) % 2) c = shade(c, 0.06);
      if ((x + y) % 10 == 0) c = shade(c, 0.05);
      if ((x - y + 40) % 10 == 0) c = shade(c, -0.03);
      return c;
    }
    case 1: {  // teal waves
      const double v = y + 3.0 * std::sin(tau * x / 40.0);
      return mix(Rgb{116, 184, 184}, Rgb{140, 204, 198}, wave(v, 10.0));
    }
    case 2: {  // lavender diamonds with a spark in each
      Rgb c{188, 178, 224};
      const int u = (x + y) % 20, v = (x - y + 40) % 20;
      if (u == 0 || v == 0) c = Rgb{172, 160, 212};
      if (u == 1 || v == 1) c = shade(c, 0.08);
      const int cx = (x + 10) % 20, cy = (y) % 20;
      if ((cx == 10 && (cy == 9 || cy == 10 || cy == 11)) || (cy == 10 && (cx == 9 || cx == 11)))
        c = shade(c, 0.22);
      return c;
    }
    case 3: {  // sand tiles with grout
      Rgb c{222, 198, 158};
      c = shade(c, (static_cast<int>(texture_hash(x / 20, y / 20, 11) % 5) - 2) * 0.03);
      if (texture_hash(x, y, 5) % 9 == 0) c = shade(c, -0.04);
      if (x % 20 == 0 || y % 20 == 0) c = shade(c, 0.12);
      if (x % 20 == 19 || y % 20 == 19) c = Rgb{196, 168, 128};
      return c;
    }
    case 4: {  // mint with soft dots
      Rgb c{170, 212, 184};
      for (auto [px, py] : {std::pair{10, 10}, std::pair{30, 30}}) {
        const int dx = std::min(std::abs(x - px), 40 - std::abs(x - px));
        const int dy = std::min(std::abs(y - py), 40 - std::abs(y - py));
        const double d = std::sqrt(dx * dx + dy * dy);
        if (d < 4.2) c = Rgb{196, 232, 204};
        else if (d < 5.2) c = Rgb{160, 204, 176};
      }
      return c;
    }
    case 5: {  // slate ripples from the corners and the centre
      double d = 99;
      for (auto [px, py] : {std::pair{0, 0}, std::pair{40, 0}, std::pair{0, 40}, std::pair{40, 40},
                            std::pair{20, 20}})
        d = std::min(d, std::hypot(x + 0.5 - px, y + 0.5 - py));
      return mix(Rgb{152, 166, 202}, Rgb{164, 178, 212}, wave(d, 8.0));
    }
    case 6: {  // rose quilt, stitched
      Rgb c{226, 182, 196};
      const int u = (x + y) % 20, v = (x - y + 40) % 20;
      const double centre = std::min(std::min(u, 20 - u), std::min(v, 20 - v)) / 10.0;
      c = shade(c, 0.07 * centre);
      if ((u == 0 || v == 0) && x % 3 != 0) c = Rgb{244, 212, 222};
      return c;
    }
    default: {  // spare: night blue with a few stars
      Rgb c{62, 72, 112};
      if (texture_hash(x, y, 17) % 97 == 0) c = Rgb{200, 210, 240};
      return c;
    }
  }
}

}  // namespace

RgbImage make_backgrounds() {
  RgbImage sheet(320, 40);
  for (int tile = 0; tile < 8; ++tile)
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) sheet.set(40 * tile + x, y, background_pixel(tile, x, y));
  return sheet;
}

RgbImage make_bar() {
  RgbImage img(20, 20);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      Rgb c = mix(palette::bar_top, palette::bar_bottom, y / 19.0);
      if (y == 0) c = Rgb{112, 126, 184};
      if (y == 1) c = shade(c, 0.12);
      if (y == 18) c = Rgb{22, 26, 52};
      if (y == 19) c = Rgb{12, 14, 30};
      img.set(x, y, c);
    }
  return img;
}

RgbImage make_menu_strip() {
  RgbImage img(16, 240);
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 16; ++x) {
      Rgb c;
      if (y <= 172) {
        c = mix(Rgb{58, 96, 178}, Rgb{156, 200, 238}, y / 172.0);
        if ((x + y) % 16 < 8) c = shade(c, 0.035);
      } else {
        c = mix(Rgb{248, 244, 232}, Rgb{230, 226, 212}, (y - 173) / 66.0);
        if (y == 173) c = Rgb{196, 192, 182};
        if (y == 174) c = Rgb{222, 218, 206};
      }
      img.set(x, y, c);
    }
  return img;
}

}  // namespace content
