/*
 * Fills the table through which the game enters its screens and starts music and sounds.
 */
#include "game/game_output.h"

#include "game/how_to_play.h"
#include "game/language_select.h"
#include "game/main_menu.h"
#include "game/options_menu.h"
#include "game/play_screen.h"
#include "game/puzzle_editor.h"
#include "game/puzzle_select.h"
#include "game/title_logo.h"
#include "runtime/media/music_commands.h"
#include "runtime/media/sound_commands.h"

// Filled by position, so the order must follow GameOutput's fields: two swapped screens of the
// same signature would still compile.
GameOutput game_output = {run_language_select, run_title_logo, run_main_menu, run_options_menu,
                          run_puzzle_select,   run_play_loop,  run_editor,    run_how_to_play,
                          PLAYMUSIC,           play_sound};
