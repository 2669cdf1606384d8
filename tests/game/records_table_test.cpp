// The records table: puzzles 1..96 sorted by their records in every frame,
// left on scan code 1 (buttons 7 and 8 held together) after that frame.
#include "game/records_table.h"

#include <gtest/gtest.h>

#include "game/game_state.h"
#include "tests/game/screen_driver.h"

namespace {

constexpr uint32_t buttons_7_and_8 = (1u << 17) | (1u << 16);

class RecordsTableTest : public testing::Test {
 protected:
  void SetUp() override {
    set_up_game_media();
    for (float i = 0; i < 1000; ++i) at(game.records, i) = at(game.record_copy, i) = 0;
    game.leave_screen = 0;
    hold_buttons(0);
  }
  void TearDown() override {
    hold_buttons(0);
    game.leave_screen = 0;
  }
};

// 5 moves for puzzle 2 and 3 for puzzle 7 sort to ranks 95 and 96; records
// above 96 are never listed. A record set while the table is shown appears
// in the next frame.
TEST_F(RecordsTableTest, SortsPuzzlesOneTo96) {
  at(game.records, 2) = 5;
  at(game.records, 7) = 3;
  at(game.records, 97) = 1;
  at(game.records, 500) = 2;
  std::vector<float> first;
  std::vector<float> second;
  const int shown = run_screen(show_records_table, [&](int f) {
    if (f < 2) {
      std::vector<float>& seen = f == 0 ? first : second;
      for (float rank = 1; rank <= 96; ++rank) seen.push_back(at(game.record_copy, rank));
    }
    if (f == 0) at(game.records, 50) = 4;
    if (f == 1) hold_buttons(buttons_7_and_8);
  });
  EXPECT_EQ(shown, 3);  // the frame that sees the buttons is still drawn
  EXPECT_EQ(game.leave_screen, 1);
  std::vector<float> expected(96, 0);
  expected[94] = 3;
  expected[95] = 5;
  EXPECT_EQ(first, expected);
  expected = std::vector<float>(96, 0);
  expected[93] = 3;
  expected[94] = 4;
  expected[95] = 5;
  EXPECT_EQ(second, expected);
}

// Left on entry with leave_screen already set: the table is not shown.
TEST_F(RecordsTableTest, KeepsLeaveScreenAsItFindsIt) {
  game.leave_screen = 1;
  EXPECT_EQ(run_screen(show_records_table, [](int) {}), 0);
  EXPECT_EQ(game.leave_screen, 1);
}

}  // namespace
