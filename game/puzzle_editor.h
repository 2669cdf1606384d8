// The puzzle editor: the board (16 x 12 cells, row 0 under the tool bar) is
// painted cell by cell. The tool bar along the top row has 16 slots of 20
// pixels: slot 0 paints space, slots 1..9 the cell kind of their number (four
// pads, four sliders, wall), and slots 10..15 are commands: load/save, clear,
// puzzle number down and up, test, exit. A cursor in 20-pixel steps follows
// the pad keys or the touch; on the board it stops at the edges, on the bar it
// wraps. Loading, saving, clearing and leaving are confirmed in the dialog
// overlay, which performs them; a colour whose pads and sliders differ in
// number is warned about before a save and before a test play. A press on a
// number slot steps the number once, and holding it repeats the step at a
// steady rate after half a second.
//
// Input follows the game's key_delay gate, except painting, which waits only
// for paint_lock (20 frames after any dialog), and the jump of key 42 from the
// board to the exit slot. While a dialog is open the editor's keys and
// touches act on the dialog only.
#pragma once

// The editor's program-wide values. current_tool, pressed_slot and
// bar_command start anew with each run; the others live on.
struct EditorFields {
  float editor_col = 0;          // pos_x / 20: the cursor's column, or its tool-bar slot
  float editor_row = 0;          // pos_y / 20: 0 is the tool bar
  float editor_pads[4] = {};     // pads of each colour (yellow, blue, green, pink), counted every frame
  float editor_sliders[4] = {};  // sliders of each colour
  float counts_differ = 0;       // 1 when some colour has unequal pad and slider counts
  float paint_lock = 0;          // frames until painting is allowed again after a dialog
  float current_tool = 0;        // the CellKind painting writes
  float pressed_slot = 0;        // tool-bar slot of the last press, 0 after a command
  float bar_command = 0;         // command slot to run in this frame, 0 none
  float number_slot = 0;         // the number slot (12 or 13) held
  float number_held = 0;         // frames it has been held, 0 when none is
};
extern EditorFields editor;

// Runs the editor on an emptied board until its exit dialog is confirmed,
// then returns with leave_screen 0. editor_mode stays 1 (the main menu clears
// it).
void run_editor();

// Counts the pads and sliders of each colour on the board (rows 0..11) and
// sets counts_differ; the dialog's warning colour becomes the last colour
// whose counts differ (kept when none do).
void count_editor_board();
