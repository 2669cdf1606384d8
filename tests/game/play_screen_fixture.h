// The play screen run headless on a puzzle of the test's own, with the title
// (where leaving leads) stubbed. Frame f's script runs after frame f was
// drawn; input given there counts from frame f + 1. The screen's entry sets
// key_delay to 30, so keys and touches act from frame 30 on.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "game/dialog_overlay.h"
#include "game/game_output.h"
#include "game/game_state.h"
#include "game/play_screen.h"
#include "tests/game/game_fixture.h"
#include "tests/game/screen_driver.h"

class PlayScreenTest : public testing::Test {
 protected:
  void SetUp() override {
    start_game_runtime();
    set_up_game_media();
    fresh_game_state();
    play = PlayFields{};
    dialog = DialogFields{};
    stub_screens({"title_logo"});
    game_requests().clear();
    hold_buttons(0);
    lift_touch();
  }
  void TearDown() override { stub_screens({}); }

  static void write_puzzle(float number, const BoardPicture& rows) {
    std::ofstream("media/data/" + std::to_string(static_cast<int>(number)) + ".dat", std::ios::binary)
        << puzzle_bytes(rows);
  }
  // Plays `number` with the script; the answer is run_screen's.
  static int play_puzzle(float number, const std::function<void(int)>& script, int limit = 400) {
    game.puzzle_number = number;
    return run_screen([] { game_output.play_loop(); }, script, limit);
  }
  static const SliderRecord& slider(int i) { return at(game.slider_list, static_cast<float>(i)); }
  static bool requested(const std::string& request) {
    for (const std::string& r : game_requests()) {
      if (r == request) return true;
    }
    return false;
  }
};
