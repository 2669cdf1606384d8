// The first-start language choice driven headless: the pad switches the
// flag at once, an action key or a tap lifted on a flag confirms, and the
// choice is in the profile as soon as the screen returns.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "game/game_output.h"
#include "game/game_state.h"
#include "game/language_select.h"
#include "tests/game/screen_driver.h"

namespace {

class LanguageSelectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_up_game_media();
    game.language = 0;
    hold_buttons(0);
    lift_touch();
    std::remove("media/data/profile.cfg");
  }
};

TEST_F(LanguageSelectTest, PadSwitchesAtOnceAndActionConfirmsAfterTheDelay) {
  std::vector<float> languages;
  hold_buttons(pad::right);
  const int shown = run_screen(game_output.language_select, [&](int frame) {
    languages.push_back(game.language);
    if (frame == 5) hold_buttons(pad::left);
    if (frame == 6) hold_buttons(pad::right | pad::action);
  });
  EXPECT_EQ(shown, 21);  // the confirming frame is still shown
  EXPECT_EQ(languages[0], 1);
  EXPECT_EQ(languages[6], 0);
  EXPECT_EQ(languages[20], 1);
  EXPECT_EQ(game.language, 1);
  const std::vector<uint8_t> profile = read_play_file("media/data/profile.cfg");
  ASSERT_EQ(profile.size(), 204u);
  EXPECT_EQ(profile[200], 1);
}

// A held touch chooses the flag under it once the delay is over; lifting it
// on a flag confirms, lifting it elsewhere confirms nothing.
TEST_F(LanguageSelectTest, TapOnAFlagConfirms) {
  struct Case {
    int32_t x, y;  // where the touch is lifted
    int shown;
  };
  for (const Case c : {Case{240, 100, 31}, Case{160, 200, -1}}) {
    game.language = 0;
    touch_at(240, 100);  // the German flag
    std::vector<float> languages;
    const int shown = run_screen(
        game_output.language_select,
        [&](int frame) {
          languages.push_back(game.language);
          if (frame == 25) touch_at(c.x, c.y);
          if (frame == 29) lift_touch();
        },
        60);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(languages[19], 0);
    EXPECT_EQ(languages[20], 1);
  }
}

}  // namespace
