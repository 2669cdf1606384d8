// What the game hands on beyond its drawing: the screens it enters, the
// music it starts and the sounds it plays. The game makes these calls through
// `game_output`, which holds the screens themselves and the runtime's
// PLAYMUSIC and play_sound, so that a test can watch every one of them or
// stand in for a screen.
#pragma once

#include <cstdint>

#include "runtime/core/string_type.h"

struct GameOutput {
  void (*language_select)();
  void (*title_logo)();
  void (*main_menu)();
  void (*options_menu)();
  void (*puzzle_select)();
  float (*play_loop)();
  void (*editor)();
  void (*how_to_play)();
  void (*play_music)(const String& file, int32_t loop);
  int32_t (*play_sound)(int32_t slot, float pan, float volume);
};
extern GameOutput game_output;
