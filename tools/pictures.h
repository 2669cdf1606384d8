// The picture makers, one per file the game loads (see game/media_pictures.h for
// the names, sizes and tile layouts). Each is deterministic: fixed patterns,
// and where variation is wanted a fixed hash, never a clock.
#pragma once
#include <string>

#include "tools/rgb_image.h"

namespace content {

// Fonts (pictures_fonts.cpp).
RgbImage make_large_fonts();   // font3.png: fonts 0..3 and the digits of font 4
RgbImage make_small_font();    // font4.png
RgbImage make_runtime_font();  // smalfont.png, black key
// The small font's ink written into a picture of its own (copy.png, music.png).
RgbImage make_small_text(const std::string& text, int width, Rgb ink);
int small_text_width(const std::string& text);

// Board cells (pictures_cells.cpp).
RgbImage make_pad(int colour);      // 1..4
RgbImage make_slider(int colour);   // 1..4
RgbImage make_walls();              // walls4.png
RgbImage make_mini_tiles();         // mini2.png
RgbImage make_highlight();          // high.png
RgbImage make_cursors();            // cursors.png

// Backgrounds and bars (pictures_backgrounds.cpp).
RgbImage make_backgrounds();  // board2.png
RgbImage make_bar();          // bar.png
RgbImage make_menu_strip();   // bg2.png

// Icons and dialog (pictures_icons.cpp).
RgbImage make_icons();          // icons4.png
RgbImage make_dialog_box();     // gui.png
RgbImage make_warning_sign();   // warn.png

// Title, celebration and menu pictures (pictures_title.cpp).
RgbImage make_title_blocks();   // vesk.png
RgbImage make_block_shadow();   // shadow.png
RgbImage make_stars();          // star.png
RgbImage make_big_star();       // star2.png
RgbImage make_select_frames();  // select.png
RgbImage make_flags();          // flags2.png
RgbImage make_splash();         // splash.png
RgbImage make_mouse();          // mouse.png
RgbImage make_rainbow();        // rainbow.png

}  // namespace content
