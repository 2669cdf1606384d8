#include "game/program_entry.h"

#include "game/game_output.h"
#include "game/game_state.h"
#include "game/profile_file.h"
#include "game/text_tables.h"
#include "game/tile_routines.h"
#include "runtime/app/frame_step.h"
#include "runtime/app/runtime_startup.h"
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

// A picture loaded as one sprite (count 0) or cut into `count` tiles.
struct MediaEntry {
  const char* file;
  int32_t sprite;
  int32_t count;
  int32_t tile_w;
  int32_t tile_h;
};

// In load order; every sheet passes through the scratch sprite 1000, which
// keeps the last one.
constexpr MediaEntry media_table[] = {
    {"media/high.png", 200, 0, 0, 0},       {"media/shadow.png", 300, 0, 0, 0},
    {"media/board2.png", 1100, 8, 40, 40},  {"media/font4.png", 1, 96, 5, 12},
    {"media/font3.png", 2001, 416, 8, 16},  {"media/cursors.png", 101, 5, 36, 36},
    {"media/icons4.png", 106, 24, 20, 20},  {"media/vesk.png", 201, 5, 18, 18},
    {"media/walls4.png", 401, 16, 20, 20},  {"media/star.png", 500, 6, 22, 22},
    {"media/mini2.png", 700, 10, 4, 4},     {"media/select.png", 850, 2, 68, 48},
    {"media/splash.png", 999, 0, 0, 0},     {"media/mouse.png", 1002, 0, 0, 0},
    {"media/bar.png", 1005, 0, 0, 0},       {"media/rainbow.png", 1006, 0, 0, 0},
    {"media/bg2.png", 1007, 0, 0, 0},       {"media/copy.png", 997, 0, 0, 0},
    {"media/music.png", 998, 0, 0, 0},      {"media/warn.png", 995, 0, 0, 0},
    {"media/gui.png", 994, 0, 0, 0},        {"media/star2.png", 993, 0, 0, 0},
    {"media/flags2.png", 1020, 2, 120, 60},
};

void load_media() {
  for (const MediaEntry& m : media_table) {
    if (m.count == 0) {
      load_sprite(String(m.file), m.sprite);
    } else {
      load_tile_sheet(String(m.file), static_cast<float>(m.sprite), static_cast<float>(m.count),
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
  if (game.profile_found == 0) game_output.language_select();
  game_output.title_logo();
  end_statement();
}

void build_compile_stamp(String& out) { out = String("Jun  2 2009") + "-" + "05:23:54"; }
