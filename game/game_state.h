// The game's program-wide state: the board, the lists, the options, the
// counters and the text tables that every screen reads and writes.
//
// Every number of the game is a float32, whole numbers included (cell kinds,
// indices, counters, 0/1 flags). Where a number is used as an index, a sprite
// number, a coordinate or a byte to write it is truncated toward zero.
//
// Every element access goes through `at`, which checks the index as the
// runtime's arrays do: a negative first index counts once from the end, and
// any index still outside the array ends the program with error 9. The board
// is indexed [column][row]; the first index varies fastest.
//
// The state is constant-initialised: every String and array is empty before
// any constructor runs, and only cursor_speed, music_volume and puzzle_number
// start other than 0. `game_main` dimensions the arrays once.
#pragma once

#include <cstdint>

#include "game/game_records.h"
#include "runtime/core/data_read.h"
#include "runtime/core/number_array.h"
#include "runtime/core/number_convert.h"
#include "runtime/core/record_array.h"
#include "runtime/core/string_type.h"

// The enumerations of the game, held as float32 like every game number.

// CellKind: one byte per cell in the puzzle files. A pad and the slider of
// the same colour differ by 4; a cell is free below 5 and blocks from 5 up.
inline constexpr float cell_space = 0;
inline constexpr float cell_yellow_pad = 1;
inline constexpr float cell_blue_pad = 2;
inline constexpr float cell_green_pad = 3;
inline constexpr float cell_pink_pad = 4;
inline constexpr float cell_yellow_slider = 5;
inline constexpr float cell_blue_slider = 6;
inline constexpr float cell_green_slider = 7;
inline constexpr float cell_pink_slider = 8;
inline constexpr float cell_wall = 9;

// SlideDirection: the selection cursor of a direction is sprite 101 + it.
inline constexpr float dir_none = 0;
inline constexpr float dir_right = 1;
inline constexpr float dir_down = 2;
inline constexpr float dir_left = 3;
inline constexpr float dir_up = 4;

// ControlType: "Default" starts a slide when the selection is released,
// "Direct" as soon as a free direction is chosen.
inline constexpr float control_default = 0;
inline constexpr float control_direct = 1;

// CompletionState.
inline constexpr float state_playing = 0;
inline constexpr float state_completed = 1;  // in this frame: record and stars pending
inline constexpr float state_celebrated = 2;

// MusicTrack.
inline constexpr float track_none = 0;
inline constexpr float track_menu = 1;    // "media/fishland.ogg"
inline constexpr float track_puzzle = 2;  // "media/frenchip.ogg"
inline constexpr float track_win = 3;     // "media/win.ogg"

// DialogCode: the open dialog overlay, 0 = none.
inline constexpr float dialog_none = 0;
inline constexpr float dialog_previous = 1;
inline constexpr float dialog_next = 2;
inline constexpr float dialog_restart = 3;
inline constexpr float dialog_undo = 4;
inline constexpr float dialog_exit = 5;
inline constexpr float dialog_complete = 8;
inline constexpr float dialog_save = 22;
inline constexpr float dialog_load = 23;
inline constexpr float dialog_clear = 24;
inline constexpr float dialog_warning = 25;
inline constexpr float dialog_test_warning = 26;
inline constexpr float dialog_editor_exit = 28;
inline constexpr float dialog_load_save = 29;
inline constexpr float dialog_clear_records = 30;
inline constexpr float dialog_back_to_select = 61;

// The action keys, asked in this order.
inline constexpr int32_t action_scan_codes[5] = {57, 30, 31, 32, 17};

struct GameState {
  NumberArray<float> board;          // [100][100]: CellKind by [column][row]; 16 x 12 used
  NumberArray<float> editor_backup;  // [100][100]: the editor's board during a test play
  NumberArray<float> records;        // [1000]: fewest moves per puzzle, 0 = none; 0..99 persist
  NumberArray<float> record_copy;    // [1000]: the records table's working copy
  NumberArray<float> title_bitmap;   // [31][31]: the title bitmap, 31 x 7 used

  RecordArray<PadRecord> pad_list;
  RecordArray<SliderRecord> slider_list;
  RecordArray<StarParticle> star_list;
  RecordArray<TitleBlock> title_block_list;

