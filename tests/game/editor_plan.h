// A player's plan for the editor's screen tests: steps taken in order, one
// per frame, each asked again in later frames until it answers true. A step
// that gives input in frame f acts from frame f + 1 on (screen_driver.h).
// Boards use the pictures of game_fixture.h.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "game/game_state.h"
#include "game/play_screen.h"
#include "tests/game/game_fixture.h"
#include "tests/game/screen_driver.h"

class Plan {
 public:
  Plan& then(std::function<bool()> step) {
    steps_.push_back(std::move(step));
    return *this;
  }
  Plan& wait_until(std::function<bool()> condition) { return then(std::move(condition)); }
  Plan& act(std::function<void()> action) {
    return then([action = std::move(action)] {
      action();
      return true;
    });
  }
  Plan& wait_frames(int n) {
    for (int i = 0; i < n; ++i) act([] {});
    return *this;
  }
  // A touch once key_delay is 0, lifted in the next frame.
  Plan& tap(int32_t x, int32_t y) {
    then([x, y] {
      if (game.key_delay != 0) return false;
      touch_at(x, y);
      return true;
    });
    return act([] { lift_touch(); });
  }
  // Buttons held for one frame once key_delay is 0.
  Plan& press(uint32_t buttons) {
    then([buttons] {
      if (game.key_delay != 0) return false;
      hold_buttons(buttons);
      return true;
    });
    return act([] { hold_buttons(0); });
  }
  // On the play screen: a touch on the slider at (col, row) once the delay
  // is about over, dragged one cell's width the way it is to go, lifted when
  // the direction is accepted.
  Plan& slide_by_drag(int32_t col, int32_t row, float dir) {
    static constexpr int32_t dx[5] = {0, 20, 0, -20, 0};
    static constexpr int32_t dy[5] = {0, 0, 20, 0, -20};
    const int32_t x = 20 * col + 10, y = 20 * row + 10, d = whole(dir);
    then([x, y] {
      if (game.key_delay > 1) return false;
      touch_at(x, y);
      return true;
    });
    wait_until([] { return play.slide.slider_selected == 1; });
    act([x, y, d] { touch_at(x + dx[d], y + dy[d]); });
    wait_until([dir] { return play.slide.accepted_dir == dir; });
    return act([] { lift_touch(); });
  }
  Plan& leave() {
    return then([]() -> bool { throw LeaveScreens{}; });
  }

  // The frame's step; true once every step is taken.
  bool frame() {
    if (next_ < steps_.size() && steps_[next_]()) ++next_;
    return next_ == steps_.size();
  }
  size_t steps_taken() const { return next_; }

 private:
  std::vector<std::function<bool()>> steps_;
  size_t next_ = 0;
};

// Runs the screen with the plan; answers run_screen's frame count. A plan
// still waiting when the frames run out is a failure.
inline int run_plan(const std::function<void()>& screen, Plan& plan, int limit = 3000) {
  const int shown = run_screen(
      screen, [&](int) { plan.frame(); }, limit);
  EXPECT_NE(shown, -1) << "the plan stopped at step " << plan.steps_taken();
  return shown;
}

// The 16 x 12 cells of the board as a picture (cells outside 0..9 as '?').
inline BoardPicture board_picture() {
  static constexpr char cells[] = ".ybgpYBGP#";
  BoardPicture rows;
  for (int row = 0; row < 12; ++row) {
    for (int col = 0; col < 16; ++col) {
      const int kind = whole(at(game.board, static_cast<float>(col), static_cast<float>(row)));
      rows[row] += kind >= 0 && kind <= 9 ? cells[kind] : '?';
    }
  }
  return rows;
}

// An empty picture with the rows given by number.
inline BoardPicture picture_with(std::initializer_list<std::pair<int, const char*>> rows) {
  BoardPicture picture;
  picture.fill("................");
  for (const auto& [row, cells] : rows) picture[row] = cells;
  return picture;
}

// Writes the picture's cells into the board, as painting would.
inline void paint_board(const BoardPicture& rows) {
  for (int row = 0; row < 12; ++row) {
    for (int col = 0; col < 16; ++col) {
      at(game.board, static_cast<float>(col), static_cast<float>(row)) = cell_of_char(rows[row][col]);
    }
  }
}

// Touch points: the middle of tool-bar slot s, and of board cell (col, row).
inline int32_t slot_x(int32_t s) { return 20 * s + 10; }
inline int32_t cell_x(int32_t col) { return 20 * col + 10; }
inline int32_t cell_y(int32_t row) { return 20 * row + 10; }
// The dialog's touch areas.
inline constexpr int32_t ok_x = 145, ok_y = 160;
inline constexpr int32_t cancel_x = 220, cancel_y = 160;
inline constexpr int32_t menu_x = 180, menu_load_y = 105, menu_save_y = 130;
