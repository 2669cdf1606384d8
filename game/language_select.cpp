/*
 * Shows two flags, lets keys or a held touch switch game.language at once, and saves the profile
 * after the choice is confirmed. Each frame handles a lifted touch first, then finds the flag
 * under a held one, and draws the selection from the resulting language. Confirmation travels
 * through menu_choice or action_pressed to leave_screen.
 */
#include "game/language_select.h"

#include "game/frame_routines.h"
#include "game/game_state.h"
#include "game/main_menu.h"
#include "game/profile_file.h"
#include "game/text_routines.h"
#include "runtime/media/draw_commands.h"
#include "runtime/media/input_commands.h"

namespace {

constexpr int32_t red = 0x0000FF;
constexpr int32_t white = 0xFFFFFF;
constexpr int32_t first_flag_sprite = 1020;  // English, then German; 120 x 60

// Where each language's flag, frame and name stand: English left, German right.
constexpr float flag_x[2] = {20, 180};
constexpr float name_x[2] = {56, 216};

bool pointer_on_flag(float lang) {
  // Both edges are exclusive: whole x values 21 to 139 hit the left flag and 181 to 299 the right
  // one, and the gap between them hits neither.
  return game.pointer_x > flag_x[whole(lang)] && game.pointer_x < flag_x[whole(lang)] + 120;
}

void run_language_frame() {
  if (any_action_key() == 1 && game.key_delay == 0) game.action_pressed = 1;

  draw_rect(0, 0, 320, 240, white);
  draw_text(114, 10, String("Select Language"), 0);
  draw_text(116, 32, String("Sprache W#hlen"), 0);
  for (float lang = 0; lang <= 1; ++lang) draw_text(name_x[whole(lang)], 140, at(game.language_names, lang), 0);

  read_mouse(game.pointer_x, game.pointer_y, game.pointer_button1, game.pointer_button2);
  if (game.pointer_button1 == 1 && game.key_delay == 0 && menu.press_latch == 0) menu.press_latch = 1;
  if (game.pointer_button1 == 0 && menu.press_latch == 1 && menu.menu_choice == 0 && game.key_delay == 0) {
    menu.press_latch = 0;
    // Off the flags this stays 0, so the screen goes on, but the language last touched remains
    // selected.
    menu.menu_choice = menu.menu_hover;  // the flag the touch was held on in the last frame
  }
  // A held touch switches the language at once; lifting it on a flag confirms.
  menu.menu_hover = 0;
  if (menu.press_latch == 1 && game.pointer_y > 70 && game.pointer_y < 131) {
    for (float lang = 0; lang <= 1; ++lang) {
      if (pointer_on_flag(lang)) {
        menu.menu_hover = 1;
        game.language = lang;
      }
    }
  }
  if (is_key_pressed(203) == 1) game.language = 0;
  if (is_key_pressed(205) == 1) game.language = 1;

  const int32_t chosen = game.language == 1 ? 1 : 0;
  const int32_t frame_x = whole(flag_x[chosen]) - 3;
  // The white box leaves a 2-pixel red border, then a 1-pixel gap around the flag: for English the
  // boxes start at x 17 and 19, the flag at 20. The flags must be drawn afterwards, or the white
  // box would cover one.
  draw_rect(frame_x, 67, 126, 66, red);
  draw_rect(frame_x + 2, 69, 122, 62, white);
  draw_text(name_x[chosen], 140, at(game.language_names, static_cast<float>(chosen)), 1);
  draw_sprite(first_flag_sprite, 20, 70);
  draw_sprite(first_flag_sprite + 1, 180, 70);

  if (menu.menu_choice > 0 || game.action_pressed == 1) game.leave_screen = 1;
  if (game.key_delay > 0) game.key_delay -= 1;
  present_frame();
}

}  // namespace

void run_language_select() {
  game.key_delay = 20;
  game.dialog_code = 0;
  game.editor_mode = 0;
  game.action_pressed = 0;
  menu = MenuFields{};
  game.pointer_x = game.pointer_y = 0;
  game.leave_screen = 0;
  set_mouse_position(0, 0);

  while (game.leave_screen == 0) run_language_frame();

  if (!save_profile()) report_unsaved_profile();
}
