// The puzzle select driven headless: the first visit, the delay after entry,
// page keys and arrows with their limits, the cursor on the grid, choosing by
// key and by tap, and pages with missing or short puzzle files. The play
// screen it runs is stubbed.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "game/game_output.h"
#include "game/game_state.h"
#include "game/main_menu.h"
#include "game/puzzle_select.h"
#include "runtime/core/isaac_random.h"
#include "tests/game/screen_plan.h"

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

// An action key held from entry takes effect once the delay after entry has
// run out: the first rendering started the puzzle music, then the play
// screen runs the cursor's slot.
TEST_F(PuzzleSelectTest, FirstVisitWaitsForTheDelayThenPlaysTheCursorSlot) {
  std::vector<std::string> labels;
  std::vector<float> delays;
  hold_buttons(pad::action);
  Plan plan;
  plan.then([&] {
    labels.push_back(label());
    delays.push_back(game.key_delay);
    return false;
  });
  run_plan(game_output.puzzle_select, plan);
  ASSERT_FALSE(delays.empty());
  EXPECT_EQ(labels.front(), "001 - 012");
  // The delay reaches 0 at the end of a frame; the next frame takes the key.
  ASSERT_GE(delays.size(), 2u);
  EXPECT_EQ(delays[delays.size() - 2], 0);
  EXPECT_EQ(delays.back(), 0);
  for (size_t i = 0; i + 2 < delays.size(); ++i) EXPECT_GT(delays[i], 0) << i;
  EXPECT_EQ(select_fields.select_cursor_x, 15);
  EXPECT_EQ(select_fields.select_cursor_y, 32);
  EXPECT_EQ(game.puzzle_number, 1);
  EXPECT_EQ(game_requests(), (Requests{"screen puzzle_select", "music media/frenchip.ogg 1", "screen play_loop"}));
}

// Key 54 turns a page every 10 frames, the arrow ">" every 20; neither
// passes page 82. Key 42 on page 0 and "<" there leave page 0. Pages are
// noted from the frame in which the delay after entry runs out.
TEST_F(PuzzleSelectTest, PagesTurnWithinTheirRange) {
  struct Case {
    float start_page;
    bool key;  // else the arrow
    bool forward;
    std::vector<float> pages;  // 0, 1, 10, 11, 20 and 21 frames after the delay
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
    const auto note = [&] {
      pages.push_back(select_fields.select_page);
      labels.push_back(label());
    };
    Plan plan;
    plan.when([] { return game.key_delay == 0; }, note).each_frame(25, note).leave();
    run_plan(game_output.puzzle_select, plan);
    hold_buttons(0);
    lift_touch();
    ASSERT_EQ(pages.size(), 26u);
    const std::vector<float> seen = {pages[0], pages[1], pages[10], pages[11], pages[20], pages[21]};
    EXPECT_EQ(seen, c.pages) << c.start_page << (c.key ? " key" : " arrow");
    if (c.forward) {
      EXPECT_EQ(labels[0], "961 - 972");
      EXPECT_EQ(labels[21], "985 - 996");
    } else {
      EXPECT_EQ(labels[21], "001 - 012");
    }
  }
}

// The cursor stops at the edges of the 4 x 3 grid and its slot follows it.
TEST_F(PuzzleSelectTest, CursorStaysOnTheGrid) {
  select_fields.select_page = 2;
  std::vector<float> slots;
  std::vector<float> numbers;
  const auto note = [&] {
    slots.push_back(select_fields.select_slot);
    numbers.push_back(game.puzzle_number);
  };
  Plan plan;
  // Each way until the cursor reaches the edge's slot, then held on there.
  for (const auto& [buttons, edge_slot] : {std::pair{pad::right, 4.0f}, std::pair{pad::down, 12.0f},
                                          std::pair{pad::left, 9.0f}, std::pair{pad::up, 1.0f}}) {
    plan.act([buttons] { hold_buttons(buttons); })
        .then([&, edge_slot] {
          note();
          return select_fields.select_slot == edge_slot;
        })
        .each_frame(30, note)
        .act([&, edge_slot] { EXPECT_EQ(slots.back(), edge_slot); });
  }
  plan.leave();
  run_plan(game_output.puzzle_select, plan);
  for (float n : numbers) {
    EXPECT_GE(n, 25);
    EXPECT_LE(n, 36);
  }
  EXPECT_EQ(select_fields.select_cursor_x, 15);
  EXPECT_EQ(select_fields.select_cursor_y, 32);
}

