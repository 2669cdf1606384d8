// The dialog overlay over the play screen, answered by keys and by touches.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "game/game_notice.h"
#include "game/text_routines.h"
#include "runtime/core/string_compare.h"
#include "runtime/media/draw_commands.h"
#include "tests/game/play_screen_fixture.h"
#include "tests/game/screen_plan.h"

namespace {

// Scripts key presses and touches against the running play loop and checks what each dialog does
// to the shared state in game and dialog. A test writes its puzzle files, queues steps on a Plan,
// and hands it to play_plan, which runs the loop; checks inside steps see the state between
// frames, checks after the run see what the loop left behind. The steps run later than they are
// queued, so whatever they capture by reference must outlive the run. The last two tests bypass
// the loop and call the drawing and text routines directly.
const BoardPicture walls_only = {"................", "################", "#..............#", "#..............#",
                                 "#..............#", "#..............#", "#..............#", "#..............#",
                                 "#..............#", "#..............#", "#..............#", "################"};

// Code 0 stands for no dialog, so dialog_open(0) is how the plans wait for a dialog to close.
bool dialog_open(float code) { return game.dialog_code == code; }

// A touch dragged from one point to another in steps of 5 pixels, one a
// frame, slow enough for the touch filter.
void drag_touch(Plan& plan, int x0, int y0, int x1, int y1) {
  // The longer axis sets the count: 145 to 225 at a fixed y gives 80 / 5 = 16 steps. A distance
  // under 5 pixels gives no step at all, leaving the touch where it was.
  const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0)) / 5;
  for (int n = 1; n <= steps; ++n) {
    // Captured by value, because the step runs after this function has returned. Multiplying
    // before dividing makes the last step, n == steps, land exactly on the end point.
    plan.act([=] { touch_at(x0 + (x1 - x0) * n / steps, y0 + (y1 - y0) * n / steps); });
  }
}

int play_plan(float number, Plan& plan) {
  // Set before the loop starts, since this is the puzzle the run is to begin with.
  game.puzzle_number = number;
  return run_plan(game_output.play_loop, plan, 400);
}

TEST_F(PlayScreenTest, AKeyDialogStartsOnCancelAndAnActionKeyCancelsIt) {
  write_puzzle(900, walls_only);
  Plan plan;
  plan.press(pad::enter)
      .when([] { return dialog_open(dialog_exit); }, [] { EXPECT_EQ(dialog.dialog_choice, 2); })
      .press_until(pad::action, [] { return dialog_open(0); },
                   [] {
                     EXPECT_EQ(game.key_delay, 20);
                     EXPECT_EQ(dialog.dialog_choice, 2);  // kept for the next dialog
                   })
      .wait_frames(10)
      .leave();
  play_plan(900, plan);
  EXPECT_FALSE(requested("screen title_logo"));
}

TEST_F(PlayScreenTest, LeftKeyWhileKeyDelayRunsThenActionConfirmsOk) {
  // The previous puzzle needs a file too, or button 1 would give a notice instead of the dialog.
  write_puzzle(899, walls_only);
  write_puzzle(900, walls_only);
  Plan plan;
  plan.press(pad::action)  // the cursor starts on button 1
      .when([] { return dialog_open(dialog_previous) && game.key_delay > 1; },
            [] { hold_buttons(pad::left); })
      .act([] {
        // A delay still above 0 here shows that the left key moved the highlight from 2 to 1
        // without waiting for it to run out. The condition above asks for more than 1 so that some
        // delay is left one frame later.
        EXPECT_GT(game.key_delay, 0);
        EXPECT_EQ(dialog.dialog_choice, 1);
        hold_buttons(0);
      })
      .press_until(pad::action, [] { return dialog_open(0); },
                   [] {
                     EXPECT_EQ(game.puzzle_number, 899);
                     EXPECT_EQ(game.key_delay, 30);
                     // Confirming OK resets the choice to 0, whereas a cancel by key leaves it at
                     // 2.
                     EXPECT_EQ(dialog.dialog_choice, 0);
                   })
      .leave();
  play_plan(900, plan);
}

TEST_F(PlayScreenTest, ConfirmingExitLeavesForTheTitle) {
  write_puzzle(900, walls_only);
  Plan plan;
  // This plan has no leave(): the loop must end by itself on the confirming press. If it draws
  // another frame, the last step runs and fails the test.
  plan.press(pad::enter)
      .wait_until([] { return dialog_open(dialog_exit); })
      .act([] { hold_buttons(pad::left); })
      .press(pad::action)
      .act([] { ADD_FAILURE() << "a frame drawn after the confirming one"; });
  play_plan(900, plan);
  EXPECT_TRUE(requested("screen title_logo"));
  // Exit and the way back to the select both request the title screen; this value tells them
  // apart, 0 here and 1 after a completed puzzle.
  EXPECT_EQ(game.pending_menu_choice, 0);
}

