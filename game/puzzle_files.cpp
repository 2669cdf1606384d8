/*
 * Turns puzzle numbers into file names and moves boards between those files and game.board. A read
 * fills a local buffer first, and the board takes it only after every byte has passed, so a bad
 * file cannot leave half a puzzle there. A save builds its strings, writes the cells, closes the
 * file and then flushes it. The functions share game.puzzle_number and game.file_name.
 */
#include "game/puzzle_files.h"

#include <cstdint>
#include <cstdio>

#include "game/damaged_file.h"
#include "game/game_notice.h"
#include "game/game_output.h"
#include "game/game_state.h"
#include "game/save_memory.h"
#include "game/slide_rules.h"
#include "runtime/core/isaac_random.h"
#include "runtime/core/string_concat.h"
#include "runtime/files/file_channels.h"

namespace {

constexpr int32_t puzzle_channel = 1;
constexpr int32_t puzzle_file_size = 192;

using PuzzleCells = uint8_t[puzzle_file_size];

// Reads the file named in file_name into `cells` when it is there and as
// the game writes it; a damaged one (unreadable, of another size, with a
// value the game does not write) prints its console line.
PuzzleFile read_puzzle_cells(PuzzleCells& cells) {
  const GameFile state = game_file_state(game.file_name);
  if (state == GameFile::missing) return PuzzleFile::missing;
  if (state == GameFile::unreadable) {
    report_unreadable_file(game.file_name);
    return PuzzleFile::damaged;
  }
  const int32_t size = file_size(game.file_name);
  // The size is tested before the open, so a true as_written also means that the channel is open
  // and must be closed below.
  bool as_written = size == puzzle_file_size && file_open(puzzle_channel, game.file_name, 1) != 0;
  if (as_written) {
    for (int32_t i = 0; i < puzzle_file_size; ++i) {
      file_read_byte(puzzle_channel, game.byte_value);
      cells[i] = static_cast<uint8_t>(game.byte_value);
      const bool top_row = i < 16;
      // Bytes 0..15 are row 0 and must be space; bytes 16..191 may go up to the wall kind.
      if (top_row ? game.byte_value != cell_space : game.byte_value > cell_wall) as_written = false;
    }
    file_close(puzzle_channel);
  }
  if (!as_written) {
    report_damaged_file(game.file_name, size, puzzle_file_size);
    return PuzzleFile::damaged;
  }
  return PuzzleFile::whole;
}

void clamp_puzzle_number() {
  if (game.puzzle_number < 1) game.puzzle_number = 1;
  if (game.puzzle_number > 996) game.puzzle_number = 996;
}

}  // namespace

void set_puzzle_file_name(float number) { game.file_name = String("media/data/") + number + ".dat"; }

bool save_puzzle() {
  char name[kPathSize];
  // A plain buffer holds the name for the failure message, since building the String may be what
  // runs out of memory.
  std::snprintf(name, sizeof name, "media/data/%d.dat", static_cast<int>(game.puzzle_number));
  String sync;
  if (!build_for_save(name, [&] {
        set_puzzle_file_name(game.puzzle_number);
        sync = "sync";
      })) {
    return false;
  }
  if (file_open(puzzle_channel, game.file_name, 0) == 0) return false;
  for (float row = 0; row <= 11; ++row) {
    for (float col = 0; col <= 15; ++col) file_write_byte(puzzle_channel, whole(at(game.board, col, row)));
  }
  // A failed close counts as a failed save, so the sync runs only after a successful one.
  if (file_close(puzzle_channel) == 0) return false;
  sync_saved_file(sync, &game.shell_status);
  return true;
}

PuzzleFile load_puzzle() {
  if (game.editor_mode == 0 && game.music_track != track_puzzle) {
    game_output.play_music(String("media/frenchip.ogg"), 1);
    game.music_track = track_puzzle;
  }
  game.background_tile = static_cast<float>(random_int(6));
  // A draw of 0 for both is repeated, so at least one component is nonzero.
  do {
    game.scroll_dx = static_cast<float>(random_int(2) - 1);
    game.scroll_dy = static_cast<float>(random_int(2) - 1);
  } while (game.scroll_dx == 0 && game.scroll_dy == 0);
  game.board_scanned = game.move_count = game.background_x = game.background_y = 0;
  game.pad_count = game.slider_count = game.completion_state = 0;
  reset_puzzle_state();
  // No undo may carry a slider across puzzles or plays.
  clear_undo_cells();
  clamp_puzzle_number();
  set_puzzle_file_name(game.puzzle_number);
  PuzzleCells cells;
  const PuzzleFile answer = read_puzzle_cells(cells);
  if (answer == PuzzleFile::whole) {
    for (int32_t row = 0; row <= 11; ++row) {
      float* board_cells = board_row(row);
      // Bytes run row by row: column 3 of row 2 is byte 16 * 2 + 3 = 35.
      for (int32_t col = 0; col <= 15; ++col) board_cells[col] = cells[16 * row + col];
    }
  }
  game.file_found = 0;
  return answer;
}

void open_puzzle() {
  if (load_puzzle() == PuzzleFile::damaged) post_notice(notice_puzzle_damaged, game.puzzle_number);
}

// The file is read twice: load_puzzle empties the board before it reads, so the check must come
// first for a damaged file to leave the board alone. The clamped number and file_name stay changed
// even when the answer is false.
bool load_puzzle_into_editor() {
  clamp_puzzle_number();
  set_puzzle_file_name(game.puzzle_number);
  PuzzleCells cells;
  if (read_puzzle_cells(cells) == PuzzleFile::damaged) return false;
  load_puzzle();
  return true;
}

// Sets file_name to the puzzle asked about, except when the number is out of range.
bool puzzle_file_exists(float number) {
  if (number < 1 || number > 996) return false;
  set_puzzle_file_name(number);
  return game_file_state(game.file_name) != GameFile::missing;
}
