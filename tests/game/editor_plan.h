// Helpers of the editor's screen tests: boards as pictures (game_fixture.h)
// and the touch points of the tool bar, the board and the dialogs.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

#include "game/game_state.h"
#include "tests/game/game_fixture.h"
#include "tests/game/screen_plan.h"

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
