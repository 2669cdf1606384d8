// The puzzle select driven headless: the first visit, the delay after entry,
// page keys and arrows with their limits, the cursor on the grid, choosing by
// key and by tap, and pages with missing or short puzzle files. The play
// screen it runs is stubbed.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "game/game_output.h"
#include "game/game_state.h"
#include "game/main_menu.h"
#include "game/puzzle_select.h"
#include "tests/game/screen_driver.h"

namespace {

using Requests = std::vector<std::string>;

class PuzzleSelectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_up_game_media();
    stub_screens({"play_loop"});
    select_fields = SelectFields{};
    game.language = 0;
    game.music_track = track_menu;
    hold_buttons(0);
    lift_touch();
    game_requests().clear();
  }

  // The label of the page shown.
  static std::string label() {
    return std::string(select_fields.page_label_from.c_str()) + " - " + select_fields.page_label_to.c_str();
  }
};

TEST_F(PuzzleSelectTest, FirstVisitWaitsTwentyFramesThenPlaysTheCursorSlot) {
  std::vector<std::string> labels;
  hold_buttons(pad::action);
  const int shown = run_screen(game_output.puzzle_select, [&](int) { labels.push_back(label()); });
  EXPECT_EQ(shown, 21);
  EXPECT_EQ(labels[0], "001 - 012");
  EXPECT_EQ(select_fields.select_cursor_x, 15);
  EXPECT_EQ(select_fields.select_cursor_y, 32);
  EXPECT_EQ(game.puzzle_number, 1);
  // The first rendering starts the puzzle music; then the play screen runs.
  EXPECT_EQ(game_requests(), (Requests{"screen puzzle_select", "music media/frenchip.ogg 1", "screen play_loop"}));
}

// Key 54 turns a page every 10 frames, the arrow ">" every 20; neither
// passes page 82. Key 42 on page 0 and "<" there leave page 0.
TEST_F(PuzzleSelectTest, PagesTurnWithinTheirRange) {
  struct Case {
    float start_page;
    bool key;  // else the arrow
    bool forward;
    std::vector<float> pages;  // at frames 19, 20, 29, 30, 39, 40
  };
  const Case cases[] = {
      {80, true, true, {80, 81, 81, 82, 82, 82}},
      {80, false, true, {80, 81, 81, 81, 81, 82}},
      {1, true, false, {1, 0, 0, 0, 0, 0}},
      {1, false, false, {1, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    select_fields.select_page = c.start_page;
    std::vector<float> pages;
    std::vector<std::string> labels;
    if (c.key) {
      hold_buttons(c.forward ? pad::right_shift : pad::left_shift);
    } else {
      touch_at(c.forward ? 217 : 105, 220);
    }
    run_screen(game_output.puzzle_select, [&](int frame) {
      pages.push_back(select_fields.select_page);
      labels.push_back(label());
      if (frame == 45) throw LeaveScreens{};
    });
    hold_buttons(0);
    lift_touch();
    const std::vector<float> seen = {pages[19], pages[20], pages[29], pages[30], pages[39], pages[40]};
    EXPECT_EQ(seen, c.pages) << c.start_page << (c.key ? " key" : " arrow");
    if (c.forward) {
      EXPECT_EQ(labels[19], "961 - 972");
      EXPECT_EQ(labels[40], "985 - 996");
    } else {
      EXPECT_EQ(labels[40], "001 - 012");
    }
  }
}

// The cursor stops at the edges of the 4 x 3 grid and its slot follows it.
TEST_F(PuzzleSelectTest, CursorStaysOnTheGrid) {
  select_fields.select_page = 2;
  std::vector<float> slots;
  std::vector<float> numbers;
  hold_buttons(pad::right);
  run_screen(game_output.puzzle_select, [&](int frame) {
    slots.push_back(select_fields.select_slot);
    numbers.push_back(game.puzzle_number);
    if (frame == 70) hold_buttons(pad::down);
    if (frame == 120) hold_buttons(pad::left);
    if (frame == 170) hold_buttons(pad::up);
    if (frame == 220) throw LeaveScreens{};
  });
  EXPECT_EQ(slots[20], 2);
  EXPECT_EQ(slots[40], 4);
  EXPECT_EQ(slots[70], 4);  // the right edge
  EXPECT_EQ(slots[100], 12);
  EXPECT_EQ(slots[150], 9);
  EXPECT_EQ(slots[219], 1);
  for (float n : numbers) {
    EXPECT_GE(n, 25);
    EXPECT_LE(n, 36);
  }
  EXPECT_EQ(select_fields.select_cursor_x, 15);
  EXPECT_EQ(select_fields.select_cursor_y, 32);
}

// A tap lifted on a thumbnail plays it (slot 5 of page 2 is puzzle 29), also
// when it was lifted before the delay ran out; lifted elsewhere it plays
// nothing.
TEST_F(PuzzleSelectTest, TapLiftedOnAThumbnailPlaysIt) {
  struct Case {
    int lift_frame;
    int32_t lift_x, lift_y;
    int shown;
  };
  for (const Case c : {Case{30, 40, 110, 32}, Case{30, 160, 200, -1}}) {
    select_fields.select_page = 2;
    game_requests().clear();
    touch_at(40, 110);
    const int shown = run_screen(
        game_output.puzzle_select,
        [&](int frame) {
          if (frame == c.lift_frame - 3) touch_at(c.lift_x, c.lift_y);
          if (frame == c.lift_frame) lift_touch();
        },
        80);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(select_fields.select_cursor_x, 15);  // holding the touch moved the cursor there
    EXPECT_EQ(select_fields.select_cursor_y, 87);
    if (c.shown > 0) {
      EXPECT_EQ(game.puzzle_number, 29);
      EXPECT_EQ(game_requests().back(), "screen play_loop");
    }
  }
}

// A page with a short puzzle file and missing ones renders and can be
// played: the short file loads what it holds, the missing ones are empty.
TEST_F(PuzzleSelectTest, ShortAndMissingPuzzleFilesRender) {
  {
    std::ofstream short_file("media/data/13.dat", std::ios::binary | std::ios::trunc);
    short_file << std::string(20, '\0') << '\x05' << '\x09';
  }
  std::remove("media/data/24.dat");
  select_fields.select_page = 1;
  hold_buttons(pad::action);
  EXPECT_EQ(run_screen(game_output.puzzle_select, [](int) {}), 21);
  EXPECT_EQ(game.puzzle_number, 13);
}

}  // namespace
