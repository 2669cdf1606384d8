// How to play driven headless: the demonstration's sliders and cursor at
// chosen clock values, its restart after 600, the German page against a
// golden frame, and the way out (an action key or a lifted touch, never
// within the first 15 frames).
#include "game/how_to_play.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game_output.h"
#include "game/game_state.h"
#include "game/main_menu.h"
#include "game/options_menu.h"
#include "tests/game/editor_plan.h"

namespace {

class HowToPlayTest : public testing::Test {
 protected:
  void SetUp() override {
    set_up_game_media();
    game.language = 0;
    menu = MenuFields{};
    hold_buttons(0);
    lift_touch();
  }
  void TearDown() override {
    hold_buttons(0);
    lift_touch();
  }
};

// The sliders' offsets after the frame with the given clock: each slide
// steps every second frame once its start has passed, up to its end; after
// 600 the demonstration starts again from 0 with every slider home.
TEST_F(HowToPlayTest, SlidersFollowTheClock) {
  struct Expected {
    float clock;
    float pink_x, green_y, green_x, yellow_x;
  };
  const Expected table[] = {
      {96, 0, 0, 0, 0},       {97, 20, 0, 0, 0},       {110, 140, 0, 0, 0},      {111, 160, 0, 0, 0},
      {140, 160, 0, 0, 0},    {216, 160, 0, 0, 0},     {217, 160, 20, 0, 0},     {297, 160, 20, 20, 0},
      {327, 160, 20, 160, 0}, {377, 160, 20, 160, 20}, {393, 160, 20, 160, 180}, {600, 160, 20, 160, 180},
  };
  std::vector<HowToPlayFields> frames;
  std::string golden = "not taken";
  run_screen(game_output.how_to_play, [&](int f) {
    frames.push_back(how_to_play);
    if (how_to_play.clock == 279) {
      game.language = 1;  // the next frame in German
    } else if (how_to_play.clock == 280) {
      golden = check_golden("how_to_play_de");
      game.language = 0;
    }
    if (f == 651) throw LeaveScreens{};
  });
  ASSERT_EQ(frames.size(), 652u);
  for (const Expected& e : table) {
    const HowToPlayFields& h = frames[static_cast<size_t>(e.clock + 49)];  // the first frame ends on -49
    ASSERT_EQ(h.clock, e.clock);
    EXPECT_EQ(h.pink_x, e.pink_x) << e.clock;
    EXPECT_EQ(h.green_y, e.green_y) << e.clock;
    EXPECT_EQ(h.green_x, e.green_x) << e.clock;
    EXPECT_EQ(h.yellow_x, e.yellow_x) << e.clock;
  }
  // The frame that passes 600 starts again from 0, and the next cycle steps
  // at the same clock values (from 0, not -50).
  const HowToPlayFields& restart = frames[600 + 50];
  EXPECT_EQ(restart.clock, 0);
  EXPECT_EQ(restart.pink_x + restart.green_y + restart.green_x + restart.yellow_x, 0);
  EXPECT_EQ(frames[651].clock, 1);
  EXPECT_EQ(golden, "");
}

TEST_F(HowToPlayTest, CursorWalksToEachSliderAndShowsItsPush) {
  struct Expected {
    float clock;
    DemoCursor cursor;
  };
  const Expected table[] = {
      {-50, {101, 12, 72}}, {19, {101, 12, 72}},  {20, {101, 32, 72}},  {59, {101, 52, 72}},  {60, {102, 52, 72}},
      {99, {102, 52, 72}},  {100, {101, 52, 72}}, {180, {103, 32, 52}}, {219, {103, 32, 52}}, {260, {102, 32, 72}},
      {339, {101, 32, 92}}, {379, {102, 32, 92}}, {380, {101, 32, 92}}, {600, {101, 32, 92}},
  };
  for (const Expected& e : table) {
    const DemoCursor c = demo_cursor(e.clock);
    EXPECT_EQ(c.sprite, e.cursor.sprite) << e.clock;
    EXPECT_EQ(c.x, e.cursor.x) << e.clock;
    EXPECT_EQ(c.y, e.cursor.y) << e.clock;
  }
}

// The delay after entry counts down twice per frame, so nothing leaves
// before frame 15: a held action key leaves in frame 15; a touch that begins
// and ends within the delay is never latched; one still held when the delay
// ends is latched then and leaves when lifted, wherever it is.
TEST_F(HowToPlayTest, LeavesOnlyAfterTheDelay) {
  struct Case {
    const char* what;
    std::function<void(int)> script;
    int shown;  // -1: still running after 60 frames
  };
  const Case cases[] = {
      {"action key held", [](int) { hold_buttons(pad::action); }, 16},
      {"tap within the delay",
       [](int f) {
         if (f == 2) touch_at(100, 100);
         if (f == 8) lift_touch();
       },
       -1},
      {"touch held over the delay",
       [](int f) {
         if (f == 5) touch_at(20, 200);
         if (f == 20) lift_touch();
       },
       22},
  };
  for (const Case& c : cases) {
    menu = MenuFields{};
    hold_buttons(0);
    lift_touch();
    EXPECT_EQ(run_screen(game_output.how_to_play, c.script, 60), c.shown) << c.what;
    if (c.shown > 0) {
      EXPECT_EQ(game.key_delay, 30) << c.what;
      EXPECT_EQ(game.leave_screen, 0) << c.what;
    }
  }
}

// The options run it from their How To Play row and go on with that row
// once it is left, without taking the same press again.
TEST_F(HowToPlayTest, TheOptionsRunItAndGoOn) {
  stub_screens({"title_logo"});
  game_requests().clear();
  float row_after = -1;
  Plan plan;
  for (int row = 0; row < 5; ++row) plan.press(pad::down);
  plan.press(pad::action)
      .press(pad::action)  // once the delay in how to play is over
      .wait_until([] { return game.key_delay > 20; })
      .wait_frames(40)
      .act([&] { row_after = menu.menu_row; })
      .leave();
  run_plan(game_output.options_menu, plan);
  stub_screens({});
  EXPECT_EQ(row_after, 5);
  EXPECT_EQ(game_requests(), (std::vector<std::string>{"screen options_menu", "screen how_to_play"}));
}

}  // namespace
