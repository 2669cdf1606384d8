/*
 * Shows the option rows and applies changes to the game state as they are made, saving the profile
 * once when the screen is left. Keys and touches both put a 1-based item into menu_hover, and
 * activate carries it out. A key's item is used in the same frame, while a touched one is stored
 * at the end of a frame and used when the touch is lifted. Options are wrapped into range before
 * their texts are looked up.
 */
#include "game/options_menu.h"

#include "game/dialog_overlay.h"
#include "game/frame_routines.h"
#include "game/game_output.h"
#include "game/game_state.h"
#include "game/main_menu.h"
#include "game/profile_file.h"
#include "game/text_routines.h"
#include "runtime/media/draw_commands.h"
#include "runtime/media/input_commands.h"

namespace {

constexpr float row_count = 8;
constexpr float speed_row = 3;
// The play screen sets key_delay to 10 minus this speed. A speed of 11 would give -1, which its
// countdown never raises to the 0 that its keys wait for.
constexpr float max_cursor_speed = 10;

// The items, row + 1.
enum OptionItem : int32_t {
  item_language = 1,
  item_background_scroll = 2,
  item_control_type = 3,
  item_cursor_speed = 4,
  item_clear_records = 5,
  item_how_to_play = 6,
  item_puzzle_editor = 7,
  item_exit = 8,
};

void activate(float item) {
  switch (whole(item)) {
    case item_language: game.language += 1; break;
    case item_background_scroll: game.background_scroll += 1; break;
    case item_control_type: game.control_type += 1; break;
    case item_clear_records: game.dialog_code = dialog_clear_records; break;
    case item_how_to_play: game_output.how_to_play(); break;
    case item_puzzle_editor: game_output.editor(); break;
    case item_exit: game.leave_screen = 1; break;
    // The Cursor Speed row has no activation of its own.
    default: break;
  }
}

// Row values that follow the options: the on/off and control type texts in
// both languages.
void rewrite_value_texts() {
  // Row r shows entry 15 + r, so row 1 reads 16 and, 30 entries further on, 46 for the other
  // language. Both are rewritten, so a language switch needs no extra step.
  at(game.menu_texts, 16) = at(game.on_off_texts, game.background_scroll);
  at(game.menu_texts, 46) = at(game.on_off_texts, game.background_scroll + 2);
  at(game.menu_texts, 17) = at(game.control_type_texts, game.control_type);
  at(game.menu_texts, 47) = at(game.control_type_texts, game.control_type + 3);
}

float row_y(float r) { return 52 + 22 * r; }

void draw_page() {
  draw_rect(0, 0, 320, 240, 0xFFFFFF);
  // Entry 1 is the main menu's "Options" row, reused as the title.
  draw_text(130, 10, language_text(game.menu_texts, 1, 3), 0);
  for (float r = 0; r < row_count; ++r) {
    draw_text(32, row_y(r), language_text(game.menu_texts, 6 + r, 30), 0);
    draw_text(200, row_y(r), language_text(game.menu_texts, 15 + r, 30), 0);
  }
  // 118 is row_y(speed_row), 52 + 22 * 3; these signs, the ticks and the touch band in
  // handle_speed_buttons must move with that row.
  draw_text(190, 118, String("-"), 0);
  draw_text(280, 118, String("+"), 0);
}

// "-" and "+" change the speed once per 10 frames while held.
void handle_speed_buttons() {
  if (game.pointer_button1 == 1 && game.key_delay == 0 && game.pointer_y > 116 && game.pointer_y < 136) {
    if (game.pointer_x > 188 && game.pointer_x < 200) {
      if (game.cursor_speed > 1) game.cursor_speed -= 1;
      game.key_delay = 10;
    }
    if (game.pointer_x > 278 && game.pointer_x < 290) {
      if (game.cursor_speed < max_cursor_speed) game.cursor_speed += 1;
      game.key_delay = 10;
    }
  }
  const String tick("'");
  for (float k = 1; k <= max_cursor_speed; ++k) draw_text(192 + 8 * k, 118, tick, 0);
  // Overdraws the first cursor_speed ticks in the highlight font: at speed 5, those from x 200 to
  // 232 of a scale that ends at 272.
  for (float k = 1; k <= game.cursor_speed; ++k) draw_text(192 + 8 * k, 118, tick, 1);
}

// One key per frame at most; each sets the delay whether or not it changed
// anything.
void handle_option_keys() {
  if (game.key_delay != 0) return;
  if (is_key_pressed(200) == 1) {
    if (menu.menu_row > 0) menu.menu_row -= 1;
    game.key_delay = 10;
  } else if (is_key_pressed(208) == 1) {
    if (menu.menu_row < row_count - 1) menu.menu_row += 1;
    game.key_delay = 10;
  } else if (is_key_pressed(205) == 1) {
    if (menu.menu_row == speed_row && game.cursor_speed < max_cursor_speed) game.cursor_speed += 1;
    game.key_delay = 10;
  } else if (is_key_pressed(203) == 1) {
    if (menu.menu_row == speed_row && game.cursor_speed > 1) game.cursor_speed -= 1;
    game.key_delay = 10;
  }
}

void run_options_frame() {
  read_mouse(game.pointer_x, game.pointer_y, game.pointer_button1, game.pointer_button2);
  handle_volume_keys();
  handle_option_keys();
  // A direction key handled just above has already set key_delay, so it wins over an action key in
  // the same frame.
  if (any_action_key() == 1 && game.dialog_code == 0 && game.key_delay == 0) {
    menu.menu_hover = menu.menu_row + 1;
    game.key_delay = 20;
  }
  // A key activates at once unless the screen is touched; a touch when it
  // is lifted. Neither waits for key_delay.
  if (game.pointer_button1 == 0 && menu.menu_hover > 0) {
    activate(menu.menu_hover);
    menu.menu_hover = 0;
  }
  // activate only adds 1, so the wrap must come before rewrite_value_texts: a background_scroll of
  // 2 would pick an on/off text of the other language.
  if (game.control_type > 1) game.control_type = 0;
  if (game.language > 1) game.language = 0;
  if (game.background_scroll > 1) game.background_scroll = 0;

  rewrite_value_texts();
  draw_page();
  handle_speed_buttons();

  // The row band ignores x.
  menu.menu_hover = 0;
  if (game.dialog_code == 0 && game.pointer_button1 == 1) {
    for (float r = 0; r < row_count; ++r) {
      if (game.pointer_y > 30 + 22 * (r + 1) && game.pointer_y < 46 + 22 * (r + 1)) {
        menu.menu_row = r;
        menu.menu_hover = r + 1;
      }
    }
  }
  draw_text(32, row_y(menu.menu_row), language_text(game.menu_texts, 6 + menu.menu_row, 30), 1);
  draw_text(200, row_y(menu.menu_row), language_text(game.menu_texts, 15 + menu.menu_row, 30), 1);

  // Comes after the page and the highlighted row so that the dialog lies on top, and shows in the
  // same frame in which activate set its code.
  if (game.dialog_code > 0) {
    update_dialog(39, 54, 10, 5, language_text(game.dialog_texts, game.dialog_code, 30), game.dialog_code);
  }
  if (game.key_delay > 0) game.key_delay -= 1;
  present_frame();
}

}  // namespace

void run_options_menu() {
  game.key_delay = 20;
  game.pointer_x = game.pointer_y = game.pointer_button1 = game.pointer_button2 = 0;
  menu.menu_row = 0;
  // The main menu leaves its loop with leave_screen set, so without this reset the loop below
  // would end before its first frame.
  game.leave_screen = 0;
  set_mouse_position(0, 0);

  while (game.leave_screen == 0) run_options_frame();

  if (!save_profile()) report_unsaved_profile();
  game_output.title_logo();
}
