// The dialog overlay over the play screen, answered by keys and by touches.
#include <vector>

#include "runtime/core/string_compare.h"
#include "tests/game/play_screen_fixture.h"

namespace {

const BoardPicture walls_only = {"................", "################", "#..............#", "#..............#",
                                 "#..............#", "#..............#", "#..............#", "#..............#",
                                 "#..............#", "#..............#", "#..............#", "################"};

// A touch that moves in steps of 5 pixels, slow enough for the touch filter.
void touch_path(int f, int start, int x0, int y0, int x1, int y1) {
  const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0)) / 5;
  if (f < start || f > start + steps) return;
  const int n = f - start;
  touch_at(x0 + (x1 - x0) * n / std::max(steps, 1), y0 + (y1 - y0) * n / std::max(steps, 1));
}

TEST_F(PlayScreenTest, AKeyDialogStartsOnCancelAndAnActionKeyCancelsIt) {
  write_puzzle(900, walls_only);
  const int shown = play_puzzle(900, [&](int f) {
    if (f == 29) hold_buttons(pad::enter);
    if (f == 30) {
      EXPECT_EQ(game.dialog_code, dialog_exit);
      EXPECT_EQ(dialog.dialog_choice, 2);
      hold_buttons(0);
    }
    if (f == 31) hold_buttons(pad::action);
    if (f == 32) {
      EXPECT_EQ(game.dialog_code, 0);
      EXPECT_EQ(game.key_delay, 20);
      EXPECT_EQ(dialog.dialog_choice, 2);  // kept for the next dialog
      hold_buttons(0);
    }
    if (f == 40) throw LeaveScreens{};
  });
  EXPECT_EQ(shown, 40);
  EXPECT_FALSE(requested("screen title_logo"));
}

TEST_F(PlayScreenTest, LeftKeyWhileKeyDelayRunsThenActionConfirmsOk) {
  write_puzzle(900, walls_only);
  play_puzzle(900, [&](int f) {
    if (f == 29) hold_buttons(pad::action);  // the cursor starts on button 1
    if (f == 30) {
      EXPECT_EQ(game.dialog_code, dialog_previous);
      hold_buttons(pad::left);
    }
    if (f == 31) {
      EXPECT_GT(game.key_delay, 0);
      EXPECT_EQ(dialog.dialog_choice, 1);
      hold_buttons(0);
    }
    if (f == 55) hold_buttons(pad::action);
    if (f == 56) {
      EXPECT_EQ(game.dialog_code, 0);
      EXPECT_EQ(game.puzzle_number, 899);
      EXPECT_EQ(game.key_delay, 30);
      EXPECT_EQ(dialog.dialog_choice, 0);
      throw LeaveScreens{};
    }
  });
}

TEST_F(PlayScreenTest, ConfirmingExitLeavesForTheTitle) {
  write_puzzle(900, walls_only);
  const int shown = play_puzzle(900, [&](int f) {
    if (f == 29) hold_buttons(pad::enter);
    if (f == 30) hold_buttons(pad::left);
    if (f == 31) hold_buttons(pad::action);
  });
  EXPECT_EQ(shown, 33);  // frame 33 leaves before drawing
  EXPECT_TRUE(requested("screen title_logo"));
  EXPECT_EQ(game.pending_menu_choice, 0);
}

TEST_F(PlayScreenTest, ATouchCountsWhereItIsLifted) {
  struct Case {
    const char* name;
    int to_x, to_y;
    float dialog_after, choice_after;
  };
  for (const Case c : {Case{"slid onto Cancel", 225, 160, 0, 2}, Case{"lifted outside", 145, 200, dialog_exit, 1}}) {
    SCOPED_TRACE(c.name);
    SetUp();
    write_puzzle(900, walls_only);
    play_puzzle(900, [&](int f) {
      if (f == 29) hold_buttons(pad::enter);
      if (f == 30) {
        hold_buttons(0);
        touch_at(145, 160);  // on "OK"
      }
      if (f == 55) {
        EXPECT_EQ(dialog.dialog_hover, 1);
        EXPECT_EQ(dialog.dialog_choice, 1);
      }
      touch_path(f, 56, 145, 160, c.to_x, c.to_y);
      if (f == 100) lift_touch();
      if (f == 101) {
        EXPECT_EQ(game.dialog_code, c.dialog_after);
        EXPECT_EQ(dialog.dialog_choice, c.choice_after);
        EXPECT_EQ(dialog.dialog_pressed, 0);
        EXPECT_EQ(game.leave_screen, 0);
        throw LeaveScreens{};
      }
    });
  }
}

