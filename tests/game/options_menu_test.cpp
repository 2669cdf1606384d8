// The options driven headless: activating rows by touch and by keys, the
// cursor speed on the keys and on "-" and "+", the Clear Records dialog and
// the profile written on Exit. The title that Exit starts is stubbed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/dialog_overlay.h"
#include "game/game_output.h"
#include "game/game_state.h"
#include "game/main_menu.h"
#include "game/options_menu.h"
#include "tests/game/screen_driver.h"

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
  const int32_t taps[] = {0, 0, 1, 1, 2, 2, 7};  // every activation, then Exit
  touch_at(10, row_y(taps[0]));
  const int shown = run_screen(game_output.options_menu, [&](int frame) {
    if (frame % 2 == 0) {
      lift_touch();
      return;
    }
    seen.push_back({game.language, game.background_scroll, game.control_type, at(game.menu_texts, 16).c_str(),
                     at(game.menu_texts, 46).c_str(), at(game.menu_texts, 17).c_str(),
                     at(game.menu_texts, 47).c_str()});
    if (static_cast<size_t>(frame / 2 + 1) < std::size(taps)) touch_at(10, row_y(taps[frame / 2 + 1]));
  });
  EXPECT_EQ(shown, 14);
  ASSERT_EQ(seen.size(), 7u);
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

// The speed changes once per 10 frames on the Cursor Speed row, within
// 1..10; right and left on another row change nothing but start the delay.
TEST_F(OptionsMenuTest, CursorSpeedOnTheKeys) {
  std::vector<float> speeds;
  std::vector<float> delays;
  hold_buttons(pad::right);
  run_screen(game_output.options_menu, [&](int frame) {
    speeds.push_back(game.cursor_speed);
    delays.push_back(game.key_delay);
    if (frame == 40) hold_buttons(pad::down);
    if (menu.menu_row == 3 && frame < 200) hold_buttons(pad::right);
    if (frame == 200) hold_buttons(pad::left);
    if (frame == 400) throw LeaveScreens{};
  });
  EXPECT_EQ(speeds[40], 3);
  EXPECT_EQ(delays[20], 9);  // right on the Language row started the delay
  float last = 3;
  int last_change = 0;
  for (int frame = 0; frame < 400; ++frame) {
    if (speeds[frame] == last) continue;
    EXPECT_GE(frame - last_change, 10) << frame;
    last_change = frame;
    last = speeds[frame];
  }
  EXPECT_EQ(speeds[199], 10);
  EXPECT_EQ(speeds[399], 1);
}

// Holding "+" raises the speed once per 10 frames from the end of the
// entry delay, and highlights the Cursor Speed row; "-" lowers it.
TEST_F(OptionsMenuTest, SpeedButtonsRepeatWhileHeld) {
  std::vector<float> speeds;
  touch_at(284, 125);
  run_screen(game_output.options_menu, [&](int frame) {
    speeds.push_back(game.cursor_speed);
    if (frame == 10) {
      EXPECT_EQ(menu.menu_row, 3);
    }
    if (frame == 45) touch_at(194, 125);
    if (frame == 75) throw LeaveScreens{};
  });
  EXPECT_EQ(speeds[19], 3);
  EXPECT_EQ(speeds[20], 4);
  EXPECT_EQ(speeds[30], 5);
  EXPECT_EQ(speeds[40], 6);
  EXPECT_EQ(speeds[50], 5);
  EXPECT_EQ(speeds[70], 3);
}

// Clear Records opens its dialog; the pad still moves the highlight under
// it; confirming "OK" clears the records and writes the profile.
TEST_F(OptionsMenuTest, ClearRecordsThroughItsDialog) {
  for (float i = 0; i < 1000; ++i) at(game.records, i) = i;
  std::vector<float> rows;
  float dialog_seen = 0;
  run_screen(game_output.options_menu, [&](int frame) {
    rows.push_back(menu.menu_row);
    if (game.dialog_code > 0) dialog_seen = game.dialog_code;
    if (frame < 60) hold_buttons(menu.menu_row < 4 ? pad::down : pad::action);
    if (frame == 60) hold_buttons(pad::down);
    if (frame == 90) hold_buttons(pad::left);  // "OK"
    if (frame == 92) hold_buttons(pad::action);
    if (frame == 120) throw LeaveScreens{};
  });
  EXPECT_EQ(dialog_seen, dialog_clear_records);
  EXPECT_EQ(game.dialog_code, 0);
  EXPECT_GT(rows[89], 4);  // moved on while the dialog was open
  for (float i = 0; i < 100; ++i) EXPECT_EQ(at(game.records, i), 0);
  const std::vector<uint8_t> profile = read_play_file("media/data/profile.cfg");
  ASSERT_EQ(profile.size(), 204u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(profile[i], 0) << i;
}

}  // namespace
