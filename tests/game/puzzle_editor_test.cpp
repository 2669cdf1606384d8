// The puzzle editor driven headless by the pad and the touch screen: the
// pad/slider counts and the dialogs they choose, the cursor's bounds,
// painting, the puzzle number button, saving and loading through the dialogs,
// and the test play with what it must hand back.
#include "game/puzzle_editor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "game/dialog_overlay.h"
#include "game/game_notice.h"
#include "game/game_output.h"
#include "game/game_state.h"
#include "game/main_menu.h"
#include "game/options_menu.h"
#include "game/play_screen.h"
#include "game/puzzle_files.h"
#include "tests/game/editor_plan.h"
#include "tests/game/play_screen_fixture.h"

namespace {

using Requests = std::vector<std::string>;

// A yellow slider that slides right onto its pad against a wall: solved by
// one drag.
const BoardPicture one_slide = picture_with({{5, "..Y...y#........"}});

// The same slider, and a green slider short of its pad.
const BoardPicture two_colours = picture_with({{5, "..Y...y#........"}, {7, ".G........g....."}});

std::string file_bytes(const std::string& name) {
  const std::vector<uint8_t> bytes = read_play_file(name);
  return std::string(bytes.begin(), bytes.end());
}

// The play screen's set-up (the title stubbed), and the editor's values
// fresh.
class PuzzleEditorTest : public PlayScreenTest {
 protected:
  void SetUp() override {
    PlayScreenTest::SetUp();
    editor = EditorFields{};
  }

