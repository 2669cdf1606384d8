#include "game/puzzle_editor.h"

#include "game/dialog_overlay.h"
#include "game/frame_routines.h"
#include "game/game_state.h"
#include "game/play_screen.h"
#include "game/puzzle_editor_test_play.h"
#include "game/slide_rules.h"
#include "game/text_routines.h"
#include "runtime/media/draw_commands.h"
#include "runtime/media/input_commands.h"

EditorFields editor;

namespace {

constexpr float bar_sprite = 1005;
constexpr float first_cell_sprite = 114;  // a cell kind k and tool slot s are sprite 114 + k or s
constexpr float background_sprite = 1100;
constexpr float tool_indicator_sprite = 1001;
constexpr float cursor_sprite = 200;

constexpr float last_paint_slot = 9;
constexpr float slot_load_save = 10, slot_clear = 11, slot_number_down = 12, slot_number_up = 13;
constexpr float slot_test = 14, slot_exit = 15;
constexpr float number_repeat_after = 30;  // frames a number slot is held before it repeats
constexpr float number_repeat_every = 3;

bool no_dialog() { return game.dialog_code == 0; }
bool on_board() { return game.pos_y > 0; }
float cursor_step_delay() { return 10 - game.cursor_speed; }

void enter_editor() {
  game.editor_mode = 1;
  game.key_delay = 30;
  game.action_pressed = game.leave_screen = 0;
  reset_puzzle_state();
  game.pointer_x = game.pointer_y = game.pos_x = game.pos_y = 0;
  set_mouse_position(0, 0);
  editor.current_tool = editor.pressed_slot = editor.bar_command = 0;
}

// 42 goes left along the bar, or from the board straight to the exit slot
// (at once, without waiting for the delay); 54 goes right along the bar, or
// from the board to slot 0.
void handle_bar_keys() {
  if (is_key_pressed(42) != 0) {
    if (!on_board() && game.key_delay == 0) {
      game.pos_x -= 20;
      game.key_delay = cursor_step_delay();
    } else if (on_board()) {
      game.pos_x = 300;
      game.pos_y = 0;
      game.key_delay = cursor_step_delay();
    }
  }
  if (is_key_pressed(54) != 0 && game.key_delay == 0) {
    if (on_board()) {
      game.pos_x = game.pos_y = 0;
    } else {
      game.pos_x += 20;
    }
    game.key_delay = cursor_step_delay();
  }
}

void draw_bar_and_background() {
  for (float k = 0; k <= 16; ++k) draw_sprite(whole(bar_sprite), whole(20 * k), 0);
  for (float s = 1; s <= slot_exit; ++s) draw_sprite(whole(first_cell_sprite + s), whole(20 * s), 0);
  for (float i = 0; i <= 7; ++i) {
    for (float j = 0; j <= 5; ++j) draw_sprite(whole(background_sprite), whole(40 * i), whole(20 + 40 * j));
  }
  draw_sprite(whole(tool_indicator_sprite), whole(20 * editor.current_tool), 0);
}

// The four cursor keys share one delay test, so two of them move diagonally.
void handle_cursor_keys() {
  if (game.key_delay != 0) return;
  bool moved = false;
  if (is_key_pressed(200) != 0) {
    if (game.pos_y > 0) game.pos_y -= 20;
    moved = true;
  }
  if (is_key_pressed(208) != 0) {
    game.pos_y += 20;
    moved = true;
  }
  if (is_key_pressed(203) != 0) {
    game.pos_x -= 20;
    moved = true;
  }
  if (is_key_pressed(205) != 0) {
    game.pos_x += 20;
    moved = true;
  }
  if (moved) game.key_delay = cursor_step_delay();
}

// On the board the cursor stops at the edges; on the bar it wraps.
void keep_cursor_in_bounds() {
  if (on_board()) {
    if (game.pos_x < 0) game.pos_x = 0;
    if (game.pos_x > 300) game.pos_x = 300;
  } else {
    if (game.pos_x < 0) game.pos_x = 300;
    if (game.pos_x > 300) game.pos_x = 0;
  }
  if (game.pos_y < 0) game.pos_y = 0;
  if (game.pos_y > 220) game.pos_y = 220;
  editor.editor_col = static_cast<float>(whole(game.pos_x / 20));
  editor.editor_row = static_cast<float>(whole(game.pos_y / 20));
}

bool is_command_slot(float slot) {
  return slot == slot_load_save || slot == slot_clear || slot == slot_test || slot == slot_exit;
}

// The puzzle number: one step when a press on slot 12 or 13 begins (after
// the delay, as every bar press), then, while it is held there, a steady
// step every number_repeat_every frames from number_repeat_after frames on.
void step_puzzle_number(bool press) {
  const float slot = editor.editor_col;
  const bool on_number = press && !on_board() && (slot == slot_number_down || slot == slot_number_up);
  if (!on_number || slot != editor.number_slot) editor.number_held = 0;
  if (!on_number || (editor.number_held == 0 && game.key_delay != 0)) return;
  const float held = editor.number_held;
  if (held == 0 || (held >= number_repeat_after && whole(held - number_repeat_after) % whole(number_repeat_every) == 0)) {
    game.puzzle_number += slot == slot_number_up ? 1 : -1;
  }
  editor.number_held += 1;
  editor.number_slot = slot;
}

// A press is a touch or an action key, held or new, and counts only while no
// dialog is open. On the bar it picks a paint tool, notes a command slot or
// steps the puzzle number. On the board it paints, waiting only for
// paint_lock.
void handle_press() {
  const bool press = no_dialog() && (game.pointer_button1 == 1 || game.action_pressed == 1);
  if (press && !on_board() && game.key_delay == 0) {
    editor.pressed_slot = editor.editor_col;
    if (editor.pressed_slot <= last_paint_slot) {
      editor.current_tool = editor.pressed_slot;
      game.key_delay = 20;
    }
  }
  // A touch runs its command when it is lifted on a command slot; the slot
  // under the touch while it was held is the one noted.
  if (game.pointer_button1 == 0) {
    editor.bar_command = !on_board() && is_command_slot(editor.editor_col) ? editor.pressed_slot : 0;
    if (on_board()) editor.pressed_slot = 0;
  } else {
    editor.bar_command = 0;
  }
  if (press && on_board() && editor.paint_lock == 0) {
    at(game.board, editor.editor_col, editor.editor_row) = editor.current_tool;
  }
  if (no_dialog() && game.pointer_button2 == 1 && on_board()) {
    editor.current_tool = at(game.board, editor.editor_col, editor.editor_row);
  }
  step_puzzle_number(press);
}

void draw_board() {
  for (float row = 0; row <= 11; ++row) {
    for (float col = 0; col <= 15; ++col) {
      const float kind = at(game.board, col, row);
      if (kind >= cell_yellow_pad && kind <= cell_pink_slider) {
        draw_sprite(whole(first_cell_sprite + kind), whole(20 * col), whole(20 * row));
      }
      if (kind == cell_wall) draw_wall_cell(col, row);
    }
  }
}

// Load/save opens its menu (a save of unequal counts is warned about when
// it is chosen there); clear, test and exit as their slots say.
void run_command() {
  if (editor.editor_col == slot_load_save) {
    game.dialog_code = dialog_load_save;
    game.key_delay = 20;
  }
  if (editor.pressed_slot == slot_clear) game.dialog_code = dialog_clear;
  if (editor.pressed_slot == slot_test) {
    if (editor.counts_differ == 0) {
      run_test_play();
    } else {
      game.dialog_code = dialog_test_warning;
    }
  }
  if (editor.pressed_slot == slot_exit) game.dialog_code = dialog_editor_exit;
  editor.pressed_slot = 0;
  game.key_delay = 30;
}

void editor_frame() {
  if (no_dialog()) handle_bar_keys();
  game.move_count = 0;  // a test play counts from 0
  // Every dialog of the editor opens on "Cancel", the load/save menu on its
  // cancel item.
  if (no_dialog()) dialog.dialog_choice = 0;
  handle_volume_keys();
  draw_bar_and_background();

  read_mouse(game.pointer_x, game.pointer_y, game.pointer_button1, game.pointer_button2);
  // The cursor follows a touch only while no dialog is open: the touch that
  // answers a dialog leaves it where it was, not on the board under the box.
  if (game.pointer_button1 == 1 && no_dialog()) {
    game.pos_x = static_cast<float>(whole(game.pointer_x / 20) * 20);
    game.pos_y = static_cast<float>(whole(game.pointer_y / 20) * 20);
  }
  if (no_dialog()) handle_cursor_keys();
  keep_cursor_in_bounds();
  game.action_pressed = no_dialog() && any_action_key() == 1 ? 1.0f : 0.0f;
  handle_press();

  count_editor_board();
  draw_board();
  // The slot's name below the bar (which has no room for it), as far left
  // as it needs to end inside the screen.
  if (!on_board()) {
    const String& label = language_text(game.tool_texts, editor.editor_col, 20);
    draw_small_text(fit_small_text(game.pos_x, label), 24, label);
  }
  if (game.pointer_button1 == 0 && !on_board() && is_command_slot(editor.bar_command) && game.key_delay == 0) {
    run_command();
  }
  if (game.dialog_code > 0) {
    update_dialog(39, 54, 10, 5, language_text(game.editor_texts, game.dialog_code - 21, 9), game.dialog_code - 6);
    editor.paint_lock = 20;
  }
  if (game.key_delay > 0) game.key_delay -= 1;
  if (editor.paint_lock > 0) editor.paint_lock -= 1;
  if (game.puzzle_number < 1) game.puzzle_number = 996;
  if (game.puzzle_number > 996) game.puzzle_number = 1;

  draw_puzzle_number();
  if (editor.current_tool > 0 && on_board() && no_dialog()) {
    draw_sprite(whole(first_cell_sprite + editor.current_tool), whole(game.pos_x), whole(game.pos_y));
  }
  if (no_dialog()) draw_sprite(whole(cursor_sprite), whole(game.pos_x), whole(game.pos_y));
  present_frame();
}

}  // namespace

void count_editor_board() {
  for (int c = 0; c < 4; ++c) editor.editor_pads[c] = editor.editor_sliders[c] = 0;
  for (float row = 0; row <= 11; ++row) {
    for (float col = 0; col <= 15; ++col) {
      const float kind = at(game.board, col, row);
      if (kind >= cell_yellow_pad && kind <= cell_pink_pad) editor.editor_pads[whole(kind - cell_yellow_pad)] += 1;
      if (kind >= cell_yellow_slider && kind <= cell_pink_slider) {
        editor.editor_sliders[whole(kind - cell_yellow_slider)] += 1;
      }
    }
  }
  editor.counts_differ = 0;
  for (int c = 0; c < 4; ++c) {
    if (editor.editor_pads[c] == editor.editor_sliders[c]) continue;
    editor.counts_differ = 1;
    dialog.warning_colour = static_cast<float>(c);
  }
}

void run_editor() {
  enter_editor();
  while (game.leave_screen == 0) editor_frame();
  game.leave_screen = 0;
}
