/*
 * Ends frames and applies the volume keys. The notice loop calls show_canvas itself, since
 * present_frame would re-enter tell_notices while a notice still waits.
 */
#include "game/frame_routines.h"

#include "game/game_notice.h"
#include "game/game_state.h"
#include "app/frame_step.h"
#include "runtime/core/string_compare.h"
#include "runtime/media/draw_commands.h"
#include "runtime/media/input_commands.h"
#include "runtime/media/music_commands.h"

namespace {
constexpr int32_t desktop_frame_sprite = 999;
}  // namespace

void present_frame() {
  tell_notices();
  show_canvas();
}

void show_canvas() {
  if (game.device_name == "DESKTOP") {
    grab_sprite(desktop_frame_sprite, 0, 0, 320, 240);
    set_render_flag(0);
    // Unscaled, the sprite would span 160..480 by 120..360; doubling about its centre fills 0..640
    // by 0..480.
    draw_sprite_zoomed(desktop_frame_sprite, 160, 120, 2, 2);
  }
  show_screen();
}

void handle_volume_keys() {
  if (is_key_pressed(201) != 0 && game.key_delay == 0) {
    game.music_volume += 0.1f;
    game.key_delay = 10;
  }
  if (is_key_pressed(209) != 0 && game.key_delay == 0) {
    game.music_volume -= 0.1f;
    game.key_delay = 10;
  }
  // Clamped after stepping, because repeated 0.1f steps need not land exactly on 0 or 1.
  if (game.music_volume <= 0) game.music_volume = 0;
  if (game.music_volume > 1) game.music_volume = 1;
  set_music_volume(game.music_volume);
}
