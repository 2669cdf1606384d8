/*
 * Draws the sprite sheets enlarged and puts them together as whole 320 x 240 screens, saved as PNG
 * files. write_previews goes through the sheets of the set first, then builds each mock-up in its
 * own Screen. The constructor cuts the sheets into numbered sprites, the drawing calls paint them
 * on a black canvas in call order, so later ones cover earlier ones, and shown reduces the result
 * to RGB565 before enlarge scales it. Boards come from puzzle files or a built-in sample. One ok
 * flag runs through the writes and becomes the return value.
 */
#include "tools/preview.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/media_pictures.h"
#include "tools/png_file.h"

namespace content {

namespace {

// A tiny stand-in for the game's sprite table and text routines, enough to
// compose its screens from the sheets.
class Screen {
 public:
  explicit Screen(const PictureSet& set) : set_(set), canvas_(320, 240, Rgb{0, 0, 0}) {
    for (const MediaPicture& p : media_pictures) {
      if (p.first_sprite > 0) sheet(p.file, p.first_sprite, p.count, p.tile_w, p.tile_h);
    }
  }

  // An id that no sheet supplied draws nothing, so a character without a glyph leaves a gap
  // instead of stopping the mock-up.
  void sprite(int id, int x, int y) {
    auto it = sprites_.find(id);
    if (it != sprites_.end()) canvas_.blit(it->second, x, y);
  }
  void rect(int x, int y, int w, int h, Rgb c) { canvas_.fill_rect(x, y, w, h, c); }
  // Glyph ids run in blocks of 96 per font, with the space at offset 1: 'A' (65) in font 2 is 2000
  // + 192 + 34 = 2226. The pen moves 7 pixels a character through n, while the tests below shift x
  // itself, so a correction carries over to everything after it. The next glyph starts 3 pixels
  // after an 'i' and 9 after a 'W'.
  void text(int x, int y, const std::string& s, int font) {
    int n = 0;
    for (char ch : s) {
      sprite(2000 + 96 * font + (ch - 31), x + 7 * n, y);
      if (ch == 'f' || ch == 's' || ch == 't') x -= 1;
      if (ch == '!' || ch == '(' || ch == ')' || ch == '.' || ch == 'l') x -= 3;
      if (ch == 'I' || ch == 'i') x -= 4;
      if (ch == 'N') x += 1;
      if (ch == 'M' || ch == 'W' || ch == 'm' || ch == 'w' || ch == '&') x += 2;
      ++n;
    }
  }
  // Same scheme with a 5 pixel step, its own corrections and ids that start at 1 for the space, so
  // 'A' is sprite 34.
  void small_text(int x, int y, const std::string& s) {
    int n = 0;
    for (char ch : s) {
      sprite(ch - 31, x + 5 * n, y);
      if (ch == '(') x -= 2;
      if (ch == 'I' || ch == 'i' || ch == ')' || ch == 'l') x -= 3;
      if (ch == 'M' || ch == 'm') x += 1;
      ++n;
    }
  }
  // The outline is font 2 at six offsets in the rows one pixel above and below. Font 3 goes last
  // so that it stays on top.
  void outlined_text(int x, int y, const std::string& s) {
    for (auto [dx, dy] : {std::pair{-1, -1}, {0, -1}, {1, -1}, {-1, 1}, {0, 1}, {1, 1}}) text(x + dx, y + dy, s, 2);
    text(x, y, s, 3);
  }
  // The canvas as the handheld shows it: every pixel through RGB565.
  RgbImage shown() const {
    RgbImage out(320, 240, Rgb{0, 0, 0});
    for (int y = 0; y < 240; ++y)
      for (int x = 0; x < 320; ++x) {
        const uint16_t v = to_rgb565(canvas_.get(x, y));
        // The top bits of a channel are repeated in its low bits so that full scale stays full
        // scale: red 31 becomes 248 | 7 = 255, and red 200 becomes 25, then 200 | 6 = 206.
        const int r = v >> 11, g = (v >> 5) & 63, b = v & 31;
        out.set(x, y, Rgb{static_cast<uint8_t>(r << 3 | r >> 2), static_cast<uint8_t>(g << 2 | g >> 4),
                          static_cast<uint8_t>(b << 3 | b >> 2)});
      }
    return out;
  }

