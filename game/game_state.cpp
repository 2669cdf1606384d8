/*
 * Defines the shared state and a key query that polls all five action codes.
 */
#include "game/game_state.h"

#include "runtime/media/input_commands.h"

constinit GameState game;

float any_action_key() {
  int32_t down = 0;
  for (const int32_t code : action_scan_codes) down |= is_key_pressed(code);
  return down != 0 ? 1.0f : 0.0f;
}