// A touch held from entry and lifted on a thumbnail plays it (slot 5 of page
// 2 is puzzle 29); lifted elsewhere it plays nothing.
TEST_F(PuzzleSelectTest, TapLiftedOnAThumbnailPlaysIt) {
  struct Case {
    int32_t lift_x, lift_y;
    bool plays;
  };
  for (const Case c : {Case{40, 110, true}, Case{160, 200, false}}) {
    select_fields.select_page = 2;
    game_requests().clear();
    touch_at(40, 110);
    Plan plan;
    plan.wait_until([] { return game.key_delay == 0 && select_fields.select_hover == 5; })
        .act([&] { touch_at(c.lift_x, c.lift_y); })
        .wait_frames(3)
        .act([] { lift_touch(); })
        .wait_frames(1);
    if (c.plays) {
      plan.act([] { ADD_FAILURE() << "a frame drawn after the one that took the tap"; });
    } else {
      plan.wait_frames(10).leave();
    }
    run_plan(game_output.puzzle_select, plan);
    lift_touch();
    EXPECT_EQ(select_fields.select_cursor_x, 15);  // holding the touch moved the cursor there
    EXPECT_EQ(select_fields.select_cursor_y, 87);
    EXPECT_EQ(game_requests().back() == "screen play_loop", c.plays);
    if (c.plays) {
      EXPECT_EQ(game.puzzle_number, 29);
    }
  }
}

// A page with a short puzzle file and missing ones renders and can be
// played: the short file is damaged and shows empty, as the missing ones do.
// The short file says so once, though the page is rendered twice (turned
// away and back) and the puzzle played.
TEST_F(PuzzleSelectTest, ShortAndMissingPuzzleFilesRender) {
  {
    std::ofstream short_file("media/data/13.dat", std::ios::binary | std::ios::trunc);
    short_file << std::string(20, '\0') << '\x05' << '\x09';
  }
  std::remove("media/data/24.dat");
  select_fields.select_page = 1;
  testing::internal::CaptureStdout();
  Plan plan;
  plan.press(pad::right_shift)
      .wait_until([] { return select_fields.select_page == 2; })
      .press(pad::left_shift)
      .wait_until([] { return select_fields.select_page == 1 && select_fields.page_rendered == 1; })
      .act([] { hold_buttons(pad::action); })
      .wait_until([] { return false; });
  EXPECT_NE(run_plan(game_output.puzzle_select, plan, 200), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "damaged file: media/data/13.dat (22 of 192 bytes)\n");
  EXPECT_EQ(game.puzzle_number, 13);
}

// A digest of the whole generator state: results, memory and counters.
uint32_t generator_digest() {
  const auto* bytes = reinterpret_cast<const unsigned char*>(&isaac_context);
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < sizeof isaac_context; ++i) h = (h ^ bytes[i]) * 16777619u;
  return h;
}

// A page turn draws the pixels and the random numbers it always drew: page 7
// (puzzles 85..96) and then page 8 (no files), from a generator that starts
// as a fresh process's, against frames and generator digests kept from the
// plain drawing of every cell.
TEST_F(PuzzleSelectTest, PageTurnDrawsTheSamePixelsAndRandomNumbers) {
  isaac_context = IsaacContext{};
  seed_random(20090602);
  select_fields.select_page = 7;
  std::vector<std::string> goldens;
  std::vector<uint32_t> digests;
  const auto check = [&](const char* golden) {
    goldens.push_back(check_golden(golden));
    digests.push_back(generator_digest());
  };
  Plan plan;
  plan.act([&] { check("select_page8"); })
      .press(pad::right_shift)
      .wait_until([] { return select_fields.select_page == 8; })
      .act([&] { check("select_page9"); })
      .leave();
  run_plan(game_output.puzzle_select, plan);
  EXPECT_EQ(goldens, (std::vector<std::string>{"", ""}));
  EXPECT_EQ(digests, (std::vector<uint32_t>{1272595563u, 2260401663u}));
}

}  // namespace