TEST_F(PlayScreenTest, ATouchCountsWhereItIsLifted) {
  struct Case {
    const char* name;
    int to_x, to_y;
    float hover_there, dialog_after, choice_after;
  };
  // Both cases begin on OK, so the choice is 1 before the drag. Sliding onto Cancel changes it to
  // 2 and lifting there closes the dialog; lifting where the hover is 0 keeps both the dialog and
  // the choice of 1.
  for (const Case c :
       {Case{"slid onto Cancel", 225, 160, 2, 0, 2}, Case{"lifted outside", 145, 200, 0, dialog_exit, 1}}) {
    SCOPED_TRACE(c.name);
    // Set up again for each case, so that the second does not start from the dialog state the
    // first one left.
    SetUp();
    write_puzzle(900, walls_only);
    Plan plan;
    plan.press(pad::enter)
        .wait_until([] { return dialog_open(dialog_exit); })
        .act([] { touch_at(145, 160); })  // on "OK"
        .when([] { return dialog.dialog_hover == 1; }, [] { EXPECT_EQ(dialog.dialog_choice, 1); });
    drag_touch(plan, 145, 160, c.to_x, c.to_y);
    // The lift waits until the hover has caught up with the end of the drag and the key delay is
    // over, so neither can blur which spot the lift is judged by.
    plan.wait_until([&] { return dialog.dialog_hover == c.hover_there && game.key_delay == 0; })
        .act([] { lift_touch(); })
        .when([] { return dialog.dialog_pressed == 0; },
              [&] {
                EXPECT_EQ(game.dialog_code, c.dialog_after);
                EXPECT_EQ(dialog.dialog_choice, c.choice_after);
                EXPECT_EQ(game.leave_screen, 0);
              })
        .leave();
    play_plan(900, plan);
  }
}

TEST_F(PlayScreenTest, PuzzleCompleteCancelLeavesForTheSelectAndOkPlaysTheNext) {
  struct Case {
    uint32_t confirm;  // pad::left first for "OK"
    float puzzle, puzzle_after, pending_after;
    bool left;
    const char* notice;
  };
  // 996 is the last puzzle with a file: OK there has no next one to play
  // and leaves for the select, saying so.
  for (const Case c : {Case{0, 995, 995, 1, true, ""}, Case{pad::left, 995, 996, 0, false, ""},
                       Case{pad::left, 996, 996, 1, true, "Next Puzzle / No next puzzle!"}}) {
    SetUp();
    write_puzzle(995, walls_only);
    write_puzzle(996, walls_only);
    Plan plan;
    // The step answers false until the key delay has run out, then opens the dialog by setting the
    // state directly instead of solving a puzzle. The left key is held from the same step, so that
    // the highlight has moved to OK before the action key is pressed.
    plan.then([&] {
          if (game.key_delay != 0) return false;
          game.dialog_code = dialog_complete;
          game.completion_state = state_celebrated;
          hold_buttons(c.confirm);
          return true;
        })
        .press(pad::action);
    // Where the screen is to be left, the loop has to return unaided and a further frame is a
    // failure. Otherwise loading the next puzzle sets completion_state back to 0, which is the
    // sign that the plan may end the run.
    if (c.left) {
      plan.act([] { ADD_FAILURE() << "a frame drawn after the cancel"; });
    } else {
      plan.wait_until([] { return game.completion_state == 0; }).leave();
    }
    play_plan(c.puzzle, plan);
    EXPECT_EQ(game.completion_state, 0);
    EXPECT_EQ(game.puzzle_number, c.puzzle_after);
    EXPECT_EQ(game.pending_menu_choice, c.pending_after);
    EXPECT_EQ(requested("screen title_logo"), c.left);
    // Notices are gathered from the plan and from told_notices(), so that one given as the loop
    // ends, with no later plan step, is counted as well.
    std::vector<std::string> told = plan.told();
    for (const std::string& later : told_notices()) told.push_back(later);
    EXPECT_EQ(told, c.notice[0] ? std::vector<std::string>{c.notice} : std::vector<std::string>{})
        << "no offer that does nothing";
  }
}

