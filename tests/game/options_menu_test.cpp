// The options driven headless: activating rows by touch and by keys, the
// cursor speed on the keys and on "-" and "+", the Clear Records dialog and
// the profile written on Exit. The title that Exit starts is stubbed.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/dialog_overlay.h"
#include "game/game_output.h"
#include "game/game_state.h"
#include "game/main_menu.h"
#include "game/options_menu.h"
#include "tests/game/screen_plan.h"

namespace {

using Requests = std::vector<std::string>;

// The y of a touch on row r of the options (the band ignores x).
int32_t row_y(int32_t r) { return 60 + 22 * r; }

class OptionsMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_up_game_media();
    stub_screens({"title_logo"});
    game.language = game.background_scroll = game.control_type = game.dialog_code = 0;
    game.cursor_speed = 3;
    menu = MenuFields{};
    dialog = DialogFields{};
    hold_buttons(0);
    lift_touch();
    game_requests().clear();
  }
};

// A tap activates its row when it is lifted, even within the delay after
// entry; twice brings each option back, and the value texts follow.
TEST_F(OptionsMenuTest, TapsStepTheOptionsAndTheirTexts) {
  struct Seen {
    float language, background_scroll, control_type;
    std::string scroll_text, scroll_text_de, control_text, control_text_de;
  };
  std::vector<Seen> seen;
  const auto note = [&] {
    seen.push_back({game.language, game.background_scroll, game.control_type, at(game.menu_texts, 16).c_str(),
                    at(game.menu_texts, 46).c_str(), at(game.menu_texts, 17).c_str(),
                    at(game.menu_texts, 47).c_str()});
  };
  Plan plan;
  for (const int32_t row : {0, 0, 1, 1, 2, 2}) {
    plan.act([row] { touch_at(10, row_y(row)); }).act([] { lift_touch(); }).act(note);
  }
  plan.act([] { touch_at(10, row_y(7)); }).act([] { lift_touch(); }).wait_frames(1);  // Exit
  plan.act([] { ADD_FAILURE() << "a frame drawn after the one that took Exit"; });
  run_plan(game_output.options_menu, plan);
  ASSERT_EQ(seen.size(), 6u);
  const float expected[6][3] = {{1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {0, 0, 0}, {0, 0, 1}, {0, 0, 0}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(seen[i].language, expected[i][0]) << i;
    EXPECT_EQ(seen[i].background_scroll, expected[i][1]) << i;
    EXPECT_EQ(seen[i].control_type, expected[i][2]) << i;
  }
  EXPECT_EQ(seen[2].scroll_text, "Off");
  EXPECT_EQ(seen[2].scroll_text_de, "Aus");
  EXPECT_EQ(seen[3].scroll_text, "On");
  EXPECT_EQ(seen[4].control_text, "Direct");
  EXPECT_EQ(seen[4].control_text_de, "Direkt");
  EXPECT_EQ(seen[5].control_text, "Default");
  EXPECT_EQ(seen[5].control_text_de, "Standard");
  // Exit writes the profile even though nothing changed, then starts the title.
  EXPECT_EQ(game_requests(), (Requests{"screen options_menu", "screen title_logo"}));
  const std::vector<uint8_t> profile = read_play_file("media/data/profile.cfg");
  ASSERT_EQ(profile.size(), 204u);
  EXPECT_EQ(profile[203], 3);
}

// Right on the Language row changes nothing but starts the delay. On the
// Cursor Speed row a held right raises the speed once per 10 frames up to
// 10, a held left lowers it to 1.
TEST_F(OptionsMenuTest, CursorSpeedOnTheKeys) {
  std::vector<float> speeds;
  const auto note_speed = [&] { speeds.push_back(game.cursor_speed); };
  Plan plan;
  plan.act([] { hold_buttons(pad::right); })
      .wait_until([] { return game.key_delay == 0; })
      .act([] {
        EXPECT_EQ(game.key_delay, 9);
        EXPECT_EQ(menu.menu_row, 0);
        hold_buttons(pad::down);
      })
      .when([] { return menu.menu_row == 3; }, [] { hold_buttons(pad::right); })
      .each_frame(90, note_speed)
      .act([] { hold_buttons(pad::left); })
      .each_frame(110, note_speed)
      .leave();
  run_plan(game_output.options_menu, plan);
  ASSERT_EQ(speeds.size(), 200u);
  EXPECT_EQ(speeds.front(), 3);
  float last = 3;
  int last_change = -10;
  for (int frame = 0; frame < 200; ++frame) {
    if (speeds[frame] == last) continue;
    EXPECT_GE(frame - last_change, 10) << frame;
    EXPECT_EQ(std::abs(speeds[frame] - last), 1) << frame;
    last_change = frame;
    last = speeds[frame];
  }
  EXPECT_EQ(speeds[89], 10);
  EXPECT_EQ(speeds[199], 1);
}

// Holding "+" raises the speed once per 10 frames from the end of the
// entry delay, and highlights the Cursor Speed row; "-" lowers it.
TEST_F(OptionsMenuTest, SpeedButtonsRepeatWhileHeld) {
  std::vector<float> speeds;
  const auto note_speed = [&] { speeds.push_back(game.cursor_speed); };
  touch_at(284, 125);
  Plan plan;
  plan.when([] { return game.key_delay == 0; },
            [&] {
              EXPECT_EQ(menu.menu_row, 3);
              note_speed();
            })
      .each_frame(25, note_speed)
      .act([] { touch_at(194, 125); })
      .each_frame(30, note_speed)
      .leave();
  run_plan(game_output.options_menu, plan);
  ASSERT_EQ(speeds.size(), 56u);
  // The delay ran out in frame 0; the next frame steps, then every tenth.
  EXPECT_EQ(speeds[0], 3);
  EXPECT_EQ(speeds[1], 4);
  EXPECT_EQ(speeds[10], 4);
  EXPECT_EQ(speeds[11], 5);
  EXPECT_EQ(speeds[21], 6);
  EXPECT_EQ(speeds[26], 6);
  EXPECT_EQ(speeds[31], 5);
  EXPECT_EQ(speeds[51], 3);
}

// Clear Records opens its dialog; the pad still moves the highlight under
// it; confirming "OK" clears the records and writes the profile.
TEST_F(OptionsMenuTest, ClearRecordsThroughItsDialog) {
  for (float i = 0; i < 1000; ++i) at(game.records, i) = i;
  Plan plan;
  plan.act([] { hold_buttons(pad::down); })
      .when([] { return menu.menu_row == 4; }, [] { hold_buttons(pad::action); })
      .when([] { return game.dialog_code == dialog_clear_records; }, [] { hold_buttons(pad::down); })
      .when([] { return menu.menu_row > 4; }, [] { hold_buttons(pad::left); })  // moved on under the dialog
      .when([] { return dialog.dialog_choice == 1; }, [] { hold_buttons(0); })  // "OK"
      .press_until(pad::action, [] { return game.dialog_code == 0; }, [] {})
      .leave();
  run_plan(game_output.options_menu, plan);
  for (float i = 0; i < 100; ++i) EXPECT_EQ(at(game.records, i), 0);
  const std::vector<uint8_t> profile = read_play_file("media/data/profile.cfg");
  ASSERT_EQ(profile.size(), 204u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(profile[i], 0) << i;
}

}  // namespace
