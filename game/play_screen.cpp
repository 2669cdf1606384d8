#include "game/play_screen.h"

#include "game/dialog_overlay.h"
#include "game/frame_routines.h"
#include "game/game_notice.h"
#include "game/game_output.h"
#include "game/game_state.h"
#include "game/profile_file.h"
#include "game/puzzle_editor_test_play.h"
#include "game/puzzle_files.h"
#include "game/text_routines.h"
#include "game/title_stars.h"
#include "runtime/core/math_commands.h"
#include "runtime/media/draw_commands.h"
#include "runtime/media/input_commands.h"

PlayFields play;

namespace {

constexpr float background_sprite = 1100;
constexpr float bar_sprite = 1005;
constexpr float first_button_sprite = 106;
constexpr float moves_icon_sprite = 113;
constexpr float record_icon_sprite = 114;
constexpr float first_wall_sprite = 401;
constexpr float highlight_sprite = 200;
constexpr float first_cursor_sprite = 101;

bool no_dialog() { return game.dialog_code == 0; }
bool on_top_bar() { return play.cursor_y < 20; }
bool is_slider(float kind) { return kind >= cell_yellow_slider && kind <= cell_pink_slider; }
// The top-bar button under the highlight, 1..5.
float button_under_cursor() { return (play.highlight_x - 14) / 32 + 1; }

void enter_play_screen() {
  game.key_delay = 30;
  play.key_control = 1;
  game.leave_screen = game.board_scanned = 0;
  play.cursor_x = play.cursor_y = 0;
  game.covered_pads = game.slider_count = 0;
  play.bar_pressed = 0;
  game.completion_state = game.dialog_code = 0;
  // The editor's test play keeps the editor's board: its entry comes with the
  // editor.
  if (game.editor_mode == 0) open_puzzle();
  game.pointer_x = game.pointer_y = 0;
  set_mouse_position(0, 0);
  play.slide.wanted_dir = 0;
  play.slide.accept_col = play.slide.accept_row = 0;
}

// The keys that open dialogs, and 42 and 54 along the top bar or up into it.
void handle_bar_keys() {
  if (is_key_pressed(28) != 0 && no_dialog()) game.dialog_code = dialog_exit;
  if (is_key_pressed(15) != 0 && no_dialog() && game.editor_mode == 0) game.dialog_code = dialog_back_to_select;
  if (on_top_bar()) play.cursor_y = 0;
  if (is_key_pressed(42) != 0) {
    if (on_top_bar() && game.key_delay == 0 && no_dialog()) {
      play.cursor_x -= 32;
      play.key_control = 1;
      game.key_delay = 10;
    }
    if (play.slide.cursor_row > 0 && no_dialog()) {
      play.cursor_x = play.cursor_y = 0;
      play.key_control = 1;
      game.key_delay = 10;
    }
  }
  if (is_key_pressed(54) != 0) {
    if (on_top_bar() && game.key_delay == 0 && no_dialog()) {
      play.cursor_x += 32;
      play.key_control = 1;
      game.key_delay = 10 - game.cursor_speed;
    }
    if (play.slide.cursor_row > 0 && game.key_delay == 0 && no_dialog()) {
      play.cursor_x = play.cursor_y = 0;
      play.key_control = 1;
      game.key_delay = 10 - game.cursor_speed;
    }
  }
  if (on_top_bar()) {
    if (play.cursor_x < 0) play.cursor_x = 128;
    if (play.cursor_x > 159) play.cursor_x = 0;
  }
}

void scroll_background() {
  if (game.background_scroll == 0) {
    play.scroll_phase += 1;
    if (play.scroll_phase > 1) play.scroll_phase = 0;
    if (play.scroll_phase == 0) {
      game.background_x += game.scroll_dx;
      game.background_y += game.scroll_dy;
    }
  }
  for (float* offset : {&game.background_x, &game.background_y}) {
    if (*offset > 39) *offset = 0;
    if (*offset < 0) *offset = 39;
  }
  const int32_t sprite = whole(background_sprite + game.background_tile);
  for (float i = -40; i <= 360; i += 40) {
    for (float j = -40; j <= 280; j += 40)
      draw_sprite(sprite, whole(game.background_x + i), whole(game.background_y + j));
  }
}

void draw_top_bar() {
  for (int32_t x = 0; x <= 320; x += 20) draw_sprite(whole(bar_sprite), x, 0);
  for (int32_t n = 0; n < 5; ++n) draw_sprite(whole(first_button_sprite) + n, 14 + 32 * n, 0);
  draw_sprite(whole(moves_icon_sprite), 222, 0);
  draw_text(240, 3, String(game.move_count), 4);
  draw_sprite(whole(record_icon_sprite), 270, 0);
  draw_text(290, 3, shown_record(at(game.records, game.puzzle_number)), 4);
}

bool is_wall(float col, float row) { return at(game.board, col, row) == cell_wall; }

// The board scan on the first frame, and the walls.
void board_pass() {
  for (float row = 0; row <= 11; ++row) {
    for (float col = 0; col <= 15; ++col) {
      if (game.board_scanned == 0) scan_board_cell(col, row);
      if (is_wall(col, row)) draw_wall_cell(col, row);
    }
  }
  game.board_scanned = 1;
}

void read_pointer() {
  read_mouse(game.pointer_x, game.pointer_y, game.pointer_button1, game.pointer_button2);
  if (no_dialog() && game.pointer_button1 == 1 && play.slide.slider_selected == 0) {
    play.key_control = 0;
    play.cursor_x = game.pointer_x;
    play.cursor_y = game.pointer_y;
  }
}

void place_highlight() {
  if (on_top_bar() && play.cursor_x > 159) play.cursor_x = 140;
  play.slide.cursor_col = static_cast<float>(whole(play.cursor_x / 20));
  play.slide.cursor_row = static_cast<float>(whole(play.cursor_y / 20));
  if (on_top_bar()) {
    play.highlight_x = static_cast<float>(whole(play.cursor_x / 32) * 32 + 14);
    play.highlight_y = 0;
  } else {
    play.highlight_x = play.slide.cursor_col * 20;
    play.highlight_y = play.slide.cursor_row * 20;
  }
  play.slide.accepted_dir = 0;
}

// A drag from the selected slider's cell centre asks for the direction of
// its sector once it is more than 10 away (in the sum of the two axes).
void read_drag() {
  const float dx = game.pointer_x - (play.highlight_x + 10);
  const float dy = game.pointer_y - (play.highlight_y + 10);
  play.drag_angle = static_cast<float>(whole(360 - (atan_degrees(dx, dy) + 180)));
  const float a = play.drag_angle;
  const float distance = abs_value(dx) + abs_value(dy);
  float& wanted = play.slide.wanted_dir;
  if (distance > 10) {
    if (a > 45 && a < 136) wanted = dir_right;
    if (a > 135 && a < 226) wanted = dir_down;
    if (a > 225 && a < 316 && play.slide.cursor_col > 0) wanted = dir_left;
    if ((a > 315 && a < 361) || (a > -1 && a < 46)) wanted = dir_up;
  }
  if (distance < 11) wanted = dir_none;
}

// One direction key: moves the cursor, or with a slider selected asks for a
// direction.
void direction_key(int32_t code, bool condition, void (*move_cursor)(), bool may_want, float direction) {
  if (is_key_pressed(code) == 0 || !condition) return;
  play.key_control = 1;
  if (play.slide.slider_selected == 0) {
    play.cursor_key_moved = 1;
    if (game.action_pressed == 0) move_cursor();
  } else if (may_want) {
    play.slide.wanted_dir = direction;
  }
}

void cursor_up() { play.cursor_y -= 20; }
void cursor_down() { play.cursor_y += 20; }
void cursor_right() { play.cursor_x += on_top_bar() ? 32 : 20; }
void cursor_left() {
  if (on_top_bar()) {
    play.cursor_x -= 32;
    if (play.cursor_x < 0) play.cursor_x = 128;
  } else {
    play.cursor_x -= 20;
    if (play.cursor_x < 0) play.cursor_x = 0;
  }
}

void handle_direction_keys() {
  play.cursor_key_moved = 0;
  const bool ready = game.key_delay == 0 && no_dialog();
  const SlideControl& s = play.slide;
  direction_key(200, play.cursor_y > 0 && ready, cursor_up, s.cursor_row > 0, dir_up);
  direction_key(208, play.cursor_y < 220 && ready, cursor_down, s.cursor_row < 11, dir_down);
  direction_key(205, play.cursor_x < 300 && ready, cursor_right, s.cursor_col < 15, dir_right);
  direction_key(203, ready, cursor_left, s.cursor_col > 0, dir_left);
  if (play.cursor_key_moved == 1) game.key_delay = 10 - game.cursor_speed;
}

// "Default" starts a slide when the selection ends with a direction still
// accepted: the action key let go while a direction key is held, or the
// touch lifted after a drag.
void release_selection() {
  if (game.control_type == control_direct && play.slide.accepted_dir > 0) play.slide.slide_start = 1;
  if (play.key_control == 1 && game.action_pressed == 0) play.slide.slider_selected = 0;
  if (play.key_control == 0 && game.pointer_button1 == 0) play.slide.slider_selected = 0;
  if (play.slide.slider_selected == 0 && play.slide.accepted_dir > 0) play.slide.slide_start = 1;
}

// A puzzle whose record the profile keeps gets a new record; one past the
// profile's records gets none, and nor does a count of moves past what the
// profile holds, so that none is shown that the next start would lose.
void celebrate() {
  float& record = at(game.records, game.puzzle_number);
  if (game.puzzle_number < profile_record_count && game.move_count <= max_record &&
      (record == 0 || record > game.move_count)) {
    record = game.move_count;
    if (!save_profile()) report_unsaved_profile();
  }
  for (int n = 0; n < 21; ++n) spawn_star();
  game.key_delay = 20;
  game.completion_state = state_celebrated;
}

// The button's dialog. Previous and next offer only a puzzle that has a
// file; where there is none, the player is told so instead.
void press_bar_button(float button) {
  if (button == dialog_previous && !puzzle_file_exists(game.puzzle_number - 1)) {
    post_notice(notice_no_previous_puzzle);
  } else if (button == dialog_next && !puzzle_file_exists(game.puzzle_number + 1)) {
    post_notice(notice_no_next_puzzle);
  } else {
    game.dialog_code = button;
  }
  game.key_delay = 20;
}

// A top-bar button acts on an action key, or when a touch that began on the
// bar is lifted.
void handle_bar_buttons() {
  if (play.highlight_y != 0) return;
  if (game.action_pressed == 1 && no_dialog() && game.key_delay == 0) press_bar_button(button_under_cursor());
  if (game.pointer_button1 == 0 && play.bar_pressed == 1 && no_dialog() && game.key_delay == 0) {
    press_bar_button(button_under_cursor());
    play.bar_pressed = 0;
  }
}

void draw_button_label() {
  draw_small_text(play.highlight_x, 24, language_text(game.dialog_texts, button_under_cursor(), 30));
}

void draw_labels_and_cursor() {
  const int32_t hx = whole(play.highlight_x), hy = whole(play.highlight_y);
  if (play.key_control == 1 && hy == 0) draw_button_label();
  if (play.key_control == 1 && no_dialog()) draw_sprite(whole(highlight_sprite), hx, hy);
  if (play.bar_pressed == 1) {
    draw_sprite(whole(highlight_sprite), hx, hy);
    draw_button_label();
  }
  if (play.slide.slider_selected > 0) draw_sprite(whole(first_cursor_sprite + play.slide.accepted_dir), hx - 8, hy - 8);
}

void win_test() {
  if (!puzzle_solved() || game.completion_state != state_playing) return;
  // A solved test play goes straight back to the editor.
  if (game.editor_mode != 0) {
    game.leave_screen = 1;
    return;
  }
  game.dialog_code = dialog_complete;
  game.completion_state = state_completed;
  game_output.play_music(String("media/win.ogg"), 1);
  game.music_track = track_win;
}

// One frame; false once the screen is to be left.
bool play_frame() {
  if (game.leave_screen != 0) return false;
  handle_bar_keys();
  game.action_pressed = any_action_key() == 1 && game.key_delay == 0 && no_dialog() ? 1.0f : 0.0f;
  handle_volume_keys();
  scroll_background();
  // Below the line where the top bar's labels show.
  if (game.editor_mode != 0) draw_outlined_text(10, 40, String("TEST MODE"));
  draw_top_bar();
  board_pass();
  read_pointer();
  place_highlight();
  if (play.key_control == 1) play.slide.wanted_dir = 0;
  if (play.slide.slider_selected == 1 && game.pointer_button1 == 1 && play.key_control == 0) read_drag();
  if (no_dialog() && (game.pointer_button1 == 1 || game.action_pressed == 1) &&
      is_slider(at(game.board, play.slide.cursor_col, play.slide.cursor_row))) {
    play.slide.slider_selected = 1;
  }
  if (game.pointer_button1 == 1 && play.highlight_y == 0 && no_dialog() && game.key_delay == 0) play.bar_pressed = 1;
  if (play.highlight_y > 0) play.bar_pressed = 0;
  handle_direction_keys();
  accept_direction(play.slide);
  release_selection();
  start_slide(play.slide);
  if (play.slide.slider_selected == 0) play.slide.wanted_dir = play.slide.accepted_dir = 0;
  count_covered_pads();
  step_sliders();
  if (game.completion_state == state_completed) celebrate();
  handle_bar_buttons();
  update_stars();
  draw_puzzle_number();
  if (game.dialog_code > 0) {
    update_dialog(39, 54, 10, 5, language_text(game.dialog_texts, game.dialog_code, 30), game.dialog_code);
  }
  draw_labels_and_cursor();
  present_frame();
  if (game.key_delay > 0) game.key_delay -= 1;
  win_test();
  return true;
}

}  // namespace

void draw_wall_cell(float col, float row) {
  float shape = 0;
  if (row >= 1 && is_wall(col, row - 1)) shape += 1;
  if (col < 15 && is_wall(col + 1, row)) shape += 2;
  if (is_wall(col, row + 1)) shape += 4;
  if (col > 0 && is_wall(col - 1, row)) shape += 8;
  draw_sprite(whole(first_wall_sprite + shape), whole(20 * col), whole(20 * row));
}

float run_play_loop() {
  enter_play_screen();
  while (play_frame()) {
  }
  game.leave_screen = 0;
  if (game.editor_mode != 0) {
    restore_test_board();
    game.key_delay = 30;
    return 0;
  }
  game_output.title_logo();
  return 0;
}
