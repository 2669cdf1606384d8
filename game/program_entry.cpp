/*
 * Starts the runtime with its project settings, readies what the screens share, then runs the game
 * as nested calls that come back only when it is over. The order matters: the device name decides
 * the screen mode, and the arrays need their sizes before the profile fills the records.
 */
#include "game/program_entry.h"

#include "game/game_output.h"
#include "game/game_state.h"
#include "game/media_pictures.h"
#include "game/profile_file.h"
#include "game/text_tables.h"
#include "game/tile_routines.h"
#include "app/frame_step.h"
#include "app/runtime_startup.h"
#include "runtime/core/build_stamp.h"
#include "runtime/core/end_program.h"
#include "runtime/core/error_record.h"
#include "runtime/core/platform_query.h"
#include "runtime/core/project_settings.h"
#include "runtime/core/runtime_commands.h"
#include "runtime/core/string_compare.h"
#include "runtime/core/string_concat.h"
#include "runtime/core/string_console.h"
#include "runtime/media/draw_commands.h"
#include "runtime/media/input_commands.h"
#include "runtime/media/media_loading.h"
#include "runtime/media/sound_commands.h"

namespace {

void load_media() {
  for (const MediaPicture& m : media_pictures) {
    if (m.first_sprite == 0) continue;  // the runtime's own font
    // A count of 0 marks a single picture; any other is a sheet of that many tiles, each tile_w by
    // tile_h.
    if (m.count == 0) {
      load_sprite(String(m.file), m.first_sprite);
    } else {
      load_tile_sheet(String(m.file), static_cast<float>(m.first_sprite), static_cast<float>(m.count),
                      static_cast<float>(m.tile_w), static_cast<float>(m.tile_h));
    }
  }
  load_sound(String("media/ting.wav"), 1, 1);
}

void set_up_screen() {
  set_screen(320, 240, 0);
  const bool desktop = game.device_name == "DESKTOP";
  if (desktop) set_screen(640, 480, 0);
  draw_rect(0, 0, 320, 240, 0xFFFFFF);
  // Grabs 16 by 8 pixels of the white just drawn, so the fill has to come first.
  grab_sprite(0, 0, 0, 16, 8);
  set_escape_quits(0);
  limit_fps(60);
  if (desktop) set_system_pointer(1);
}

void dimension_arrays() {
  game.board.dimension(100, 100);
  game.editor_backup.dimension(100, 100);
  game.title_bitmap.dimension(31, 31);
  game.records.dimension(1000);
  game.record_copy.dimension(1000);
}

}  // namespace

void apply_project_settings() {
  project_settings.screen_width = 320;
  project_settings.screen_height = 240;
  project_settings.frames_per_second = 60;
  project_settings.grab_input = 1;
  project_settings.fullscreen = 1;
  project_settings.video_option = 0;
  project_settings.debug_mode = 0;
}

void app_entry(const char* command_line_text) {
  string_assign_text(command_line, command_line_text);
  apply_project_settings();
  runtime_startup("vesk");
  // Cleared after the start-up, so the game begins with no error left from it.
  error_record.error_line = error_record.error_code = error_record.current_line = 0;
  game_main();
}

void set_up_game() {
  get_platform_info(game.device_name, String("device"));
  set_up_screen();
  dimension_arrays();
  set_up_text_tables();
  load_media();
}

void game_main() {
  set_up_game();
  load_profile();
  // Still 0 only when the profile was missing; a damaged or unreadable one counts as found and
  // skips the language choice.
  if (game.profile_found == 0) game_output.language_select();
  game_output.title_logo();
  end_statement();
}

// A fixed text, laid out like __DATE__ and __TIME__ joined by a hyphen, so rebuilding does not
// change it.
void build_compile_stamp(String& out) { out = String("Jun  2 2009") + "-" + "05:23:54"; }
