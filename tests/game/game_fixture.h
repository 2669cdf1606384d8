// The game state as game_main leaves it before the profile is read, for
// tests that run game routines without the screens, plus a board picture
// helper. Boards are 12 strings of 16 cells, row 0 first: '.' space, 'y' 'b'
// 'g' 'p' the pads, 'Y' 'B' 'G' 'P' the sliders of those colours, '#' wall.
#pragma once

#include <array>
#include <string>

#include "game/game_state.h"
#include "game/slide_rules.h"

inline void fresh_game_state() {
  game.board.dimension(100, 100);
  game.editor_backup.dimension(100, 100);
  game.title_bitmap.dimension(31, 31);
  game.records.dimension(1000);
  game.record_copy.dimension(1000);
  game.slider_list.resize(0);
  game.pad_list.resize(0);
  game.star_list.resize(0);
  game.title_block_list.resize(0);
  game.language = game.control_type = game.background_scroll = 0;
  game.cursor_speed = 3;
  game.music_volume = 0.8f;
  game.puzzle_number = 1;
  game.move_count = game.completion_state = game.slider_count = game.pad_count = 0;
  game.covered_pads = game.board_scanned = 0;
  game.undo_start_x = game.undo_start_y = game.undo_end_x = game.undo_end_y = 0;
  game.editor_mode = game.dialog_code = game.pending_menu_choice = game.music_track = 0;
  game.key_delay = game.leave_screen = game.action_pressed = 0;
  game.profile_found = 0;
}

inline float cell_of_char(char c) {
  switch (c) {
    case '.':
      return 0;
    case 'y':
      return 1;
    case 'b':
      return 2;
    case 'g':
      return 3;
    case 'p':
      return 4;
    case 'Y':
      return 5;
    case 'B':
      return 6;
    case 'G':
      return 7;
    case 'P':
      return 8;
    case '#':
      return 9;
    default:
      return 0;
  }
}

using BoardPicture = std::array<std::string, 12>;

// The picture as the 192 bytes of a puzzle file.
inline std::string puzzle_bytes(const BoardPicture& rows) {
  std::string bytes;
  for (const std::string& row : rows) {
    for (char c : row) bytes += static_cast<char>(cell_of_char(c));
  }
  return bytes;
}

// Puts the picture on the board as a fresh play does: lists emptied, cells
// set, then the board scan.
inline void set_board(const BoardPicture& rows) {
  reset_puzzle_state();
  game.slider_count = game.pad_count = game.board_scanned = 0;
  for (int row = 0; row < 12; ++row) {
    for (int col = 0; col < 16; ++col) at(game.board, col, row) = cell_of_char(rows[row][col]);
  }
  for (float row = 0; row <= 11; ++row) {
    for (float col = 0; col <= 15; ++col) scan_board_cell(col, row);
  }
  game.board_scanned = 1;
}