 private:
  // Cuts tiles from left to right and wraps when a whole tile no longer fits: with 20 pixel tiles
  // in a 320 pixel sheet, x = 300 is still used and 320 wraps.
  void sheet(const std::string& file, int first, int count, int tw, int th) {
    // A file missing from the set makes at() throw std::out_of_range.
    const RgbImage& img = set_.at(file);
    int x = 0, y = 0;
    for (int id = first; id < first + count; ++id) {
      sprites_[id] = img.crop(x, y, tw, th);
      x += tw;
      if (x > img.width() - tw) {
        x = 0;
        y += th;
      }
    }
  }
  // Borrowed from the caller, so the set must outlive the Screen.
  const PictureSet& set_;
  RgbImage canvas_;
  std::map<int, RgbImage> sprites_;
};

using Board = std::array<std::array<int, 13>, 17>;  // [column][row], one spare each way

// Takes the file only when it is exactly 192 bytes, stored row by row; byte 53 = 16 * 3 + 5 lands
// in b[5][3]. A missing file or another size gives a board of zeros.
Board read_board(const std::string& path) {
  Board b{};
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() == 192)
    for (int row = 0; row < 12; ++row)
      for (int col = 0; col < 16; ++col) b[col][row] = static_cast<unsigned char>(bytes[16 * row + col]);
  return b;
}

Board sample_board() {
  static const char* rows[12] = {"................", "................", "..99999....9....", "..9..1.....9..6.",
                                 "..9.5...7..9....", "......3....999..", ".99.........2...", ".9....8.........",
                                 ".9...999...4..9.", ".......9......9.", "..5....9..1...9.", "................"};
  Board b{};
  for (int row = 0; row < 12; ++row)
    for (int col = 0; col < 16; ++col) b[col][row] = rows[row][col] == '.' ? 0 : rows[row][col] - '0';
  return b;
}

// Adds 1, 2, 4 and 8 for a wall above, right, below and left. The sample's wall at (2, 2) has
// walls to the right and below, so 2 + 4 = 6 and sprite 407. The look below needs no range test
// because row 12 is the spare row, which stays zero.
int wall_shape(const Board& b, int col, int row) {
  return (row > 0 && b[col][row - 1] == 9 ? 1 : 0) + (col < 15 && b[col + 1][row] == 9 ? 2 : 0) +
         (b[col][row + 1] == 9 ? 4 : 0) + (col > 0 && b[col - 1][row] == 9 ? 8 : 0);
}

// Paints from back to front. A cell holds a single code, so a slider resting on a pad can't be
// read from the board; rest_on_pads lists such cells, and they must hold a pad code 1 to 4.
void draw_play_screen(Screen& s, const Board& b, int tile, const std::vector<std::pair<int, int>>& rest_on_pads) {
  // Starts one step before the screen, because the offset (13, 7) would otherwise leave the left
  // and top edges bare.
  for (int i = -40; i <= 360; i += 40)
    for (int j = -40; j <= 280; j += 40) s.sprite(1100 + tile, 13 + i, 7 + j);
  for (int k = 0; k <= 16; ++k) s.sprite(1005, 20 * k, 0);
  for (int n = 0; n < 5; ++n) s.sprite(106 + n, 14 + 32 * n, 0);
  s.sprite(113, 222, 0);
  s.text(240, 3, "12", 4);
  s.sprite(114, 270, 0);
  s.text(290, 3, "9", 4);
  for (int row = 0; row < 12; ++row)
    for (int col = 0; col < 16; ++col)
      if (b[col][row] == 9) s.sprite(401 + wall_shape(b, col, row), 20 * col, 20 * row);
  // Pads 1 to 4 use sprites 115 to 118, and sliders 5 to 8 use 119 to 122.
  for (int row = 0; row < 12; ++row)
    for (int col = 0; col < 16; ++col)
      if (b[col][row] >= 1 && b[col][row] <= 4) s.sprite(114 + b[col][row], 20 * col, 20 * row);
  for (int row = 0; row < 12; ++row)
    for (int col = 0; col < 16; ++col)
      if (b[col][row] >= 5 && b[col][row] <= 8) s.sprite(114 + b[col][row], 20 * col, 20 * row);
  // Adding 4 turns a pad's code into the slider that belongs to it: pad 2 at (12, 6) of the sample
  // gives sprite 114 + 2 + 4 = 120, drawn over the pad.
  for (auto [col, row] : rest_on_pads) s.sprite(114 + b[col][row] + 4, 20 * col, 20 * row);
}

// Repeats each pixel f times both ways by integer division. Transparent pixels become light grey;
// with checker set they alternate between two greys in squares of 6 output pixels, whatever f is.
RgbImage enlarge(const RgbImage& img, int f, bool checker) {
  RgbImage out(img.width() * f, img.height() * f);
  for (int y = 0; y < out.height(); ++y)
    for (int x = 0; x < out.width(); ++x) {
      const int sx = x / f, sy = y / f;
      if (img.transparent(sx, sy))
        out.set(x, y, checker && ((x / 6 + y / 6) % 2) ? Rgb{200, 200, 200} : Rgb{236, 236, 236});
      else
        out.set(x, y, img.get(sx, sy));
    }
  return out;
}

// The game's title bitmap lives in its own code; this stand-in spells the name
// in the same 31 x 7 grid so the menu can be looked at.
const char* title_rows[7] = {"...............................", "#...#.#####..####.#...#.........",
                             "#...#.#.....#.....#..#..........", "#...#.####...###..###...........",
                             ".#.#..#.........#.#..#..........", "..#...#####.####..#...#.........",
                             "..............................."};

}  // namespace