  // Options: profile option bytes 1 to 4.
  float language = 0;           // 0 English, 1 German
  float control_type = 0;       // ControlType
  float background_scroll = 0;  // 0 on, 1 off
  float cursor_speed = 3;       // 1..10; cursor key repeat every 10 - cursor_speed frames

  float music_volume = 0.8f;  // 0..1 in steps of 0.1; not stored
  float puzzle_number = 1;    // 1..996

  float move_count = 0;        // slides started on this puzzle, less undos
  float completion_state = 0;  // CompletionState
  float slider_count = 0;      // listed by the board scan
  float pad_count = 0;
  float covered_pads = 0;  // recounted every frame
  float board_scanned = 0;

  // The last slide: where it started and the last cell it reached.
  float undo_start_x = 0, undo_start_y = 0;
  float undo_end_x = 0, undo_end_y = 0;

  float background_tile = 0;                 // 0..6: sprite 1100 + tile
  float background_x = 0, background_y = 0;  // 0..39
  float scroll_dx = 0, scroll_dy = 0;        // -1, 0 or 1, never both 0

  float editor_mode = 0;          // 1 while the editor runs: the play screen is in TEST MODE
  float dialog_code = 0;          // DialogCode
  float pending_menu_choice = 0;  // 1: the main menu goes straight to the puzzle select
  float music_track = 0;          // MusicTrack
  float key_delay = 0;            // frames before keys act again
  float leave_screen = 0;
  float action_pressed = 0;

  float pointer_x = 0, pointer_y = 0, pointer_button1 = 0, pointer_button2 = 0;

  String device_name;       // the platform's answer for "device"
  float profile_found = 0;  // 1 when the profile was read at start-up

  // Working variables of the file routines.
  String file_name;
  float file_found = 0;
  int32_t byte_value = 0;
  int32_t word_value = 0;
  float shell_status = 0;

  float item_counter = 0;                 // the sprite load_tile_sheet is cutting
  float pos_x = 0, pos_y = 0;             // load_tile_sheet's tile position; the editor's cursor
  float glyph_code = 0, glyph_index = 0;  // draw_text's working variables

  // Text tables (text_tables.cpp): the text of the current language is the
  // English index plus the table's language offset times `language`.
  RecordArray<String> control_type_texts;  // 6, offset 3
  RecordArray<String> tool_texts;          // 40, offset 20
  RecordArray<String> language_names;      // 2, indexed by the language shown
  RecordArray<String> on_off_texts;        // 10, offset 2
  RecordArray<String> menu_texts;          // 100, main menu offset 3, options offset 30
  RecordArray<String> dialog_texts;        // 150, offset 30
  RecordArray<String> editor_texts;        // 30, offset 9
  RecordArray<String> notice_texts;        // 48, offset 24 (game_notice.h)
};

extern GameState game;

// The title bitmap as the DATA table: 7 rows of 31 items, row 0 first, each
// 0 or 1 (title_data.cpp).
inline constexpr int32_t title_data_count = 217;
extern const DataItem (&data_table)[title_data_count];
extern DataBlock data_block;

// A game number as a command's int: truncated toward zero (saturating).
inline int32_t whole(float value) { return saturate_to_int32(value); }

// Element [i][j] of a game array; the float indices are truncated toward zero.
inline float& at(NumberArray<float>& array, float i, float j = 0) { return *array.element_at(whole(i), whole(j)); }
// The 16 cells of one board row, columns 0..15, after one check of both
// ends (the first index varies fastest, so a row's cells lie side by side).
inline float* board_row(int32_t row) {
  game.board.element_at(15, row);
  return game.board.element_at(0, row);
}
template <class T>
T& at(RecordArray<T>& array, float i) {
  return *array.element_at(whole(i), 0);
}

// The text of the current language: table[english_index + offset x language].
inline String& language_text(RecordArray<String>& table, float english_index, float offset) {
  return at(table, english_index + offset * game.language);
}

// 1 when an action key (57, 30, 31, 32, 17) is down (is_key_pressed).
float any_action_key();
