// Makes every picture the game and the runtime load:
//   make_pictures OUTPUT_DIR [--preview PREVIEW_DIR PUZZLE_DIR]
// writes OUTPUT_DIR/media/*.png and OUTPUT_DIR/smalfont.png; with --preview
// it also writes enlarged sheets and screen mock-ups composed from them the
// way the game draws its screens, for looking at the whole set.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tools/media_pictures.h"
#include "tools/pictures.h"
#include "tools/png_file.h"
#include "tools/preview.h"

using namespace content;

namespace {

const std::vector<std::pair<std::string, std::function<RgbImage()>>> makers = {
    {"media/board2.png", make_backgrounds},
    {"media/font4.png", make_small_font},
    {"media/font3.png", make_large_fonts},
    {"media/cursors.png", make_cursors},
    {"media/icons4.png", make_icons},
    {"media/vesk.png", make_title_blocks},
    {"media/walls4.png", make_walls},
    {"media/star.png", make_stars},
    {"media/mini2.png", make_mini_tiles},
    {"media/select.png", make_select_frames},
    {"media/flags2.png", make_flags},
    {"media/high.png", make_highlight},
    {"media/shadow.png", make_block_shadow},
    {"media/bar.png", make_bar},
    {"media/bg2.png", make_menu_strip},
    {"media/copy.png", [] { return make_small_text("vesk - sliding blocks", 100, Rgb{70, 70, 96}); }},
    {"media/music.png", [] { return make_small_text("music: vesk", 64, Rgb{70, 70, 96}); }},
    {"media/gui.png", make_dialog_box},
    {"media/warn.png", make_warning_sign},
    {"media/splash.png", make_splash},
    {"media/mouse.png", make_mouse},
    {"media/rainbow.png", make_rainbow},
    {"media/star2.png", make_big_star},
    {"smalfont.png", make_runtime_font},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && !(argc == 5 && std::strcmp(argv[2], "--preview") == 0)) {
    std::fprintf(stderr, "usage: make_pictures OUTPUT_DIR [--preview PREVIEW_DIR PUZZLE_DIR]\n");
    return 2;
  }
  const std::filesystem::path out = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(out / "media", ec);
  PictureSet set;
  for (const auto& [file, make] : makers) {
    RgbImage img = make();
    if (!write_png((out / file).string(), img)) return 1;
    set[file] = std::move(img);
  }
  if (argc == 5 && !write_previews(set, argv[3], argv[4])) return 1;
  return 0;
}
