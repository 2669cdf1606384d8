// The records table: the records of puzzles 1..96 sorted from the fewest
// moves to the most, in four column pairs of rank and value on a white page
// (0 for a puzzle without a record). The table is built anew from `records`
// in every frame, in `record_copy`. Nothing in the game opens it; scan code 1
// (buttons 7 and 8 held together) leaves it after the frame is drawn.
#pragma once

// Runs while leave_screen is 0; neither clears it on entry nor on leaving.
void show_records_table();
