// A player's plan for the screen tests: steps taken in order, one per
// frame, each asked again in later frames until it answers true, so that a
// plan acts on what the screen shows or on the game state (wait until the
// dialog is open, then press) rather than on frame numbers. A step that
// gives input in frame f acts from frame f + 1 on (screen_driver.h).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "game/game_state.h"
#include "game/play_screen.h"
#include "tests/game/screen_driver.h"

class Plan {
 public:
  Plan& then(std::function<bool()> step) {
    steps_.push_back(std::move(step));
    return *this;
  }
  Plan& wait_until(std::function<bool()> condition) { return then(std::move(condition)); }
  // The action in the first frame in which the condition holds.
  Plan& when(std::function<bool()> condition, std::function<void()> action) {
    return then([condition = std::move(condition), action = std::move(action)] {
      if (!condition()) return false;
      action();
      return true;
    });
  }
  Plan& act(std::function<void()> action) {
    return then([action = std::move(action)] {
      action();
      return true;
    });
  }
  Plan& wait_frames(int n) { return each_frame(n, [] {}); }
  // The action in each of the next n frames.
  Plan& each_frame(int n, const std::function<void()>& action) {
    for (int i = 0; i < n; ++i) act(action);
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
  // Buttons held from the frame after key_delay is 0 until the condition
  // holds; then, in that frame, let go and the action run.
  Plan& press_until(uint32_t buttons, std::function<bool()> condition, std::function<void()> action) {
    then([buttons] {
      if (game.key_delay != 0) return false;
      hold_buttons(buttons);
      return true;
    });
    return when(std::move(condition), [action = std::move(action)] {
      hold_buttons(0);
      action();
    });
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
  // Stops the screens; a plan that ends so must get there.
  Plan& leave() {
    ends_by_leaving_ = true;
    return then([this]() -> bool {
      left_ = true;
      throw LeaveScreens{};
    });
  }

  // The frame's step; true once every step is taken.
  bool frame() {
    if (next_ < steps_.size() && steps_[next_]()) ++next_;
    return next_ == steps_.size();
  }
  size_t steps_taken() const { return next_; }
  bool ends_by_leaving() const { return ends_by_leaving_; }
  bool left() const { return left_; }
  // The notices told meanwhile, in order; the plan waits while one is told
  // and answers it (answer_notice).
  std::vector<std::string>& told() { return told_; }

 private:
  std::vector<std::function<bool()>> steps_;
  size_t next_ = 0;
  bool ends_by_leaving_ = false;
  bool left_ = false;
  std::vector<std::string> told_;
};

// Runs the screen with the plan; answers run_screen's frame count. A plan
// still waiting when the frames run out is a failure, and so is a screen
// that returns before a plan ending in leave() got there.
inline int run_plan(const std::function<void()>& screen, Plan& plan, int limit = 3000) {
  const int shown = run_screen(
      screen,
      [&](int f) {
        if (!answer_notice(f, plan.told())) plan.frame();
      },
      limit);
  EXPECT_NE(shown, -1) << "the plan stopped at step " << plan.steps_taken();
  if (plan.ends_by_leaving()) {
    EXPECT_TRUE(plan.left()) << "the screen returned at step " << plan.steps_taken();
  }
  return shown;
}
