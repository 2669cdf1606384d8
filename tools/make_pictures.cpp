// Makes every picture the game and the runtime load:
//   make_pictures OUTPUT_DIR
// writes each picture of the game's list (game/media_pictures.h) below
// OUTPUT_DIR, checking that it has the listed size.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <string>

#include "game/media_pictures.h"
#include "tools/pictures.h"
#include "tools/png_file.h"

using namespace content;

namespace {

// The maker of each picture, by its file name.
const std::map<std::string, std::function<RgbImage()>> makers = {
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

// The game's list drives the work: each entry is looked up in makers, drawn, checked and written
// before the next. The first failure ends the run with 1 and leaves the pictures already written
// in place; a wrong command line gives 2.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_pictures OUTPUT_DIR\n");
    return 2;
  }
  const std::filesystem::path out = argv[1];
  std::error_code ec;
  // This makes OUTPUT_DIR too, where smalfont.png goes. Folders that already exist are no error,
  // and passing ec keeps a failure from throwing.
  std::filesystem::create_directories(out / "media", ec);
  for (const MediaPicture& picture : media_pictures) {
    // The listed name must equal the key in full, "media/" included.
    const auto maker = makers.find(picture.file);
    if (maker == makers.end()) {
      std::fprintf(stderr, "make_pictures: nothing draws %s\n", picture.file);
      return 1;
    }
    const RgbImage img = maker->second();
    // Checked before writing, so a picture of the wrong size never reaches the output folder.
    if (img.width() != picture.width || img.height() != picture.height) {
      std::fprintf(stderr, "make_pictures: %s is %d x %d, listed as %d x %d\n", picture.file, img.width(),
                   img.height(), static_cast<int>(picture.width), static_cast<int>(picture.height));
      return 1;
    }
    if (!write_png((out / picture.file).string(), img)) return 1;
  }
  // Each listed picture has found its maker by now, so with distinct names in the list the counts
  // differ only when a maker is left over: 24 makers against 23 listed pictures, say. The pictures
  // are already written at this point, but the result 1 still makes the run a failure.
  if (std::size(media_pictures) != makers.size()) {
    std::fprintf(stderr, "make_pictures: a maker draws a picture the game does not list\n");
    return 1;
  }
  return 0;
}
