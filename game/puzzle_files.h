// Puzzle files: "media/data/<number>.dat", 192 bytes, 12 rows of 16 cell
// bytes (row 0 first, each row from column 0), one CellKind per byte. They
// are read and written through file channel 1; a write ends with "sync".
//
// A file is read only when it is as the game writes it: 192 bytes, row 0
// (which lies under the top bar) all space, every other cell 0..9. Anything
// else under a puzzle's name is damaged (another size or such values, or
// something that cannot be read as a file: game_file_state): it gives an
// empty board, one console line says so once in a session, and a puzzle
// opened to play or edit says so on screen. A damaged puzzle is there: it is
// offered as the previous or next one, and the editor's save says it
// replaces it.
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
// load_puzzle for a puzzle the player opens to play (not a thumbnail): a
// damaged file is also told on screen.
void open_puzzle();
// The editor's load of puzzle_number: load_puzzle when its file is whole or
// missing (an empty board); a damaged file leaves the board and the rest as
// they were, and answers false.
bool load_puzzle_into_editor();
// True when something stands under the name of puzzle `number`'s file
// (1..996), readable or not.
bool puzzle_file_exists(float number);