// Previous and next offer only a puzzle that has a file; where there is
// none the player is told so, and no dialog opens.
TEST_F(PlayScreenTest, PreviousAndNextOfferOnlyAPuzzleWithAFile) {
  struct Case {
    float puzzle, button, dialog;
    const char* notice;
  };
  // Makes 96 a puzzle without a successor; removing a file that does not exist is no error.
  std::filesystem::remove("media/data/97.dat");
  for (const Case c : {Case{1, 1, 0, "Previous Puzzle / No previous puzzle!"}, Case{1, 2, dialog_next, ""},
                       Case{96, 2, 0, "Next Puzzle / No next puzzle!"}, Case{96, 1, dialog_previous, ""}}) {
    SCOPED_TRACE(testing::Message() << "puzzle " << c.puzzle << ", button " << c.button);
    SetUp();
    Plan plan;
    // Puts the cursor on the button by its number: button 1 at x = 14, button 2 at 14 + 32 = 46.
    plan.act([&] { play.cursor_x = 14 + 32 * (c.button - 1); })
        .press(pad::action)
        .wait_frames(2)
        .leave();
    play_plan(c.puzzle, plan);
    EXPECT_EQ(game.dialog_code, c.dialog);
    EXPECT_EQ(plan.told(), c.notice[0] ? std::vector<std::string>{c.notice} : std::vector<std::string>{});
    EXPECT_EQ(game.puzzle_number, c.puzzle);
  }
}

// Key 200 held on the menu steps the highlight up once per 10 frames.
TEST_F(PlayScreenTest, LoadSaveMenuStartsOnCancelAndStepsEveryTenFrames) {
  write_puzzle(900, walls_only);
  std::vector<float> choices;
  const auto note_choice = [&] { choices.push_back(dialog.dialog_choice); };
  Plan plan;
  plan.then([] {
        if (game.key_delay != 0) return false;
        game.dialog_code = dialog_load_save;
        return true;
      })
      .act([&] {
        // Noted before the key is held, so the list opens with the untouched start value, 5.
        note_choice();
        hold_buttons(pad::up);
      })
      .each_frame(12, note_choice)
      .act([] { hold_buttons(0); })
      .press(pad::action)  // load
      .wait_until([] { return dialog_open(dialog_load); })
      .act([] { EXPECT_EQ(dialog.dialog_choice, 2); })  // after its first step
      .press(pad::action)                                // "Cancel"
      .wait_until([] { return dialog_open(0); })
      .leave();
  play_plan(900, plan);
  // One value from before the key and twelve from the frames after it: the first step to 4 comes
  // at once, it stays for ten frames, and the last two show 3, the load item.
  EXPECT_EQ(choices, (std::vector<float>{5, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 3, 3}));
}

TEST_F(PlayScreenTest, AMenuCancelLeavesItsHighlightToTheNextDialog) {
  write_puzzle(900, walls_only);
  Plan plan;
  plan.then([] {
        if (game.key_delay != 0) return false;
        game.dialog_code = dialog_load_save;
        return true;
      })
      .press(pad::action)  // its cancel item
      .when([] { return dialog_open(0); },
            [] {
              // The menu's cancel item is number 5, which a dialog with just OK and Cancel does
              // not have. The exit dialog is opened in this same step, so it inherits the 5, and
              // the next press must still count as a cancel.
              EXPECT_EQ(dialog.dialog_choice, 5);
              game.dialog_code = dialog_exit;
            })
      .press(pad::action)
      .when([] { return dialog_open(0); }, [] { EXPECT_EQ(game.leave_screen, 0); })
      .wait_frames(2)
      .leave();
  play_plan(900, plan);
  EXPECT_FALSE(requested("screen title_logo"));
}

