// Notices: every notice, in both languages, stays inside the dialog box;
// no notice that matters is dropped or told late; and on every screen the
// notice is answered before the screen under it takes a key.
#include "game/game_notice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/dialog_overlay.h"
#include "game/frame_routines.h"
#include "game/game_output.h"
#include "game/game_state.h"
#include "game/main_menu.h"
#include "game/puzzle_editor.h"
#include "runtime/media/draw_commands.h"
#include "tests/game/play_screen_fixture.h"
#include "tests/game/screen_driver.h"

namespace {

// The dialog box's place (dialog_overlay.h) and its border.
constexpr int32_t box_x = 39, box_y = 54, box_w = 244, box_h = 124, border = 3;

std::vector<int32_t> canvas_pixels() {
  std::vector<int32_t> pixels;
  for (int32_t y = 0; y < 240; ++y) {
    for (int32_t x = 0; x < 320; ++x) pixels.push_back(get_screen_pixel(x, y));
  }
  return pixels;
}

// The canvas as <name>.png in the folder VESK_KEEP_NOTICES names, if any.
void keep_picture(const std::string& name) {
  if (const char* folder = std::getenv("VESK_KEEP_NOTICES")) save_canvas(std::string(folder) + "/" + name + ".png");
}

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

// Told over one colour: against the empty message box, everything the
// notice draws lies inside the box's border. Each is kept as a picture to
// look at when VESK_KEEP_NOTICES names a folder (keep_picture).
TEST_F(GameNoticeTest, EveryNoticeStaysInsideTheDialogBox) {
  constexpr int32_t green = 0x00FF00;
  for (const float language : {0.0f, 1.0f}) {
    game.language = language;
    for (float notice = 0; notice < notice_count; ++notice) {
      clear_notices();
      post_notice(notice, 996);  // the longest puzzle number
      std::vector<int32_t> told;
      std::string text;
      run_screen(
          [] {
            draw_rect(0, 0, 320, 240, green);
            present_frame();
          },
          [&](int) {
            if (!told.empty()) return;
            told = canvas_pixels();
            text = shown_notice().c_str();
            keep_picture("notice_" + std::to_string(whole(notice)) + "_" + std::to_string(whole(language)));
            throw LeaveScreens{};
          });
      SCOPED_TRACE(text);
      ASSERT_FALSE(text.empty());
      // Against the empty box, with the warning sign and without.
      int fewest_outside = 320 * 240;
      for (const bool warning : {false, true}) {
        draw_rect(0, 0, 320, 240, green);
        draw_message_box(String(), String(), String(), warning);
        const std::vector<int32_t> empty_box = canvas_pixels();
        int outside = 0;
        for (int32_t y = 0; y < 240; ++y) {
          for (int32_t x = 0; x < 320; ++x) {
            const bool inside = x >= box_x + border && x < box_x + box_w - border && y >= box_y + border &&
                                y < box_y + box_h - border;
            if (!inside && told[320 * y + x] != empty_box[320 * y + x]) ++outside;
          }
        }
        fewest_outside = std::min(fewest_outside, outside);
      }
      EXPECT_EQ(fewest_outside, 0) << "pixels drawn on or outside the box's border";
    }
  }
}

// No notice that matters is dropped or told late: a failed save is told
// first, whatever waits; a notice about a puzzle the player has left (one
// named by a later notice) is not told; and the same notice is told once.
TEST_F(GameNoticeTest, AFailedSaveIsToldFirstAndNoNoticeIsStale) {
  struct Post {
    float notice, puzzle;
  };
  struct Case {
    const char* what;
    std::vector<Post> posted;
    std::vector<std::string> told;
  };
  const std::string not_saved = "Profile not saved! / Could not save the records / and options.";
  const std::string damaged_9 = "Puzzle file damaged! / Puzzle &9 / opens as an empty board.";
  std::vector<Post> eight_puzzles_left;
  for (float n = 2; n <= 9; ++n) eight_puzzles_left.push_back({notice_puzzle_damaged, n});
  std::vector<Post> then_a_failed_save = eight_puzzles_left;
  then_a_failed_save.push_back({notice_profile_not_saved, 0});
  const Case cases[] = {
      {"eight damaged puzzles opened in turn, then a failed save", then_a_failed_save, {not_saved, damaged_9}},
      {"the same notice twice", {{notice_puzzle_damaged, 9}, {notice_puzzle_damaged, 9}}, {damaged_9}},
      {"a failed save after a puzzle saved",
       {{notice_puzzle_saved, 7}, {notice_profile_not_saved, 0}},
       {not_saved, "Save Puzzle / Puzzle saved: &7"}},
      {"two failed saves, the second refused", {{notice_profile_not_saved, 0}, {notice_profile_unreadable_not_saved, 0}},
       {not_saved, "Profile not saved! / The profile is unreadable / and is left as it is."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clear_notices();
    for (const Post& p : c.posted) post_notice(p.notice, p.puzzle);
    EXPECT_EQ(told_notices(), c.told);
  }
}

// A notice hides nothing the player acts on: on every screen, in both
// languages, it stands in the dialog box's place over the screen's frame,
// and the screen under it takes no key until the player has answered it
// (an action key pressed then is the answer, not a press on the screen);
// once answered, the screen's frame shows whole again. Each screen with its
// notice is kept as a picture when VESK_KEEP_NOTICES names a folder.
class NoticeOverScreensTest : public PlayScreenTest {};

TEST_F(NoticeOverScreensTest, TheScreenUnderANoticeTakesNoKeyUntilItIsAnswered) {
  struct Screen {
    const char* name;
    std::vector<std::string> stubs;
    std::function<void()> run;
    std::function<void()> first_frame;  // puts the screen where an action key acts
    std::function<bool()> acted;        // the action key acted on the screen
  };
  float language_before = 0;
  const Screen screens[] = {
      {"main_menu", {"title_logo", "puzzle_select", "options_menu"}, [] { game_output.main_menu(); }, [] {},
       [] { return requested("screen puzzle_select"); }},
      {"puzzle_select", {"title_logo", "play_loop"}, [] { game_output.puzzle_select(); }, [] {},
       [] { return requested("screen play_loop"); }},
      {"options_menu", {"title_logo", "how_to_play", "editor"}, [] { game_output.options_menu(); }, [] {},
       [&] { return game.language != language_before; }},  // the Language row
      {"how_to_play", {"title_logo"}, [] { game_output.how_to_play(); }, [] {}, [] { return game.leave_screen == 1; }},
      {"language_select", {"title_logo"}, [] { game_output.language_select(); }, [] {},
       [] { return game.leave_screen == 1; }},
      {"play_loop", {"title_logo"},
       [] {
         game.puzzle_number = 2;
         game_output.play_loop();
       },
       [] {}, [] { return game.dialog_code != 0; }},  // the previous button
      {"editor", {"title_logo"}, [] { game_output.editor(); },
       [] {
         game.pos_x = game.pos_y = 100;
         editor.current_tool = cell_wall;
       },
       [] { return at(game.board, 5, 5) == cell_wall; }},
  };
  for (const Screen& screen : screens) {
    for (const float language : {0.0f, 1.0f}) {
      SCOPED_TRACE(testing::Message() << screen.name << ", language " << language);
      SetUp();
      editor = EditorFields{};
      menu = MenuFields{};
      game.language = language_before = language;
      stub_screens(screen.stubs);
      post_notice(notice_profile_not_saved);
      std::string shown, after;
      std::vector<int32_t> with_notice, answered;
      bool returned_early = true;
      run_screen(screen.run, [&](int f) {
        if (f == 0) screen.first_frame();
        if (f == 40) {
          shown = shown_notice().c_str();
          with_notice = canvas_pixels();
          keep_picture(std::string("notice_over_") + screen.name + "_" + std::to_string(whole(language)));
          hold_buttons(pad::action);
        }
        if (f == 42) hold_buttons(0);
        if (f > 42 && answered.empty() && shown_notice().get_length() == 0) answered = canvas_pixels();
        if (f == 90) {
          after = shown_notice().c_str();
          returned_early = false;
          throw LeaveScreens{};
        }
      });
      EXPECT_FALSE(shown.empty()) << "the notice shows";
      EXPECT_FALSE(screen.acted()) << "the action key that answers the notice acts on the screen under it";
      EXPECT_FALSE(returned_early) << "the screen was left";
      EXPECT_EQ(after, "") << "the notice is answered";
      ASSERT_EQ(answered.size(), with_notice.size()) << "no frame of the screen after the notice";
      int changed_outside = 0;
      for (int32_t y = 0; y < 240; ++y) {
        for (int32_t x = 0; x < 320; ++x) {
          const bool in_box = x >= box_x && x < box_x + box_w && y >= box_y && y < box_y + box_h;
          if (!in_box && answered[320 * y + x] != with_notice[320 * y + x]) ++changed_outside;
        }
      }
      EXPECT_EQ(changed_outside, 0) << "the notice stands outside the dialog box's place, or the screen under it moved on";
    }
  }
}

}  // namespace
