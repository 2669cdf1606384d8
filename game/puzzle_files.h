// Puzzle files: "media/data/<number>.dat", 192 bytes, 12 rows of 16 cell
// bytes (row 0 first, each row from column 0), one CellKind per byte. They
// are read and written through file channel 1; a write ends with "sync".
//
// A file is read only when it is as the game writes it: 192 bytes, row 0
// (which lies under the top bar) all space, every other cell 0..9. Any other
// file is damaged: it gives an empty board, as a missing file does, and one
// console line says so once in a session.
#pragma once

// "media/data/" + number (the runtime's number text) + ".dat".
void set_puzzle_file_name(float number);
// The numbers of the puzzles that come with the game, 1 .. 96.
inline constexpr float shipped_puzzle_count = 96;

enum class PuzzleFile { missing, whole, damaged };

// Writes the board as the file of puzzle_number; true when the file on the
// card holds it. A save that fails (no room, a folder that takes no file)
// leaves the old file as it was, and the runtime's "can't write to file"
// line names it.
bool save_puzzle();
// A fresh play of puzzle_number (clamped to 1..996): the puzzle music unless
// it plays or the editor runs, a new background and scroll direction, the
// counters and the undo cells cleared, the lists emptied, and the file read
// into the board. Answers what the file was; the board stays empty unless it
// was whole.
PuzzleFile load_puzzle();
// load_puzzle for a puzzle the player opens to play or edit (not a
// thumbnail): a damaged file is also told on screen.
void open_puzzle();
// True when puzzle `number` (1..996) has a file.
bool puzzle_file_exists(float number);