// Every dialog in both languages, drawn by the step its screen runs: every
// pixel it draws over the box (texts, choices, icons) lies inside the box
// picture's own pixels, clear of its outline and border.
TEST_F(PlayScreenTest, EveryDialogStaysInsideItsBox) {
  constexpr int32_t background = 0x40C020;
  constexpr int32_t margin = 3;
  const auto canvas_pixels = [] {
    std::vector<int32_t> pixels;
    for (int32_t y = 0; y < 240; ++y) {
      for (int32_t x = 0; x < 320; ++x) pixels.push_back(get_screen_pixel(x, y));
    }
    return pixels;
  };
  // Two reference pictures are taken, the bare background and the box alone on it. A pixel that is
  // the same in both is not part of the box.
  draw_rect(0, 0, 320, 240, background);
  const std::vector<int32_t> empty = canvas_pixels();
  draw_sprite(994, 39, 54);
  const std::vector<int32_t> box_only = canvas_pixels();
  // A pixel well inside: the box covers every pixel within the margin of it.
  const auto inside = [&](int32_t x, int32_t y) {
    // Checks the 7 x 7 square around the pixel. If the box's edge stands at x = 39, the first
    // column that can count as inside is 42; a square reaching past the screen fails as well.
    for (int32_t dy = -margin; dy <= margin; ++dy) {
      for (int32_t dx = -margin; dx <= margin; ++dx) {
        const int32_t px = x + dx, py = y + dy;
        if (px < 0 || px >= 320 || py < 0 || py >= 240 || box_only[py * 320 + px] == empty[py * 320 + px]) {
          return false;
        }
      }
    }
    return true;
  };
  struct Dialog {
    float code;
    RecordArray<String>* titles;
    float title_index, title_offset, text_code;
  };
  std::vector<Dialog> dialogs;
  for (const float code : {dialog_previous, dialog_next, dialog_restart, dialog_undo, dialog_exit, dialog_complete,
                           dialog_back_to_select, dialog_clear_records}) {
    // Play dialogs use their own code for both the title and the text.
    dialogs.push_back({code, &game.dialog_texts, code, 30, code});
  }
  for (const float code : {dialog_save, dialog_load, dialog_clear, dialog_warning, dialog_test_warning,
                           dialog_editor_exit, dialog_load_save}) {
    // Editor dialogs shift both numbers: code 22 takes title index 1 and text code 16.
    dialogs.push_back({code, &game.editor_texts, code - 21, 9, code - 6});
  }
  game.puzzle_number = 996;  // the longest number in the lines of dialogs 22 and 23
  game.key_delay = 30;
  for (const float language : {0.0f, 1.0f}) {
    for (const Dialog& d : dialogs) {
      game.language = language;
      game.dialog_code = d.code;
      game.completion_state = d.code == dialog_complete ? state_celebrated : 0;
      // Cleared for each dialog, as the choice would otherwise carry over from the one before.
      dialog = DialogFields{};
      draw_rect(0, 0, 320, 240, background);
      update_dialog(39, 54, 10, 5, language_text(*d.titles, d.title_index, d.title_offset), d.text_code);
      const std::vector<int32_t> drawn = canvas_pixels();
      int outside = 0;
      int first = -1;
      for (int32_t i = 0; i < 320 * 240; ++i) {
        // Comparing with the box alone leaves just what the dialog drew on top. The index runs row
        // by row: 17000 is x = 40, y = 53.
        if (drawn[i] == box_only[i] || inside(i % 320, i / 320)) continue;
        if (first < 0) first = i;
        ++outside;
      }
      const std::string name = "dialog_" + std::to_string(whole(d.code)) + (language == 0 ? "_en" : "_de");
      EXPECT_EQ(outside, 0) << name << ", the first at (" << first % 320 << ", " << first / 320 << "); see "
                            << play_folder() << "/" << name << ".png";
      // Both lines are on screen: drawn once more where they stand, they
      // change nothing (the warning's lines flow around its icons).
      if (d.code != dialog_warning && d.code != dialog_test_warning) {
        // Drawing the same text at the same place alters no pixel if it is already there, so any
        // difference means the line was missing or stood elsewhere.
        draw_text(83, 98, dialog_first_line(d.text_code), 0);
        draw_text(83, 118, dialog_second_line(d.text_code), 0);
        EXPECT_TRUE(canvas_pixels() == drawn) << name << ": a line of the dialog is not drawn";
      }
      // Pictures are saved for failing dialogs; setting the environment variable, to whatever
      // value, saves those that pass too.
      if (outside > 0 || std::getenv("VESK_KEEP_DIALOGS")) save_canvas(play_folder() + "/" + name + ".png");
    }
  }
}

TEST_F(PlayScreenTest, FirstLines) {
  struct Case {
    float code, language;
    const char* line;
  };
  // The number shows up in the expected save and load lines.
  game.puzzle_number = 12;
  for (const Case c :
       {Case{dialog_previous, 0, "Play previous puzzle?"}, Case{dialog_undo, 1, "R%ckg#ngig?"},
        Case{dialog_complete, 1, "Puzzle komplett."}, Case{dialog_back_to_select, 0, "Return to (Puzzle Select(?"},
        Case{dialog_save, 0, "Save Puzzle &12?"}, Case{dialog_save, 1, "Puzzle Speichern &12?"},
        Case{dialog_load, 1, "Puzzle Laden &12?"}, Case{dialog_clear_records, 1, "Profil l$schen?"},
        Case{dialog_warning, 0, "Please check the number of"}}) {
    game.dialog_code = c.code;
    game.language = c.language;
    // The same shift by 6 as for the editor dialogs above, for codes 22 to 29: 22 becomes 16 and
    // 29 becomes 23. Other codes are passed on as they are.
    const float text_code = c.code >= 22 && c.code <= 29 ? c.code - 6 : c.code;
    EXPECT_EQ(dialog_first_line(text_code), String(c.line)) << c.code;
  }
}

}  // namespace
