// The main menu driven headless: its delay after entry, the rows on the pad,
// a touch that follows and chooses, the pending choice of the play screen
// and the menu music. The screens it runs are stubbed: only their entry is
// recorded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game_output.h"
#include "game/game_state.h"
#include "game/main_menu.h"
#include "game/title_logo.h"
#include "runtime/core/isaac_random.h"
#include "runtime/media/music_commands.h"
#include "tests/game/screen_driver.h"

namespace {

using Requests = std::vector<std::string>;

class MainMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_up_game_media();
    stub_screens({"puzzle_select", "options_menu"});
    game.language = game.pending_menu_choice = game.music_track = 0;
    hold_buttons(0);
    lift_touch();
    game_requests().clear();
  }
};

TEST_F(MainMenuTest, PendingChoiceRunsTheSelectWithoutAFrame) {
  game.pending_menu_choice = 1;
  game.music_track = track_puzzle;
  EXPECT_EQ(run_screen(game_output.main_menu, [](int) {}), 0);
  EXPECT_EQ(game_requests(), (Requests{"screen main_menu", "screen puzzle_select"}));
  EXPECT_EQ(game.pending_menu_choice, 0);
  EXPECT_EQ(game.music_track, track_puzzle);
}

// An action key held from the start counts after 30 frames; the frame with
// the choice is not shown.
TEST_F(MainMenuTest, KeysActAfterThirtyFrames) {
  hold_buttons(pad::action);
  EXPECT_EQ(run_screen(game_output.main_menu, [](int) {}), 30);
  EXPECT_EQ(game_requests(),
            (Requests{"screen main_menu", "music media/fishland.ogg 1", "screen puzzle_select"}));
  EXPECT_EQ(game.music_track, track_menu);
  EXPECT_EQ(remembered_music_volume, 0.8f);
}

// Down moves one row every 10 frames and stops on the last row, still
// starting the delay; an action key there chooses "Exit", which returns.
TEST_F(MainMenuTest, RowsFollowThePadAndStopAtTheEnds) {
  std::vector<float> rows;
  hold_buttons(pad::down);
  const int shown = run_screen(game_output.main_menu, [&](int frame) {
    rows.push_back(menu.menu_row);
    if (frame == 60) hold_buttons(pad::up);
    if (frame == 80) hold_buttons(pad::down);
    if (frame == 100) hold_buttons(pad::action);
  });
  ASSERT_EQ(shown, 110);  // the choice comes with the delay of the last step over
  EXPECT_EQ(rows[29], 0);
  EXPECT_EQ(rows[30], 1);
  EXPECT_EQ(rows[39], 1);
  EXPECT_EQ(rows[40], 2);
  EXPECT_EQ(rows[60], 2);  // refused steps on the last row still start the delay
  EXPECT_EQ(rows[69], 2);
  EXPECT_EQ(rows[70], 1);
  EXPECT_EQ(rows[80], 0);
  EXPECT_EQ(rows[90], 1);
  EXPECT_EQ(rows[100], 2);
  EXPECT_EQ(game_requests(), (Requests{"screen main_menu", "music media/fishland.ogg 1"}));
}

// A held touch is taken once the delay is over; the highlight follows it and
// lifting it on a row chooses that row, lifting it elsewhere chooses nothing.
TEST_F(MainMenuTest, TouchHighlightsAndChoosesOnRelease) {
  touch_at(150, 206);  // "Options"
  std::vector<float> rows;
  int shown = run_screen(game_output.main_menu, [&](int frame) {
    rows.push_back(menu.menu_row);
    if (frame == 40) lift_touch();
  });
  EXPECT_EQ(shown, 41);
  EXPECT_EQ(rows[29], 0);
  EXPECT_EQ(rows[30], 1);
  EXPECT_EQ(game_requests().back(), "screen options_menu");

  game_requests().clear();
  touch_at(150, 228);  // "Exit", then away from every row
  shown = run_screen(game_output.main_menu, [&](int frame) {
    if (frame == 35) touch_at(300, 100);
    if (frame == 40) lift_touch();
    if (frame == 60) hold_buttons(pad::action);
  });
  EXPECT_EQ(shown, 61);  // chosen only by the key, on the row the touch left highlighted
  EXPECT_EQ(menu.menu_choice, 3);
  EXPECT_EQ(game_requests(), (Requests{"screen main_menu"}));
}

// The English menu over the settled logo: the picture the real program
// shows in a window (see xvfb_title_test.sh). The random numbers start from
// their first seeding, so the blocks' colours are the same in every run.
TEST_F(MainMenuTest, EnglishMenuOverTheSettledLogo) {
  isaac_context = IsaacContext{};
  isaac_seed(1);
  std::string difference = "not checked";
  run_screen(game_output.title_logo, [&](int frame) {
    if (frame == 110) {
      difference = check_golden("main_menu_en");
      throw LeaveScreens{};
    }
  });
  EXPECT_EQ(difference, "");
}

}  // namespace
