/*
 * Runs the menu until a row is chosen by key or touch, then calls the puzzle select or the options
 * from within run_main_menu. The choice passes through menu_choice, 1-based so that 0 can mean
 * none, while menu_row is 0-based. A held touch moves the highlight, and lifting it chooses the
 * row it was on in the previous frame.
 */
#include "game/main_menu.h"

#include "game/frame_routines.h"
#include "game/game_output.h"
#include "game/game_state.h"
#include "game/text_routines.h"
#include "game/tile_routines.h"
#include "game/title_logo.h"
#include "runtime/media/draw_commands.h"
#include "runtime/media/input_commands.h"
#include "runtime/media/music_commands.h"

// constinit guarantees initialisation before any start-up code runs, so the order in which source
// files are initialised does not matter.
constinit MenuFields menu;

namespace {

constexpr float row_count = 3;  // 1 "Start Game", 2 "Options", 3 "Exit"
constexpr float choice_select = 1;
constexpr float choice_options = 2;

bool pointer_on_row(float r) {
  // Bands are 22 apart with exclusive edges: whole y values 177 to 191 hit row 0 and 199 to 213
  // row 1, with a gap between that hits nothing.
  return game.pointer_x > 130 && game.pointer_x < 220 && game.pointer_y > 176 + 22 * r &&
         game.pointer_y < 192 + 22 * r;
}

void draw_menu_background() {
  for (int32_t k = 0; k <= 20; ++k) draw_sprite(1007, 16 * k, 0);
  draw_outline_rect(1, 1, 317, 171, 0, 0, 0);
  update_title_blocks();
}

// One frame of the menu; a frame in which a choice exists is not presented.
void run_menu_frame() {
  // A touch sets only menu_choice, so it leaves here one frame later; an action key sets
  // leave_screen itself.
  if (menu.menu_choice > 0) game.leave_screen = 1;
  handle_volume_keys();
  draw_menu_background();
  read_mouse(game.pointer_x, game.pointer_y, game.pointer_button1, game.pointer_button2);

  if (any_action_key() == 1 && game.key_delay == 0) {
    menu.menu_choice = menu.menu_row + 1;
    game.leave_screen = 1;
  }
  if (game.pointer_button1 == 1 && game.key_delay == 0 && menu.press_latch == 0) menu.press_latch = 1;
  if (game.pointer_button1 == 0 && menu.press_latch == 1 && menu.menu_choice == 0 && game.key_delay == 0) {
    // The row the touch was held on in the last frame.
    if (menu.menu_hover > 0) menu.menu_choice = menu.menu_hover;
    menu.press_latch = 0;
  }
  menu.menu_hover = 0;

  if (is_key_pressed(200) == 1 && game.key_delay == 0) {
    if (menu.menu_row > 0) menu.menu_row -= 1;
    game.key_delay = 10;
  }
  if (is_key_pressed(208) == 1 && game.key_delay == 0) {
    if (menu.menu_row < row_count - 1) menu.menu_row += 1;
    game.key_delay = 10;
  }
  if (game.key_delay > 0) game.key_delay -= 1;

  for (float r = 0; r < row_count; ++r) {
    draw_text(130, 176 + 22 * r, language_text(game.menu_texts, r, 3), 0);
    if (menu.press_latch == 1 && pointer_on_row(r)) {
      menu.menu_hover = r + 1;
      menu.menu_row = r;
    }
  }
  // Drawn after the loop, so the highlight already follows a row touched in this frame.
  draw_text(130, 176 + 22 * menu.menu_row, language_text(game.menu_texts, menu.menu_row, 3), 1);
  draw_sprite(997, 5, 220);
  draw_sprite(998, 250, 220);
  draw_sprite(997, 5, 220);
  if (menu.menu_choice == 0) present_frame();
}

}  // namespace

void run_main_menu() {
  // Coming back from a puzzle with a pending choice keeps the puzzle music.
  if (game.music_track != track_menu && game.pending_menu_choice == 0) {
    game_output.play_music(String("media/fishland.ogg"), 1);
    set_music_volume(0.8f);
    game.music_track = track_menu;
  }
  game.key_delay = 30;
  game.dialog_code = 0;
  game.editor_mode = 0;
  game.action_pressed = 0;
  menu = MenuFields{};
  game.leave_screen = 0;
  // Must follow the reset of `menu` and leave_screen, which would wipe the choice. Clearing the
  // pending value makes it count once, so a later visit shows the menu.
  if (game.pending_menu_choice > 0) {
    menu.menu_choice = game.pending_menu_choice;
    game.leave_screen = 1;
    game.pending_menu_choice = 0;
  }
  game.pointer_x = game.pointer_y = 0;
  set_mouse_position(0, 0);

  while (game.leave_screen == 0) run_menu_frame();

  if (menu.menu_choice == choice_select) {
    game_output.puzzle_select();
  } else if (menu.menu_choice == choice_options) {
    menu.menu_choice = 0;
    game_output.options_menu();
  }
}