  // The test play lists the sliders in its first frame; its end empties the
  // lists.
  static bool in_test_play() { return game.slider_list.size1 > 0; }
};

// Every colour's pads against its sliders, over the whole board (row 0
// included); the warning shows the last colour that differs and keeps its
// colour when none does.
TEST_F(PuzzleEditorTest, CountsOfEachColourDecideTheWarning) {
  struct Case {
    const char* what;
    BoardPicture board;
    float pads[4];
    float sliders[4];
    float differ;
    float colour;  // the warning colour, 3 before the count
  };
  const Case cases[] = {
      {"empty", picture_with({}), {0, 0, 0, 0}, {0, 0, 0, 0}, 0, 3},
      {"one yellow pad", picture_with({{0, "y..............."}}), {1, 0, 0, 0}, {0, 0, 0, 0}, 1, 0},
      {"every colour matched",
       picture_with({{0, "yY.............."},
                     {1, "..bB............"},
                     {2, "....gGgG........"},
                     {3, "........pPp....."},
                     {4, "################"},
                     {11, "..............P."}}),
       {1, 1, 2, 2},
       {1, 1, 2, 2},
       0,
       3},
      {"blue and pink unequal",
       picture_with({{1, ".bb.B..........."}, {3, "..p............."}, {11, "..............Y."}}),
       {0, 2, 0, 1},
       {1, 1, 0, 0},
       1,
       3},
      {"green short of a pad",
       picture_with({{2, "...gg..........."}, {4, "......G........."}}),
       {0, 0, 2, 0},
       {0, 0, 1, 0},
       1,
       2},
  };
  for (const Case& c : cases) {
    paint_board(c.board);
    dialog.warning_colour = 3;
    count_editor_board();
    for (int colour = 0; colour < 4; ++colour) {
      EXPECT_EQ(editor.editor_pads[colour], c.pads[colour]) << c.what << " colour " << colour;
      EXPECT_EQ(editor.editor_sliders[colour], c.sliders[colour]) << c.what << " colour " << colour;
    }
    EXPECT_EQ(editor.counts_differ, c.differ) << c.what;
    EXPECT_EQ(dialog.warning_colour, c.colour) << c.what;
  }
}

// With unequal counts load/save opens the warning (whose OK leads on to the
// load/save menu, on its cancel item) and Test the untitled warning; with
// equal counts load/save opens the menu at once and Test plays.
TEST_F(PuzzleEditorTest, UnequalCountsWarnBeforeASaveAndATest) {
  Plan plan;
  std::vector<float> seen;
  const auto note_dialog = [&] { seen.push_back(game.dialog_code); };
  plan.act([] {
        paint_board(picture_with({{1, "..y............."}}));
      })
      .tap(slot_x(10), 10)
      .act(note_dialog)
      .tap(menu_x, menu_load_y)  // a load replaces the board: no warning
      .act(note_dialog)
      .tap(cancel_x, cancel_y)
      .act(note_dialog)
      .tap(slot_x(10), 10)
      .act(note_dialog)
      .tap(menu_x, menu_save_y)
      .act(note_dialog)
      .tap(ok_x, ok_y)  // the warning leads on to the save
      .act(note_dialog)
      .act([&] { seen.push_back(dialog.dialog_choice); })
      .tap(cancel_x, cancel_y)
      .act(note_dialog)
      .tap(slot_x(14), 10)
      .act(note_dialog)
      .act([] { EXPECT_STREQ(language_text(game.editor_texts, game.dialog_code - 21, 9).c_str(), ""); })
      .tap(cancel_x, cancel_y)
      .act(note_dialog)
      // A slider of the pad's colour evens the counts.
      .act([] { at(game.board, 5, 5) = cell_yellow_slider; })
      .tap(slot_x(10), 10)
      .act(note_dialog)
      .tap(menu_x, menu_save_y)
      .act(note_dialog)
      .tap(cancel_x, cancel_y)
      .tap(slot_x(14), 10)
      .wait_until([] { return in_test_play(); })
      .leave();
  run_plan(game_output.editor, plan);
  EXPECT_EQ(seen, (std::vector<float>{dialog_load_save, dialog_load, 0, dialog_load_save, dialog_warning, dialog_save,
                                      2, 0, dialog_test_warning, 0, dialog_load_save, dialog_save}));
  EXPECT_EQ(game_requests(), (Requests{"screen editor", "screen play_loop"}));
}

// On the bar the cursor wraps both ways; on the board it stops at the edges
// and a held action key paints every cell it passes, never beyond. Key 42 on
// the board jumps to the exit slot at once, even while the delay runs; 54
// jumps to slot 0 once the delay is over.
TEST_F(PuzzleEditorTest, CursorStopsOnTheBoardAndWrapsOnTheBar) {
  game.cursor_speed = 10;  // a held key moves every frame
  std::vector<float> bar_x;
  std::vector<std::pair<float, float>> board_pos;
  const auto note_board = [&] { board_pos.emplace_back(game.pos_x, game.pos_y); };
  Plan plan;
  plan.tap(slot_x(9), 10);  // the wall tool; the cursor on slot 9
  // Right from slot 9 to 15 and on to 0; left back to 15 and 14; 42 left
  // to 13, 54 right to 14.
  for (uint32_t key : {pad::right, pad::right, pad::right, pad::right, pad::right, pad::right, pad::right, pad::left,
                       pad::left, pad::left_shift, pad::right_shift}) {
    plan.press(key).act([&] { bar_x.push_back(game.pos_x); });
  }
  plan.act([] { hold_buttons(pad::down); })
      .wait_frames(14)
      .act(note_board)
      .act([] { hold_buttons(pad::action); })
      .act([] { hold_buttons(pad::right | pad::action); })
      .wait_frames(3)
      .act(note_board)
      .act([] { hold_buttons(pad::left | pad::action); })
      .wait_frames(18)
      .act(note_board)
      .act([] { hold_buttons(pad::up); })
      .wait_frames(14)
      .act(note_board)
      .act([] {
        hold_buttons(0);
        game.cursor_speed = 1;
      })
      .press(pad::down)  // the step starts a delay of 9 frames
      .act([] { hold_buttons(pad::left_shift); })
      .act([&] {
        note_board();
        hold_buttons(0);
        game.pos_x = game.pos_y = 100;
      })
      .act([] { hold_buttons(pad::right_shift); })
      .wait_frames(2)
      .act([&] {
        note_board();
        hold_buttons(0);
      })
      .press(pad::right_shift)
      .act(note_board)
      .leave();
  run_plan(game_output.editor, plan);
  EXPECT_EQ(bar_x, (std::vector<float>{200, 220, 240, 260, 280, 300, 0, 300, 280, 260, 280}));
  const std::vector<std::pair<float, float>> expected = {
      {280, 220},  // held down: row 11
      {300, 220},  // held right: column 15
      {0, 220},    // held left: column 0
      {0, 0},      // held up: into the bar
      {300, 0},    // 42 during the delay
      {100, 100},  // 54 waits for the delay
      {0, 0},      // and then jumps
  };
  EXPECT_EQ(board_pos, expected);
  EXPECT_EQ(board_picture(), picture_with({{11, "################"}}));
  EXPECT_EQ(at(game.board, 16, 11), 0);
  EXPECT_EQ(editor.current_tool, cell_wall);
}

// A touch held on slot 13 adds 1 every 10 frames and 996 + 1 gives 1; slot
// 12 takes 1 back to 996. Nothing is loaded.
TEST_F(PuzzleEditorTest, NumberSlotsStepOncePerClickAndSteadilyWhenHeld) {
  struct Case {
    int32_t slot;
    std::vector<int> touches;  // frames held, with two frames lifted between
    float from, to;
  };
  // Held n frames: one step, then one every 3 frames from the 31st on.
  const Case cases[] = {
      {13, {1}, 5, 6},       {13, {12}, 5, 6},       {13, {30}, 5, 6},  {13, {31}, 5, 7},
      {13, {90}, 5, 26},     {13, {3, 3, 3}, 5, 8},  {12, {4}, 2, 1},   {12, {1}, 1, 996},
      {13, {1}, 996, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "slot " << c.slot << " from " << c.from << ", touches " << c.touches.size()
                                    << " of " << c.touches[0] << " frames");
    SetUp();
    game.puzzle_number = c.from;
    Plan plan;
    plan.wait_until([] { return game.key_delay == 0; });
    for (const int frames : c.touches) {
      plan.act([&] { touch_at(slot_x(c.slot), 10); }).wait_frames(frames - 1).act([] { lift_touch(); }).wait_frames(1);
    }
    plan.wait_frames(5).leave();
    run_plan(game_output.editor, plan);
    EXPECT_EQ(game.puzzle_number, c.to) << "one step per click, a steady repeat when held";
    EXPECT_EQ(board_picture()[5], "................");
  }
}

// Painted by touch, saved as puzzle 7 through the load/save menu: the file is
// the board's 192 bytes. Cleared, then loaded back through the menu.
TEST_F(PuzzleEditorTest, SaveWritesThePuzzleFileAndLoadReadsItBack) {
  game.puzzle_number = 7;
  std::string first_line;
  BoardPicture after_clear;
  Plan plan;
  plan.tap(slot_x(5), 10)  // yellow slider
      .tap(cell_x(2), cell_y(5))
      .tap(slot_x(1), 10)  // yellow pad
      .tap(cell_x(6), cell_y(5))
      .tap(slot_x(9), 10)  // wall
      .tap(cell_x(7), cell_y(5))
      .tap(slot_x(10), 10)
      .tap(menu_x, menu_save_y)
      .act([&] { first_line = dialog_first_line(game.dialog_code - 6).c_str(); })
      .tap(ok_x, ok_y)
      .tap(slot_x(11), 10)
      .tap(ok_x, ok_y)
      .act([&] { after_clear = board_picture(); })
      .tap(slot_x(10), 10)
      .tap(menu_x, menu_load_y)
      .tap(ok_x, ok_y)
      .wait_until([] { return game.dialog_code == 0; })
      .leave();
  run_plan(game_output.editor, plan);
  EXPECT_EQ(first_line, "Save Puzzle &7?");
  EXPECT_EQ(plan.told(), std::vector<std::string>{"Save Puzzle / Puzzle saved: &7"})
      << "a save that holds is confirmed on screen";
  EXPECT_EQ(file_bytes("media/data/7.dat"), puzzle_bytes(one_slide));
  EXPECT_EQ(after_clear[5], "................");
  EXPECT_EQ(board_picture(), one_slide);
  EXPECT_EQ(game.puzzle_number, 7);
}

// Every dialog of the editor answered with the mouse does what the answer
// says and nothing else: the board holds the answer's result only, and the
// cursor stays on the command slot that opened the dialog, so no tool stands
// on the board under the box where the answer was tapped.
TEST_F(PuzzleEditorTest, AClickThatAnswersADialogDoesNothingElse) {
  struct Tap {
    int32_t x, y;
  };
  struct Case {
    const char* what;
    BoardPicture board;
    int32_t slot;            // the command slot tapped
    std::vector<Tap> taps;   // in the dialogs it opens, each once the dialog is ready
    BoardPicture after;
    bool saves;  // puzzle 500's file holds the board afterwards
  };
  const Tap ok = {ok_x, ok_y}, cancel = {cancel_x, cancel_y};
  const Tap menu_load = {menu_x, menu_load_y}, menu_save = {menu_x, menu_save_y}, menu_cancel = {menu_x, 155};
  const BoardPicture unequal = picture_with({{5, "..Y...y#........"}, {8, ".......y........"}});
  const Case cases[] = {
      {"save, OK", one_slide, 10, {menu_save, ok}, one_slide, true},
      {"save, Cancel", one_slide, 10, {menu_save, cancel}, one_slide, false},
      {"load, OK", one_slide, 10, {menu_load, ok}, two_colours, false},
      {"load, Cancel", one_slide, 10, {menu_load, cancel}, one_slide, false},
      {"menu, Cancel", one_slide, 10, {menu_cancel}, one_slide, false},
      {"save of unequal counts, the warning's OK, then OK", unequal, 10, {menu_save, ok, ok}, unequal, true},
      {"save of unequal counts, the warning's Cancel", unequal, 10, {menu_save, cancel}, unequal, false},
      {"clear, OK", one_slide, 11, {ok}, picture_with({}), false},
      {"clear, Cancel", one_slide, 11, {cancel}, one_slide, false},
      {"exit, Cancel", one_slide, 15, {cancel}, one_slide, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    game.puzzle_number = 500;
    write_puzzle(500, two_colours);
    float cursor_x = -1, cursor_y = -1;
    Plan plan;
    plan.act([&] { paint_board(c.board); })
        .tap(slot_x(5), 10)  // the yellow slider, the tool a stray touch would paint
        .tap(slot_x(c.slot), 10);
    for (const Tap& t : c.taps) plan.wait_until([] { return game.dialog_code > 0; }).tap(t.x, t.y);
    plan.wait_until([] { return game.dialog_code == 0; })
        .wait_frames(25)  // past the painting's wait after a dialog
        .act([&] {
          cursor_x = game.pos_x;
          cursor_y = game.pos_y;
        })
        .leave();
    run_plan(game_output.editor, plan);
    EXPECT_EQ(board_picture(), c.after);
    EXPECT_EQ(cursor_x, 20 * c.slot);
    EXPECT_EQ(cursor_y, 0);
    EXPECT_EQ(editor.current_tool, cell_yellow_slider);
    EXPECT_EQ(game.puzzle_number, 500);
    EXPECT_EQ(file_bytes("media/data/500.dat"), puzzle_bytes(c.saves ? c.board : two_colours));
  }
}

// The save dialog says what the save would replace: nothing when the number
// has no file, a shipped puzzle for numbers 1..96 with their file, else the
// existing file.
TEST_F(PuzzleEditorTest, TheSaveDialogSaysWhatTheSaveReplaces) {
  struct Case {
    float number;
    bool file;
    float language;
    const char* second_line;
  };
  const Case cases[] = {
      {500, false, 0, ""},
      {500, true, 0, "Overwrite existing file?"},
      {97, true, 0, "Overwrite existing file?"},
      {96, true, 0, "Replace shipped puzzle?"},
      {1, true, 0, "Replace shipped puzzle?"},
      {3, true, 1, "Originalpuzzle ersetzen?"},
      {500, true, 1, "Datei %berschreiben?"},
      {3, false, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.number << (c.file ? " with" : " without") << " its file");
    const std::string file = "media/data/" + std::to_string(whole(c.number)) + ".dat";
    if (c.file) {
      if (c.number > shipped_puzzle_count) write_puzzle(c.number, one_slide);
    } else {
      std::remove(file.c_str());
    }
    ASSERT_EQ(!read_play_file(file).empty(), c.file);
    game.puzzle_number = c.number;
    game.language = c.language;
    std::string line = "not shown";
    Plan plan;
    plan.tap(slot_x(10), 10)
        .tap(menu_x, menu_save_y)
        .when([] { return game.dialog_code == dialog_save; },
              [&] { line = dialog_second_line(game.dialog_code - 6).c_str(); })
        .tap(cancel_x, cancel_y)
        .leave();
    run_plan(game_output.editor, plan);
    EXPECT_EQ(line, c.second_line);
  }
}

// A save that does not hold keeps the save dialog open, saying so, with the
// board as it was; OK tries again, and once the folder takes the file the
// save goes through and the dialog closes.
TEST_F(PuzzleEditorTest, AFailedSaveKeepsTheDialogOpenAndSaysSo) {
  game.puzzle_number = 500;
  std::filesystem::create_directory("media/data/500.dat");  // a folder in the way
  std::string line_after_ok;
  float dialog_after_ok = 0;
  testing::internal::CaptureStdout();
  Plan plan;
  plan.act([] { paint_board(one_slide); })
      .tap(slot_x(10), 10)
      .tap(menu_x, menu_save_y)
      .wait_until([] { return game.dialog_code == dialog_save; })
      .tap(ok_x, ok_y)
      .wait_until([] { return game.dialog_code == 0 || dialog.file_failed == 1; })
      .act([&] {
        dialog_after_ok = game.dialog_code;
        line_after_ok = dialog_second_line(game.dialog_code - 6).c_str();
        std::filesystem::remove("media/data/500.dat");
      })
      .tap(ok_x, ok_y)
      .wait_until([] { return game.dialog_code == 0; })
      .leave();
  run_plan(game_output.editor, plan);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(dialog_after_ok, dialog_save);
  EXPECT_EQ(line_after_ok, "Could not save the file!");
  EXPECT_NE(out.find("can't write to file: media/data/500.dat: is a directory\n"), std::string::npos) << out;
  EXPECT_EQ(board_picture(), one_slide);
  EXPECT_EQ(file_bytes("media/data/500.dat"), puzzle_bytes(one_slide));
  EXPECT_EQ(dialog.file_failed, 0);
}

// Tapping the board, the tools or the number buttons while a dialog is open
// changes nothing.
TEST_F(PuzzleEditorTest, TapsWhileADialogIsOpenChangeNothing) {
  game.puzzle_number = 7;
  Plan plan;
  plan.act([] { paint_board(one_slide); })
      .tap(slot_x(4), 10)  // pink pad
      .tap(slot_x(11), 10)
      .act([] { EXPECT_EQ(game.dialog_code, dialog_clear); })
      .tap(slot_x(13), 10)
      .tap(slot_x(8), 10)
      .tap(cell_x(10), cell_y(10))
      .act([] { EXPECT_EQ(game.dialog_code, dialog_clear); })
      .tap(cancel_x, cancel_y)
      .act([] { EXPECT_EQ(game.dialog_code, 0); })
      .leave();
  run_plan(game_output.editor, plan);
  EXPECT_EQ(game.puzzle_number, 7);
  EXPECT_EQ(editor.current_tool, cell_pink_pad);
  EXPECT_EQ(board_picture(), one_slide);
}

// Test plays the board; one drag solves it, and the editor is back with its
// board as it was and the move count 0. No music changes for a test play.
TEST_F(PuzzleEditorTest, SolvedTestPlayReturnsToTheBoardAsItWas) {
  game.puzzle_number = 7;
  float moves_in_test = 0;
  Plan plan;
  plan.act([] { paint_board(one_slide); })
      .tap(slot_x(14), 10)
      .wait_until([] { return in_test_play(); })
      .slide_by_drag(2, 5, dir_right)
      .wait_until([&] {
        moves_in_test = game.move_count;
        return !in_test_play();
      })
      .act([] {})
      .act([] { EXPECT_EQ(game.move_count, 0); })
      .leave();
  run_plan(game_output.editor, plan);
  EXPECT_EQ(moves_in_test, 1);
  EXPECT_EQ(board_picture(), one_slide);
  EXPECT_EQ(game.puzzle_number, 7);
  EXPECT_EQ(game.editor_mode, 1);
  EXPECT_EQ(game_requests(), (Requests{"screen editor", "screen play_loop", "sound 1 0.40"}));
}

// In a test play, restart goes back to the board under test (not its saved
// file), next plays the next puzzle's file, and leaving hands the editor its
// board and its own puzzle number back, so its next save writes its own file.
TEST_F(PuzzleEditorTest, TestPlayKeepsTheEditorsBoardAndNumber) {
  game.puzzle_number = 7;
  write_puzzle(7, one_slide);  // the saved file differs from the board under test
  const std::string puzzle_8 = file_bytes("media/data/8.dat");
  ASSERT_EQ(puzzle_8.size(), 192u);
  BoardPicture after_slide;
  BoardPicture after_restart;
  float restart_moves = -1;
  std::string after_next;
  float number_in_test = 0;
  // Top-bar buttons of the play screen: restart 3, next 2, exit 5.
  const auto button_x = [](int n) { return 14 + 32 * (n - 1) + 10; };
  Plan plan;
  plan.act([] { paint_board(two_colours); })
      .tap(slot_x(14), 10)
      .wait_until([] { return in_test_play(); })
      .slide_by_drag(2, 5, dir_right)
      .wait_until([] { return at(game.board, 6, 5) == cell_yellow_slider; })
      .act([&] { after_slide = board_picture(); })
      .tap(button_x(3), 5)
      .tap(ok_x, ok_y)
      .act([&] {
        after_restart = board_picture();
        restart_moves = game.move_count;
      })
      .tap(button_x(2), 5)
      .tap(ok_x, ok_y)
      .act([&] {
        after_next = puzzle_bytes(board_picture());
        number_in_test = game.puzzle_number;
      })
      .tap(button_x(5), 5)
      .tap(ok_x, ok_y)
      .wait_until([] { return !in_test_play(); })
      .leave();
  run_plan(game_output.editor, plan);
  EXPECT_EQ(after_slide[5], "......Y#........");
  EXPECT_EQ(after_restart, two_colours);
  EXPECT_EQ(restart_moves, 0);
  EXPECT_EQ(number_in_test, 8);
  EXPECT_EQ(after_next, puzzle_8);
  EXPECT_EQ(game.puzzle_number, 7);
  EXPECT_EQ(board_picture(), two_colours);
}

// A whole session as a player has it: the options open the editor, a
// puzzle is painted by touch, saved as puzzle 2 through the dialogs,
// test-played and solved, and the editor is back as it was (checked against
// a golden frame); its exit returns to the options.
TEST_F(PuzzleEditorTest, FromTheOptionsPaintSaveTestAndBack) {
  std::string golden = "not taken";
  float options_after_editor = -1;
  Plan plan;
  for (int row = 0; row < 6; ++row) plan.press(pad::down);  // to "Puzzle Editor"
  plan.press(pad::action)
      .wait_until([] { return game.editor_mode == 1; })
      .tap(slot_x(13), 10)  // puzzle 2
      .tap(slot_x(5), 10)   // yellow slider
      .tap(cell_x(2), cell_y(5))
      .tap(slot_x(1), 10)  // yellow pad
      .tap(cell_x(6), cell_y(5))
      .tap(slot_x(9), 10);  // walls
  for (int row = 3; row <= 7; ++row) plan.tap(cell_x(7), cell_y(row));
  plan.tap(slot_x(10), 10)
      .tap(menu_x, menu_save_y)
      .tap(ok_x, ok_y)
      .tap(slot_x(14), 10)
      .wait_until([] { return in_test_play(); })
      .slide_by_drag(2, 5, dir_right)
      .wait_until([] { return !in_test_play(); })
      .wait_frames(5)
      .act([&] { golden = check_golden("editor_after_test"); })
      .tap(slot_x(15), 10)
      .tap(ok_x, ok_y)
      .act([&] { options_after_editor = menu.menu_row; })
      .leave();
  run_plan(game_output.options_menu, plan);
  EXPECT_EQ(golden, "");
  EXPECT_EQ(options_after_editor, 6);  // the options go on with the editor's row
  const BoardPicture painted = picture_with({{3, ".......#........"},
                                             {4, ".......#........"},
                                             {5, "..Y...y#........"},
                                             {6, ".......#........"},
                                             {7, ".......#........"}});
  EXPECT_EQ(file_bytes("media/data/2.dat"), puzzle_bytes(painted));
  EXPECT_EQ(board_picture(), painted);
  EXPECT_EQ(game_requests(), (Requests{"screen options_menu", "screen editor", "screen play_loop", "sound 1 0.40"}));
}

}  // namespace
