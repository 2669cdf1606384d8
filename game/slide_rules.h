// The slide rules: the one place that decides how sliders move on the board.
//
// The board is `game.board`, [column][row], 16 x 12 cells of 20 pixels with
// row 0 under the top bar; the playfield is columns 0..15 and rows 1..11. A
// cell below 5 (space or pad) is free, from 5 up (slider or wall) it blocks.
// A moving slider advances one cell per frame and is on no cell while it
// moves: the cell it leaves becomes 0, pad or not, and it is written back
// when it rests. It stops when the next cell blocks (in the frame after it
// arrived next to it, without a step) or at an edge line (row 2, column 1,
// column 14, row 10), where it stops and takes its last step in the same
// frame. Moving sliders do not see each other. Pads are drawn and counted
// from `pad_list`, never from the board.
//
// The play screen calls the rules once per frame in this order: the board
// scan (first frame only, cell by cell), accept_direction, start_slide,
// count_covered_pads, step_sliders, and at the end of the frame
// puzzle_solved. The dialog overlay calls undo_last_slide.
#pragma once

#include <cstdint>

// The play screen's values that the rules read and write.
struct SlideControl {
  float cursor_col = 0;  // the cursor cell; row 0 is the top bar
  float cursor_row = 0;
  float wanted_dir = 0;   // SlideDirection the player asks for
  float slide_start = 0;  // 1: start the slide at the acceptance cell
  float slider_selected = 0;
  float accepted_dir = 0;  // written by accept_direction
  float accept_col = 0;    // the cursor cell at the last acceptance
  float accept_row = 0;
};

// What the rules draw and sound through; the runtime's draw_sprite and the
// stop sound (slot 1 at half the music volume) unless a test replaces them.
struct SlideOutput {
  void (*draw)(int32_t sprite, int32_t x, int32_t y);
  void (*stop_sound)();
};
extern SlideOutput slide_output;

// Empties slider_list, pad_list and star_list and clears the 16 x 12 cells;
// the title blocks, counters and undo cells stay.
void reset_puzzle_state();
// Append {x, y, colour} to pad_list, and {x, y, kind, x, y, 0, 0} to
// slider_list.
void add_pad(float x, float y, float colour);
void add_slider(float x, float y, float kind);
// The board scan for one cell: a pad or a slider is listed and counted.
void scan_board_cell(float col, float row);
// accepted_dir = the wanted direction when the cursor cell's neighbour that
// way is free (up is refused at row 1), else 0.
void accept_direction(SlideControl& control);
// With slide_start 1, the first slider on the acceptance cell starts moving
// in accepted_dir: a move is counted and its cell noted for the undo.
void start_slide(SlideControl& control);
// Draws the pads and counts those a slider of their colour rests on.
void count_covered_pads();
// One step, draw and rest of every slider, in list order.
void step_sliders();
// Every slider rests on a pad of its colour, and there is at least one.
bool puzzle_solved();
// Moves the slider on the last slide's end cell back to its start cell and
// takes the move back; a second undo in a row finds nothing to move.
void undo_last_slide();
// Forgets the last slide, so that an undo moves nothing.
void clear_undo_cells();