bool write_previews(const PictureSet& set, const std::string& preview_dir, const std::string& puzzle_dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Passing ec keeps a failure from throwing; the outcome then rests on the write_png calls.
  fs::create_directories(preview_dir, ec);
  const fs::path dir = preview_dir;
  bool ok = true;
  // A screen mock-up, enlarged twice; after a failed write nothing more is written.
  auto write_mockup = [&](const std::string& name, const Screen& screen) {
    ok = ok && write_png((dir / ("mockup_" + name + ".png")).string(), enlarge(screen.shown(), 2, false));
  };
  for (const auto& [file, img] : set) {
    // Sheets of more than 40000 pixels are doubled and smaller ones tripled: 320 x 240 is 76800,
    // so 2.
    const int f = img.width() * img.height() > 40000 ? 2 : 3;
    ok = ok && write_png((dir / ("sheet_" + fs::path(file).filename().string())).string(),
                         enlarge(img, f, file != "smalfont.png"));
  }
  // The sample is used only when 60.dat doesn't exist; a file of the wrong size still gives the
  // empty board.
  Board board = fs::exists(fs::path(puzzle_dir) / "60.dat") ? read_board(puzzle_dir + "/60.dat") : sample_board();
  {  // The play screen: a slider selected and pushed right, another on its pad.
    Screen s(set);
    draw_play_screen(s, board, 2, {});
    // Finds the first slider row by row. The break leaves just the column loop, and sc < 0 in the
    // outer condition ends the search. In the sample it is (14, 3), so sprite 102 goes to (272,
    // 52); without a slider it is not drawn.
    int sc = -1, sr = -1;
    for (int row = 1; row < 12 && sc < 0; ++row)
      for (int col = 0; col < 16; ++col)
        if (board[col][row] >= 5 && board[col][row] <= 8) {
          sc = col;
          sr = row;
          break;
        }
    if (sc >= 0) s.sprite(102, 20 * sc - 8, 20 * sr - 8);
    s.sprite(200, 20 * 7, 20 * 9);
    s.outlined_text(295, 220, "60");
    write_mockup("play", s);
  }
  {  // Each background, a slider resting on its pad, stars, TEST MODE and a label.
    for (int tile = 0; tile < 7; ++tile) {
      Screen s(set);
      Board b = sample_board();
      // These two cells are pads in the sample board, so this mock-up can't take its board from a
      // puzzle file.
      draw_play_screen(s, b, tile, {{5, 3}, {12, 6}});
      s.sprite(200, 46, 0);
      s.small_text(46, 24, "[Next Puzzle]");
      for (int k = 0; k < 6; ++k) s.sprite(500 + k, 60 + 40 * k, 150 + (k % 2) * 30);
      s.outlined_text(10, 30, "TEST MODE");
      s.outlined_text(295, 220, "7");
      write_mockup("background" + std::to_string(tile), s);
    }
  }
  {  // A dialog over the play screen.
    Screen s(set);
    draw_play_screen(s, board, 4, {});
    s.sprite(994, 39, 54);
    s.sprite(995, 44, 100);
    s.text(83, 98, "Play next puzzle?", 0);
    s.text(83, 118, "Any progress will be lost.", 0);
    // Font 2 one pixel to the lower right of font 3 makes a shadow, and has to be drawn first.
    s.text(70, 58, "[Next Puzzle]", 2);
    s.text(69, 57, "[Next Puzzle]", 3);
    s.text(139, 156, "OK", 0);
    s.text(215, 156, "Cancel", 0);
    // Redrawing an entry in font 1 over its font 0 copy sets it apart as the chosen one, here and
    // in the later mock-ups.
    s.text(215, 156, "Cancel", 1);
    write_mockup("dialog", s);
  }
  {  // The main menu over the title logo.
    Screen s(set);
    for (int k = 0; k <= 20; ++k) s.sprite(1007, 16 * k, 0);
    s.rect(1, 1, 318, 1, Rgb{0, 0, 0});
    s.rect(1, 172, 318, 1, Rgb{0, 0, 0});
    s.rect(1, 1, 1, 172, Rgb{0, 0, 0});
    s.rect(318, 1, 1, 172, Rgb{0, 0, 0});
    std::vector<std::array<int, 3>> blocks;
    // Within a row, columns run from right to left so that blocks lower on the screen come later
    // and overlap those behind. One column moves a block 8 right and 4 up, one row 8 right and 4
    // down: row 1, column 4 lands at (47, 114) with sprite 201 + 31 % 5 = 202.
    for (int row = 0; row < 7; ++row)
      for (int col = 30; col >= 0; --col)
        if (title_rows[row][col] == '#')
          blocks.push_back({8 * col + 8 * row + 7, 4 * row - 4 * col + 126, 201 + (col * 7 + row * 3) % 5});
    // The 300 sprites get a pass of their own so that none of them covers a neighbouring block.
    for (auto& b : blocks) s.sprite(300, b[0] - 2, b[1] - 2);
    for (auto& b : blocks) s.sprite(b[2], b[0], b[1]);
    const char* rows[3] = {"Start Game", "Options", "Exit"};
    for (int r = 0; r < 3; ++r) s.text(130, 176 + 22 * r, rows[r], 0);
    s.text(130, 176, rows[0], 1);
    s.sprite(997, 5, 220);
    s.sprite(998, 250, 220);
    write_mockup("menu", s);
  }
  {  // The puzzle select's first page.
    Screen s(set);
    s.rect(0, 0, 320, 240, Rgb{255, 255, 255});
    for (int slot = 0; slot < 12; ++slot) {
      // The slots form 4 columns and 3 rows, 74 by 55 pixels apart: slot 5 shows 6.dat in column
      // 1, row 1.
      const int a = slot % 4, bb = slot / 4;
      const std::string path = puzzle_dir + "/" + std::to_string(slot + 1) + ".dat";
      const Board b = fs::exists(path) ? read_board(path) : sample_board();
      // A cell takes 4 pixels here. Row 0 is left out as it lies outside the playfield, and zero
      // cells are drawn too, as sprite 700.
      for (int i = 0; i < 16; ++i)
        for (int j = 1; j <= 11; ++j) s.sprite(700 + b[i][j], 17 + 4 * i + 74 * a, 30 + 4 * j + 55 * bb);
      s.sprite(850, 16 + 74 * a, 33 + 55 * bb);
      s.small_text(72 + 74 * a, 70 + 55 * bb, std::to_string(slot % 3 == 0 ? 0 : slot + 3));
    }
    s.text(121, 8, "Select Puzzle", 0);
    s.text(138, 196, "Puzzles", 0);
    s.text(100, 216, "<", 0);
    s.text(212, 216, ">", 0);
    s.text(212, 216, ">", 1);
    s.text(129, 216, "001 - 012", 0);
    // This is the corner of slot 1's sprite 850: 16 + 74 = 90 and 33.
    s.sprite(851, 90, 33);
    write_mockup("select", s);
  }
  {  // The options page and the language choice, for the fonts.
    Screen s(set);
    s.rect(0, 0, 320, 240, Rgb{255, 255, 255});
    s.text(130, 10, "Options", 0);
    const char* labels[8] = {"Language", "Background Scroll", "Control Type", "Cursor Speed",
                             "Clear Records", "How To Play", "Puzzle Editor", "Exit"};
    const char* values[3] = {"English", "On", "Default"};
    for (int r = 0; r < 8; ++r) {
      s.text(32, 52 + 22 * r, labels[r], 0);
      if (r < 3) s.text(200, 52 + 22 * r, values[r], 0);
    }
    s.text(190, 118, "-", 0);
    s.text(280, 118, "+", 0);
    // Ten ticks, the first three redrawn in font 1, on the line of label 3: 52 + 22 * 3 = 118.
    for (int k = 1; k <= 10; ++k) s.text(192 + 8 * k, 118, "'", 0);
    for (int k = 1; k <= 3; ++k) s.text(192 + 8 * k, 118, "'", 1);
    s.text(32, 52 + 22 * 3, labels[3], 1);
    s.small_text(4, 228, "Herzlichen Gl%ckwunsch! N#chstes R%ckg#ngig L$schen &12 (Wall( Mm Ii l");
    write_mockup("options", s);
    Screen t(set);
    t.rect(0, 0, 320, 240, Rgb{255, 255, 255});
    t.text(114, 10, "Select Language", 0);
    t.text(116, 32, "Sprache W#hlen", 0);
    // The white rectangle on top leaves a red border 2 pixels wide, and sprite 1020 starts just
    // inside it.
    t.rect(17, 67, 126, 66, Rgb{255, 0, 0});
    t.rect(19, 69, 122, 62, Rgb{255, 255, 255});
    t.sprite(1020, 20, 70);
    t.sprite(1021, 180, 70);
    t.text(56, 140, "English", 0);
    t.text(56, 140, "English", 1);
    t.text(216, 140, "Deutsch", 0);
    t.text(10, 176, "Herzlichen Gl%ckwunsch! Puzzle l$schen", 0);
    t.text(10, 196, "Return to (Puzzle Select(? &42 Wm", 0);
    t.text(10, 216, "ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789", 0);
    write_mockup("language", t);
  }
  return ok;
}

}  // namespace content
