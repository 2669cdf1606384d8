// Every picture the content tools make, with the size and tile layout the
// game cuts it by (the game numbers tiles left to right, then top to bottom,
// wrapping where the next tile no longer fits the picture's width).
#pragma once
#include <array>

namespace content {

struct MediaPicture {
  const char* file;  // relative to the folder the game runs from
  int first_sprite;  // the game's sprite number of its first tile; 0 for the runtime's font
  int tile_w, tile_h, count;
  int width, height;  // exact size of the picture
  bool font_key;      // black is the key (the runtime's start-up font)
};

constexpr std::array<MediaPicture, 24> media_pictures = {{
    {"media/board2.png", 1100, 40, 40, 8, 320, 40, false},
    {"media/font4.png", 1, 5, 12, 96, 160, 36, false},
    {"media/font3.png", 2001, 8, 16, 416, 256, 208, false},
    {"media/cursors.png", 101, 36, 36, 5, 180, 36, false},
    {"media/icons4.png", 106, 20, 20, 24, 240, 40, false},
    {"media/vesk.png", 201, 18, 18, 5, 90, 18, false},
    {"media/walls4.png", 401, 20, 20, 16, 320, 20, false},
    {"media/star.png", 500, 22, 22, 6, 132, 22, false},
    {"media/mini2.png", 700, 4, 4, 10, 40, 4, false},
    {"media/select.png", 850, 68, 48, 2, 136, 48, false},
    {"media/flags2.png", 1020, 120, 60, 2, 240, 60, false},
    {"media/high.png", 200, 20, 20, 1, 20, 20, false},
    {"media/shadow.png", 300, 22, 22, 1, 22, 22, false},
    {"media/bar.png", 1005, 20, 20, 1, 20, 20, false},
    {"media/bg2.png", 1007, 16, 240, 1, 16, 240, false},
    {"media/copy.png", 997, 100, 12, 1, 100, 12, false},
    {"media/music.png", 998, 64, 12, 1, 64, 12, false},
    {"media/gui.png", 994, 220, 122, 1, 220, 122, false},
    {"media/warn.png", 995, 34, 32, 1, 34, 32, false},
    {"media/splash.png", 999, 160, 120, 1, 160, 120, false},
    {"media/mouse.png", 1002, 12, 18, 1, 12, 18, false},
    {"media/rainbow.png", 1006, 96, 16, 1, 96, 16, false},
    {"media/star2.png", 993, 32, 32, 1, 32, 32, false},
    {"smalfont.png", 0, 8, 12, 128, 128, 96, true},
}};

}  // namespace content
