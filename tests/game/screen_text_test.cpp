// Where the screens' small text stands, found in the frames themselves: the
// small font's glyphs are redrawn in one marker colour that no picture of
// the game holds, and the screen is made wider than the game's 320 pixels,
// so that every text pixel a frame holds is a marker pixel, those drawn
// past the game's right edge included. Then, in English and in German:
// every label of the editor's bar stands inside the screen; every label of
// the play screen's top bar inside the screen and off the board (in the
// bar); and the puzzle select shows a record only under a puzzle that can
// hold one. The first frame of each label is kept as a PNG beside the play
// folder (<play folder>_frames).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "game/dialog_overlay.h"
#include "game/game_output.h"
#include "game/game_state.h"
#include "game/main_menu.h"
#include "game/play_screen.h"
#include "game/puzzle_editor.h"
#include "game/puzzle_select.h"
#include "runtime/media/canvas.h"
#include "runtime/media/draw_commands.h"
#include "tests/game/editor_plan.h"
#include "tests/game/play_screen_fixture.h"

namespace {

constexpr int32_t game_width = 320, game_height = 240;
constexpr int32_t wide_width = 400;  // room to see text past the game's edge
constexpr uint16_t marker = 0xF81F;  // magenta, in the canvas's RGB565
constexpr int32_t first_glyph = 1, last_glyph = 96;  // the small font's sprites

// The runtime starts with a window wider than the game's.
const bool wide = (runtime_screen_width = wide_width, true);

// Redraws each glyph of the small font with every pixel it sets in the
// marker colour, its key pixels kept.
void mark_small_font() {
  for (int32_t sprite = first_glyph; sprite <= last_glyph; ++sprite) {
    int32_t w = 0, h = 0;
    get_sprite_size_int(sprite, w, h);
    if (w <= 0 || h <= 0) continue;
    draw_rect(0, 0, w, h, 0x8000FF);  // the key colour
    const uint16_t key = canvas.color_buffer[0];
    draw_sprite(sprite, 0, 0);
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        uint16_t& pixel = canvas.color_buffer[y * canvas.width + x];
        if (pixel != key) pixel = marker;
      }
    }
    grab_sprite(sprite, 0, 0, w, h);
  }
}

// The text pixels of the frame in the canvas.
struct TextPixels {
  int count = 0;
  int past_right_edge = 0;  // at x 320 and beyond
  int below_top_bar = 0;    // at y 20 and below, on the board
};

TextPixels text_pixels() {
  TextPixels found;
  for (int32_t y = 0; y < canvas.height && y < game_height; ++y) {
    for (int32_t x = 0; x < canvas.width; ++x) {
      if (canvas.color_buffer[y * canvas.width + x] != marker) continue;
      ++found.count;
      if (x >= game_width) ++found.past_right_edge;
      if (y >= 20) ++found.below_top_bar;
    }
  }
  // What lies past the game's edge is drawn over by no screen: cleared for
  // the next frame.
  draw_rect(game_width, 0, wide_width - game_width, game_height, 0);
  return found;
}

// The frame kept to look at: <name>.png in a folder beside the play folder
// (which each test empties).
void keep_frame(const std::string& name) {
  const std::string folder = std::string(VESK_PLAY_DIR) + "_frames";
  std::filesystem::create_directories(folder);
  EXPECT_TRUE(save_canvas(folder + "/" + name + ".png")) << name;
}

const char* const language_names[] = {"en", "de"};

// The play screen's set-up, the game's screen made wide and its small font
// marked.
class ScreenText : public PlayScreenTest {
 protected:
  void SetUp() override {
    PlayScreenTest::SetUp();
    editor = EditorFields{};
    select_fields = SelectFields{};
    static const bool marked = (mark_small_font(), true);
    (void)marked;
    text_pixels();  // and nothing stale past the edge
  }
  void TearDown() override {
    hold_buttons(0);
    PlayScreenTest::TearDown();
  }
};

