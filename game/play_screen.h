// The play screen: a 16 x 12 board of 20-pixel cells under a top bar of five
// buttons (previous, next, restart, undo, exit), a cursor moved by the pad
// keys or the touch screen, a slider selected and pushed in one of four
// directions, the move count, the puzzle's record, a scrolling background
// and the celebration of a solved puzzle. The rules themselves are the slide
// rules'; this screen reads the input, applies them once per frame and draws.
//
// Leaving it runs the title (and through it the main menu), so the screen
// returns only when that chain of screens has returned at the end of the
// game.
#pragma once

#include "game/slide_rules.h"

// The screen's program-wide values. The cursor is in pixels: on the board
// (y 20..220) it moves in cells of 20, in the top bar (y below 20, set to 0
// at the next frame) x picks one of five 32-pixel buttons.
struct PlayFields {
  float cursor_x = 0;
  float cursor_y = 0;
  float key_control = 0;  // 1 while the cursor follows the keys, 0 after the pointer moved it
  float bar_pressed = 0;  // 1 while a touch that began on the top bar is held
  float cursor_key_moved = 0;
  float scroll_phase = 0;  // the background moves every second frame
  float drag_angle = 0;    // whole degrees from the cell centre to the touch, 0 up, 90 right
  float highlight_x = 0;   // the cursor cell or top-bar button in pixels
  float highlight_y = 0;
  SlideControl slide;  // cursor cell, wanted and accepted direction, selection
};
extern PlayFields play;

// Plays puzzle_number (loading it first); answers 0. With editor_mode 1 it
// is the editor's test play (TEST MODE): the board in hand is played, and a
// solved puzzle or the exit dialog returns to the editor with its board and
// puzzle number as they were.
float run_play_loop();

// A wall cell as sprite 401 + the pattern of its wall neighbours (1 above,
// 2 right, 4 below, 8 left); row 0 has none above, column 15 none to the
// right and column 0 none to the left; row 11 looks at row 12.
void draw_wall_cell(float col, float row);
