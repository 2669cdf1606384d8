// Puzzle files: "media/data/<number>.dat", 192 bytes, 12 rows of 16 cell
// bytes (row 0 first, each row from column 0), one CellKind per byte. They
// are read and written through file channel 1; a write ends with "sync".
#pragma once

// "media/data/" + number (the runtime's number text) + ".dat".
void set_puzzle_file_name(float number);
// The numbers of the puzzles that come with the game, 1 .. 96.
inline constexpr float shipped_puzzle_count = 96;

// Writes the board as the file of puzzle_number; true when the file on the
// card holds it. A save that fails (no room, a folder that takes no file)
// leaves the old file as it was, and the runtime's "can't write to file"
// line names it.
bool save_puzzle();
// A fresh play of puzzle_number (clamped to 1..996): the puzzle music unless
// it plays or the editor runs, a new background and scroll direction, the
// counters and the undo cells cleared, the lists emptied, and the file read
// into the board. A missing file gives an empty board; a short file loads the
// bytes it has, the rest stays space, and one line says so.
void load_puzzle();