TEST_F(PlayScreenTest, PuzzleCompleteCancelLeavesForTheSelectAndOkPlaysTheNext) {
  struct Case {
    uint32_t confirm;  // pad::left first for "OK"
    float puzzle_after, pending_after;
    bool left;
  };
  for (const Case c : {Case{0, 996, 1, true}, Case{pad::left, 996, 0, false}}) {
    SetUp();
    write_puzzle(996, walls_only);
    const int shown = play_puzzle(996, [&](int f) {
      if (f == 29) {
        game.dialog_code = dialog_complete;
        game.completion_state = state_celebrated;
        hold_buttons(c.confirm);
      }
      if (f == 31) hold_buttons(pad::action);
      if (f == 33) {
        EXPECT_EQ(game.completion_state, 0);
        throw LeaveScreens{};
      }
    });
    EXPECT_EQ(game.puzzle_number, c.puzzle_after);
    EXPECT_EQ(game.pending_menu_choice, c.pending_after);
    EXPECT_EQ(requested("screen title_logo"), c.left);
    EXPECT_EQ(shown, 33);
  }
}

TEST_F(PlayScreenTest, LoadSaveMenuStartsOnCancelAndStepsEveryTenFrames) {
  write_puzzle(900, walls_only);
  std::vector<float> choices;
  play_puzzle(900, [&](int f) {
    if (f == 29) game.dialog_code = dialog_load_save;
    if (f == 30) hold_buttons(pad::up);
    if (f >= 30 && f <= 42) choices.push_back(dialog.dialog_choice);
    if (f == 43) hold_buttons(0);
    if (f == 51) hold_buttons(pad::action);  // load, once the step's key_delay ran out
    if (f == 52) {
      EXPECT_EQ(game.dialog_code, dialog_load);
      hold_buttons(0);
    }
    if (f == 53) {
      EXPECT_EQ(dialog.dialog_choice, 2);  // its first step
    }
    if (f == 85) hold_buttons(pad::action);  // "Cancel" after the 30 frames
    if (f == 86) {
      EXPECT_EQ(game.dialog_code, 0);
      throw LeaveScreens{};
    }
  });
  EXPECT_EQ(choices, (std::vector<float>{5, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 3, 3}));
}

TEST_F(PlayScreenTest, AMenuCancelLeavesItsHighlightToTheNextDialog) {
  write_puzzle(900, walls_only);
  play_puzzle(900, [&](int f) {
    if (f == 29) game.dialog_code = dialog_load_save;
    if (f == 31) hold_buttons(pad::action);  // its cancel item
    if (f == 32) {
      EXPECT_EQ(game.dialog_code, 0);
      EXPECT_EQ(dialog.dialog_choice, 5);
      hold_buttons(0);
      game.dialog_code = dialog_exit;
    }
    if (f == 55) hold_buttons(pad::action);
    if (f == 56) {
      EXPECT_EQ(game.dialog_code, 0);
      EXPECT_EQ(game.leave_screen, 0);
      throw LeaveScreens{};
    }
  });
  EXPECT_FALSE(requested("screen title_logo"));
}

TEST_F(PlayScreenTest, FirstLines) {
  struct Case {
    float code, language;
    const char* line;
  };
  game.puzzle_number = 12;
  for (const Case c :
       {Case{dialog_previous, 0, "Play previous puzzle?"}, Case{dialog_undo, 1, "R%ckg#ngig?"},
        Case{dialog_complete, 1, "Puzzle komplett."}, Case{dialog_back_to_select, 0, "Return to (Puzzle Select(?"},
        Case{dialog_save, 0, "Save Puzzle &12?"}, Case{dialog_save, 1, "Puzzle Speichern &12?"},
        Case{dialog_load, 1, "Puzzle Laden &12?"}, Case{dialog_clear_records, 1, "Profil l$schen?"},
        Case{dialog_warning, 0, "Please check the number of"}}) {
    game.dialog_code = c.code;
    game.language = c.language;
    const float text_code = c.code >= 22 && c.code <= 29 ? c.code - 6 : c.code;
    EXPECT_EQ(dialog_first_line(text_code), String(c.line)) << c.code;
  }
}

}  // namespace
