// Notices: every notice, in both languages, stays inside its box on the
// screen; notices take their turn, each shown for notice_frames frames, and
// one posted again while it waits is told once.
#include "game/game_notice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "game/game_state.h"
#include "runtime/media/draw_commands.h"
#include "tests/game/screen_driver.h"

namespace {

class GameNoticeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_up_game_media();
    clear_notices();
  }
  void TearDown() override {
    clear_notices();
    game.language = 0;
  }
};

// Drawn over one colour, at the top or at the bottom: nothing outside the
// box, and the text's ink inside its border, off it by a pixel at least.
void check_inside_its_box(float notice, bool top) {
  constexpr int32_t green = 0x00FF00;
  clear_notices();
  post_notice(notice, 996);  // the longest puzzle number
  draw_rect(0, 0, 320, 240, green);
  const int32_t background = get_screen_pixel(0, 0);  // as the canvas keeps it
  if (top) place_notice_at_top();
  draw_notice();
  const std::string text = shown_notice().c_str();
  SCOPED_TRACE(text + (top ? ", at the top" : ", at the bottom"));
  ASSERT_FALSE(text.empty());
  const NoticeBox box = notice_box(shown_notice(), top);
  EXPECT_TRUE(box.x >= 0 && box.y >= 0 && box.x + box.w <= 320 && box.y + box.h <= 240) << "off the screen";
  const int32_t border = get_screen_pixel(whole(box.x), whole(box.y));
  const int32_t page = get_screen_pixel(whole(box.x) + 1, whole(box.y) + 1);
  int ink_outside = 0, drawn_outside = 0;
  for (int32_t y = 0; y < 240; ++y) {
    for (int32_t x = 0; x < 320; ++x) {
      const int32_t p = get_screen_pixel(x, y);
      const bool in_box = x >= box.x && x < box.x + box.w && y >= box.y && y < box.y + box.h;
      const bool inside_border = x >= box.x + 2 && x < box.x + box.w - 2 && y >= box.y + 2 && y < box.y + box.h - 2;
      if (!in_box && p != background) ++drawn_outside;
      if (p != background && p != border && p != page && !inside_border) ++ink_outside;
    }
  }
  EXPECT_EQ(drawn_outside, 0);
  EXPECT_EQ(ink_outside, 0);
  if (drawn_outside + ink_outside > 0 || std::getenv("VESK_KEEP_NOTICES")) {
    save_canvas(play_folder() + "/notice_" + std::to_string(whole(notice)) + "_" + std::to_string(whole(game.language)) +
                (top ? "_top" : "") + ".png");
  }
}

TEST_F(GameNoticeTest, EveryNoticeStaysInsideItsBoxOnTheScreen) {
  for (const float language : {0.0f, 1.0f}) {
    game.language = language;
    for (const float notice : {notice_profile_damaged, notice_puzzle_damaged, notice_profile_not_saved,
                               notice_puzzle_saved, notice_no_previous_puzzle, notice_no_next_puzzle}) {
      check_inside_its_box(notice, false);
      check_inside_its_box(notice, true);
    }
  }
}

TEST_F(GameNoticeTest, NoticesTakeTheirTurnAndARepeatIsToldOnce) {
  post_notice(notice_puzzle_damaged, 7);
  post_notice(notice_profile_not_saved);
  post_notice(notice_puzzle_damaged, 7);  // still waiting: told once
  post_notice(notice_puzzle_damaged, 8);  // another puzzle: told too
  std::vector<std::string> shown;
  for (int f = 0; f < 3 * notice_frames + 2; ++f) {
    draw_notice();
    if (shown.empty() || shown.back() != shown_notice().c_str()) shown.push_back(shown_notice().c_str());
    if (f == notice_frames - 1) {
      EXPECT_EQ(shown.back(), "Puzzle file damaged: &7") << "shown for " << notice_frames << " frames";
    }
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"Puzzle file damaged: &7", "Could not save the profile!",
                                             "Puzzle file damaged: &8", ""}));
}

}  // namespace
