/*
 * Shows pages of puzzle thumbnails and starts the play screen on the one chosen by key or touch.
 * run_puzzle_select resets the input state, creates the page screen and repeats run_select_frame
 * until leave_screen is set. Each frame renders the page if page_rendered is 0, reads the keys and
 * pointer, moves the cursor and draws. Page changes only clear page_rendered, so the new page
 * appears in the next frame. select_page and select_slot together give the puzzle number, and
 * key_delay spaces out the input.
 */
#include "game/puzzle_select.h"

#include "game/frame_routines.h"
#include "game/game_output.h"
#include "game/game_state.h"
#include "game/main_menu.h"
#include "game/profile_file.h"
#include "game/puzzle_files.h"
#include "game/text_routines.h"
#include "runtime/core/string_concat.h"
#include "runtime/media/draw_commands.h"
#include "runtime/media/graphics_backend.h"
#include "runtime/media/input_commands.h"

constinit SelectFields select_fields;

namespace {

SelectFields& s = select_fields;

constexpr int32_t page_screen = 1;
constexpr int32_t page_sprite = 2000;
constexpr int32_t mini_tile_sprite = 700;  // + CellKind, 4 x 4
constexpr int32_t thumbnail_frame_sprite = 850;
constexpr int32_t cursor_frame_sprite = 851;
// The last page ends at puzzle 82 * 12 + 12 = 996, the highest number load_puzzle accepts.
constexpr float last_page = 82;

// Twelve puzzle files and 2,112 mini tiles: drawn only when the page changes.
void render_page() {
  use_screen(page_screen);
  draw_rect(0, 0, 320, 240, 0xFFFFFF);
  // puzzle_number serves as the loop counter because load_puzzle takes its puzzle from there; page
  // 2 runs through 25..36. The frame sets it back to the selected puzzle afterwards.
  game.puzzle_number = s.select_page * 12 + 1;
  s.render_col = s.render_row = 0;
  while (game.puzzle_number < (s.select_page + 1) * 12 + 1) {
    // Each load overwrites the shared board and resets the play counters, so nothing on the board
    // survives a page rendering.
    load_puzzle();
    const int32_t left = 74 * whole(s.render_col);
    const int32_t top = 55 * whole(s.render_row);
    const float* rows[12];
    for (int32_t j = 1; j <= 11; ++j) rows[j] = board_row(j);
    for (int32_t i = 0; i <= 15; ++i) {
      for (int32_t j = 1; j <= 11; ++j) {
        // Row 1 starts at y 34, one pixel inside the frame drawn at 16, 33. The 16 x 11 tiles of 4
        // pixels cover 64 x 44 pixels.
        draw_sprite(mini_tile_sprite + whole(rows[j][i]), 17 + 4 * i + left, 30 + 4 * j + top);
      }
    }
    draw_sprite(thumbnail_frame_sprite, 16 + left, 33 + top);
    // The index equals the puzzle number: page 2, column 1, row 1 gives 1 + 4 + 24 + 1 = 30.
    const float record = at(game.records, s.render_col + 4 * s.render_row + 12 * s.select_page + 1);
    draw_small_text(static_cast<float>(72 + left), static_cast<float>(70 + top), shown_record(record));
    game.puzzle_number += 1;
    s.render_col += 1;
    if (s.render_col == 4) {
      s.render_row += 1;
      s.render_col = 0;
    }
  }
  use_screen(-1);
  s.page_rendered = 1;
}

// While a touch is latched: the thumbnail under the pointer takes the cursor,
// and the arrow under it is marked.
void find_pointer_targets() {
  s.arrow_hover = 0;
  s.select_hover = 0;
  if (menu.press_latch != 1) return;
  const float px = game.pointer_x;
  const float py = game.pointer_y;
  for (float b = 0; b < 3; ++b) {
    for (float a = 0; a < 4; ++a) {
      // The bounds are exclusive and leave gaps between thumbnails: column 0 ends at x 80 and
      // column 1 begins at 90. A touch in a gap keeps the cursor where it was but sets no hover.
      if (px > 16 + 74 * a && px < 80 + 74 * a && py > 33 + 55 * b && py < 77 + 55 * b) {
        s.select_slot = a + 4 * b + 1;
        s.select_hover = s.select_slot;
        s.select_cursor_x = 15 + 74 * a;
        s.select_cursor_y = 32 + 55 * b;
      }
    }
  }
  if (py > 211 && py < 235) {
    if (px > 95 && px < 115) s.arrow_hover = 1;
    if (px > 207 && px < 227) s.arrow_hover = 2;
  }
}

// A held arrow turns one page each time key_delay has run down from 20, and is drawn marked in the
// meantime.
void handle_arrows() {
  if (s.arrow_hover == 1) {
    draw_text(100, 216, String("<"), 1);
    if (game.key_delay == 0 && s.select_page > 0) {
      s.select_page -= 1;
      s.page_rendered = 0;
      game.key_delay = 20;
    }
  }
  if (s.arrow_hover == 2) {
    draw_text(212, 216, String(">"), 1);
    if (game.key_delay == 0) {
      s.select_page += 1;
      s.page_rendered = 0;
      game.key_delay = 20;
    }
  }
}

// One key per frame: the first that moves the cursor sets the delay.
void handle_cursor_keys() {
  if (game.key_delay != 0) return;
  // Slot and cursor position must change together. The cursor stands at y 32, 87 or 142 and x 15,
  // 89, 163 or 237, so these limits stop it at the outer rows and columns.
  if (is_key_pressed(200) == 1 && s.select_cursor_y > 32) {
    s.select_cursor_y -= 55;
    s.select_slot -= 4;
    game.key_delay = 10;
  }
  if (game.key_delay == 0 && is_key_pressed(208) == 1 && s.select_cursor_y < 142) {
    s.select_cursor_y += 55;
    s.select_slot += 4;
    game.key_delay = 10;
  }
  if (game.key_delay == 0 && is_key_pressed(205) == 1 && s.select_cursor_x < 232) {
    s.select_cursor_x += 74;
    s.select_slot += 1;
    game.key_delay = 10;
  }
  if (game.key_delay == 0 && is_key_pressed(203) == 1 && s.select_cursor_x > 84) {
    s.select_cursor_x -= 74;
    s.select_slot -= 1;
    game.key_delay = 10;
  }
}

// "001 - 012" .. "985 - 996".
void draw_page_label() {
  // page_first is 12p + 1 and so is never exactly 100: page 8 starts at 97 and page 9 at 109. For
  // page 0 the second test replaces the "01" of the first with "001".
  s.page_first = s.select_page * 12 + 1;
  const String first(s.page_first);
  if (s.page_first < 100) s.page_label_from = "0" + first;
  if (s.page_first < 10) s.page_label_from = "00" + first;
  if (s.page_first > 100) s.page_label_from = first;
  const float last = s.page_first + 11;
  s.page_label_to = last < 100 ? "0" + String(last) : String(last);
  draw_text(129, 216, s.page_label_from + " - " + s.page_label_to, 0);
}

void run_select_frame() {
  if (s.page_rendered == 0) render_page();
  draw_sprite(page_sprite, 0, 0);

  // Key 54 is asked first, so with both held only it acts.
  if (game.key_delay == 0 && is_key_pressed(54) == 1) {
    s.select_page += 1;
    s.page_rendered = 0;
    game.key_delay = 10;
  }
  if (game.key_delay == 0 && is_key_pressed(42) == 1) {
    s.select_page -= 1;
    s.page_rendered = 0;
    game.key_delay = 10;
  }

  draw_text(121, 8, String(game.language == 1 ? "W#hle Puzzle" : "Select Puzzle"), 0);
  draw_text(138, 196, String("Puzzles"), 0);
  draw_text(100, 216, String("<"), 0);
  draw_text(212, 216, String(">"), 0);

  if (any_action_key() == 1 && game.key_delay == 0) {
    menu.press_latch = 1;
    game.action_pressed = 1;
  }
  read_mouse(game.pointer_x, game.pointer_y, game.pointer_button1, game.pointer_button2);
  if (game.pointer_button1 == 1 && game.key_delay == 0 && menu.press_latch == 0) menu.press_latch = 1;
  // A release during key_delay is not lost: the latch stays set and the release is taken once the
  // delay reaches 0.
  if (game.pointer_button1 == 0 && menu.press_latch == 1 && s.select_chosen == 0 && game.key_delay == 0) {
    // The thumbnail the touch was held on in the last frame.
    if (s.select_hover > 0) s.select_chosen = s.select_hover;
    menu.press_latch = 0;
  }
  // Has to follow the release test, because it zeroes select_hover, which that test still needs
  // from the last frame.
  find_pointer_targets();
  game.puzzle_number = s.select_page * 12 + s.select_slot;
  handle_arrows();
  handle_volume_keys();
  handle_cursor_keys();
  draw_sprite(cursor_frame_sprite, whole(s.select_cursor_x + 1), whole(s.select_cursor_y + 1));

  if (s.select_chosen > 0 || game.action_pressed == 1) game.leave_screen = 1;
  if (game.key_delay > 0) game.key_delay -= 1;
  // The page keys and arrows may step one past either end; the page is
  // brought back before it is shown.
  if (s.select_page < 0) s.select_page = 0;
  if (s.select_page > last_page) s.select_page = last_page;
  draw_page_label();
  present_frame();
}

}  // namespace

void run_puzzle_select() {
  if (s.select_cursor_x == 0 && s.select_cursor_y == 0) {
    s.select_cursor_x = 15;
    s.select_cursor_y = 32;
  }
  // Rebuilds the slot from the kept cursor: x 89 and y 87 give 1 + 1 * 4 + 1 = 6.
  s.select_slot = (s.select_cursor_x - 15) / 74 + (s.select_cursor_y - 32) / 55 * 4 + 1;
  // A key still held from the screen before has no effect for the first 20 frames.
  game.key_delay = 20;
  s.select_chosen = 0;
  game.action_pressed = 0;
  menu.press_latch = 0;
  s.page_rendered = s.render_col = s.render_row = 0;
  s.select_hover = s.arrow_hover = 0;
  game.pointer_x = game.pointer_y = 0;
  game.leave_screen = 0;
  set_mouse_position(0, 0);
  create_screen(page_screen, page_sprite, 320, 240);

  while (game.leave_screen == 0) run_select_frame();

  // Worked out again because the cursor keys and the page limits act after the frame has set
  // puzzle_number.
  game.puzzle_number = s.select_page * 12 + s.select_slot;
  game_output.play_loop();
}
