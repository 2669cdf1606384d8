// The puzzle select: the 996 puzzles in 83 pages of twelve thumbnails, four
// across and three down, each with its record. A page is rendered once into
// off-screen screen 1 (sprite 2000) and that picture is drawn in every frame
// until the page changes. Choosing a puzzle runs the play screen; the select
// returns only when that returns at the end of the game.
#pragma once

#include "runtime/core/string_type.h"

// Program-wide fields of the select; the page and the cursor stay between
// visits.
struct SelectFields {
  float select_page = 0;      // 0..82: puzzles 12p + 1 .. 12p + 12
  float select_cursor_x = 0;  // cursor frame less one pixel: 15 + 74 x column
  float select_cursor_y = 0;  // 32 + 55 x row; both 0 = never placed
  float select_slot = 0;      // 1..12 = column + 4 x row + 1
  float page_rendered = 0;    // 0 asks for a new rendering at the next frame
  float render_col = 0;
  float render_row = 0;
  float page_first = 0;
  String page_label_from;
  String page_label_to;
  float select_hover = 0;   // slot under the held pointer this frame, 0 none
  float select_chosen = 0;  // slot chosen by a pointer release, 0 none
  float arrow_hover = 0;    // 0 none, 1 "<", 2 ">"
};
extern SelectFields select_fields;

void run_puzzle_select();
