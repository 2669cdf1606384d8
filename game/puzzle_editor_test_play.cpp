#include "game/puzzle_editor_test_play.h"

#include "game/game_output.h"
#include "game/game_state.h"
#include "game/slide_rules.h"

namespace {
// The puzzle number the editor had when the test started.
float kept_puzzle_number = 1;
}  // namespace

void run_test_play() {
  for (float col = 0; col <= 15; ++col) {
    for (float row = 0; row <= 12; ++row) at(game.editor_backup, col, row) = at(game.board, col, row);
  }
  kept_puzzle_number = game.puzzle_number;
  // An undo may not carry a slider in from an earlier play.
  clear_undo_cells();
  game.key_delay = 30;
  game_output.play_loop();
}

void restore_test_board() {
  reset_puzzle_state();
  for (float col = 0; col <= 15; ++col) {
    for (float row = 0; row <= 11; ++row) at(game.board, col, row) = at(game.editor_backup, col, row);
  }
  game.puzzle_number = kept_puzzle_number;
}

void restart_test_play() {
  game.board_scanned = game.move_count = game.pad_count = game.slider_count = game.completion_state = 0;
  clear_undo_cells();
  restore_test_board();
}