// The editor's cursor goes along the whole bar (right Shift held) and round
// to the first slot again: the name of each slot stands inside the screen.
TEST_F(ScreenText, EveryEditorLabelStandsInsideTheScreen) {
  ASSERT_EQ(canvas.width, wide_width);
  for (const float language : {0.0f, 1.0f}) {
    game.language = language;
    editor = EditorFields{};
    std::map<int, TextPixels> by_slot;
    bool went_round = false;
    hold_buttons(pad::right_shift);
    run_screen([] { game_output.editor(); },
               [&](int) {
                 if (game.pos_y != 0) return;
                 const int slot = whole(editor.editor_col);
                 const TextPixels found = text_pixels();
                 if (by_slot.count(slot) == 0) {
                   keep_frame(std::string("editor_slot") + std::to_string(slot) + "_" +
                              language_names[whole(language)]);
                 }
                 TextPixels& kept = by_slot[slot];
                 if (found.past_right_edge > kept.past_right_edge || kept.count == 0) kept = found;
                 if (by_slot.size() == 16 && slot == 15) went_round = true;
                 if (went_round && slot == 0) throw LeaveScreens{};
               },
               3000);
    hold_buttons(0);
    EXPECT_TRUE(went_round) << language_names[whole(language)];
    for (int slot = 0; slot < 16; ++slot) {
      const TextPixels& found = by_slot[slot];
      EXPECT_GT(found.count, 0) << "no label at slot " << slot << ", " << language_names[whole(language)];
      EXPECT_EQ(found.past_right_edge, 0)
          << "the label of slot " << slot << " runs past the screen's edge, " << language_names[whole(language)];
    }
  }
}

// The play screen's cursor goes along the top bar's five buttons (right
// Shift held): each label stands inside the screen and in the bar, off the
// board (puzzle 1 has a slider in the board's first row).
TEST_F(ScreenText, EveryPlayScreenLabelStandsInTheTopBar) {
  ASSERT_EQ(canvas.width, wide_width);
  for (const float language : {0.0f, 1.0f}) {
    game.language = language;
    play = PlayFields{};
    std::map<int, TextPixels> by_button;
    bool went_round = false;
    hold_buttons(pad::right_shift);
    play_puzzle(1,
                [&](int) {
                  if (play.highlight_y != 0 || play.key_control != 1) return;
                  const int button = whole((play.highlight_x - 14) / 32 + 1);
                  const TextPixels found = text_pixels();
                  if (by_button.count(button) == 0) {
                    keep_frame(std::string("play_button") + std::to_string(button) + "_" +
                               language_names[whole(language)]);
                  }
                  TextPixels& kept = by_button[button];
                  if (found.past_right_edge + found.below_top_bar > kept.past_right_edge + kept.below_top_bar ||
                      kept.count == 0) {
                    kept = found;
                  }
                  if (by_button.size() == 5 && button == 5) went_round = true;
                  if (went_round && button == 1) throw LeaveScreens{};
                },
                3000);
    hold_buttons(0);
    EXPECT_TRUE(went_round) << language_names[whole(language)];
    for (int button = 1; button <= 5; ++button) {
      const TextPixels& found = by_button[button];
      const char* shown = language_names[whole(language)];
      EXPECT_GT(found.count, 0) << "no label at button " << button << ", " << shown;
      EXPECT_EQ(found.past_right_edge, 0) << "the label of button " << button << " runs past the edge, " << shown;
      EXPECT_EQ(found.below_top_bar, 0) << "the label of button " << button << " stands on the board, " << shown;
    }
  }
}

// Page 9 holds puzzles 97..108: a record can stand only under 97..99, and
// only under a puzzle whose file is whole. Puzzles 97 and 100 are written
// whole, 99 damaged; records are set for 97, 98, 99 and 100: only 97 shows
// one.
TEST_F(ScreenText, TheSelectShowsARecordOnlyUnderAPuzzleThatCanHoldOne) {
  const BoardPicture board = picture_with({{5, "..Y...y#........"}});
  write_puzzle(97, board);
  write_puzzle(100, board);
  std::ofstream("media/data/99.dat", std::ios::binary) << "short";
  for (const float number : {97, 98, 99, 100}) at(game.records, number) = 12;
  stub_screens({"play_loop"});
  select_fields.select_page = 8;
  std::vector<int> with_text;
  run_screen(game_output.puzzle_select, [&](int) {
    if (select_fields.page_rendered != 1) return;
    keep_frame("select_page9_records");
    // The grid: four slots a row, 74 pixels apart, three rows 55 apart.
    for (int slot = 0; slot < 12; ++slot) {
      const int left = 16 + 74 * (slot % 4), top = 30 + 55 * (slot / 4);
      int count = 0;
      for (int y = top; y < top + 55; ++y) {
        for (int x = left; x < left + 74; ++x) count += canvas.color_buffer[y * canvas.width + x] == marker;
      }
      if (count > 0) with_text.push_back(97 + slot);
    }
    text_pixels();
    throw LeaveScreens{};
  });
  EXPECT_EQ(with_text, std::vector<int>{97});
}

}  // namespace
