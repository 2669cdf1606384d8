// Every profile save of the game that does not hold says so in one console
// line of the game's and on screen: the first start, the language choice,
// leaving the options, clearing the records (a new record is the play
// screen's test). The card takes no profile here: the data folder takes no
// new file from the player.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "game/dialog_overlay.h"
#include "game/game_notice.h"
#include "game/game_output.h"
#include "game/game_state.h"
#include "game/main_menu.h"
#include "game/profile_file.h"
#include "tests/game/screen_plan.h"

namespace {

const std::string unsaved = "records and options not saved\n";

int count_of(const std::string& text, const std::string& line) {
  int n = 0;
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
  return n;
}

class ProfileSavesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_up_game_media();
    stub_screens({"title_logo", "how_to_play", "editor"});
    game.language = game.background_scroll = game.control_type = game.dialog_code = 0;
    game.cursor_speed = 3;
    game.leave_screen = 0;
    menu = MenuFields{};
    dialog = DialogFields{};
    hold_buttons(0);
    lift_touch();
    std::filesystem::remove_all("media/data/profile.cfg");
  }
  void TearDown() override {
    stub_screens({});
    hold_buttons(0);
    std::filesystem::remove_all("media/data/profile.cfg");
  }
};

TEST_F(ProfileSavesTest, ASaveThatDoesNotHoldSaysSoOnce) {
  struct Case {
    const char* what;
    std::function<std::vector<std::string>()> run;  // answers the notices told meanwhile
  };
  const auto options_exit = [] {
    Plan plan;
    plan.act([] { touch_at(10, 60 + 22 * 7); }).act([] { lift_touch(); }).wait_frames(1);
    run_plan(game_output.options_menu, plan);
    return plan.told();
  };
  const auto clear_records = [] {
    Plan plan;
    plan.act([] { hold_buttons(pad::down); })
        .when([] { return menu.menu_row == 4; }, [] { hold_buttons(0); })
        .press(pad::action)
        .wait_until([] { return game.dialog_code == dialog_clear_records; })
        .press(pad::left)  // "OK"
        .press_until(pad::action, [] { return game.dialog_code == 0; }, [] {})
        .leave();  // before the options are left, which saves again
    run_plan(game_output.options_menu, plan);
    return plan.told();
  };
  const auto choose_language = [] {
    Plan plan;
    plan.press(pad::action);
    run_plan(game_output.language_select, plan, 200);
    return plan.told();
  };
  const Case cases[] = {
      {"first start",
       [] {
         load_profile();
         return std::vector<std::string>{};
       }},
      {"language chosen", choose_language},
      {"options left", options_exit},
      {"records cleared", clear_records},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clear_notices();
    chmod("media/data", 0555);
    testing::internal::CaptureStdout();
    std::vector<std::string> told;
    as_player([&] {
      told = c.run();
      for (const std::string& later : told_notices()) told.push_back(later);
    });
    const std::string out = testing::internal::GetCapturedStdout();
    chmod("media/data", 0755);
    EXPECT_EQ(told, std::vector<std::string>{"Profile not saved! / Could not save the records / and options."})
        << "a failed profile save is told on screen";
    EXPECT_EQ(count_of(out, unsaved), 1) << out;
    EXPECT_EQ(count_of(out, "can't write to file: media/data/profile.cfg: "), 1) << out;
    EXPECT_FALSE(std::filesystem::exists("media/data/profile.cfg"));
  }
}

}  // namespace
