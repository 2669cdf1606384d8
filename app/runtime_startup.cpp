#include "app/runtime_startup.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "engine3d/core/rainbows3d.h"
#include "net/net_session.h"
#include "app/frame_step.h"
#include "runtime/core/end_program.h"
#include "runtime/core/frame_timer.h"
#include "runtime/core/isaac_random.h"
#include "runtime/core/load_rules.h"
#include "runtime/core/project_settings.h"
#include "runtime/core/runtime_commands.h"
#include "runtime/files/extraction_folder.h"
#include "runtime/files/file_channels.h"
#include "runtime/files/file_write_back.h"
#include "runtime/files/resource_resolver.h"
#include "runtime/media/audio_device.h"
#include "runtime/media/draw_commands.h"
#include "runtime/media/graphics_backend.h"
#include "runtime/media/input_device.h"
#include "runtime/media/media_loading.h"
#include "runtime/media/music_commands.h"
#include "runtime/platform/platform_display.h"
#include "runtime/platform/platform_input.h"
#include "runtime/platform/platform_process.h"

String application_name;

namespace {

void restart_frame_times() { timer_base_ms = last_frame_ms = previous_frame_ms = get_ticks_ms(); }

// Font 0 from "smalfont.png", else "smalfont.bmp"; the built-in font stays
// when neither is there, without a word. load_font resolves the name itself,
// so the probe's answer is not used beyond the choice.
void load_startup_font() {
  // The probe and the load are one load: a member the probe unpacks is
  // charged to it.
  const LoadScope scope(PICTURE_LOAD_RULE);
  char probe[1024];
  for (const char* name : {"smalfont.png", "smalfont.bmp"}) {
    if (look_up_resource(asset_resolver, name, probe, 1) == 1) {
      load_font(String(name), 0);
      break;
    }
  }
  set_font(0);
}

}  // namespace

int runtime_startup(const char* name) {
  platform_shell("clear");
  runtime_flag = 1;
  shutdown_handler = shutdown_runtime;
  std::atexit(end_program_at_exit);
  init_sdl_timer();

  // A program that no display takes says why in one line and ends here,
  // before it prints or writes anything else.
  if (!platform_open_display()) std::exit(1);
  std::puts("Init GFX");
  graphics_backend = new OpenGLRainbows;
  graphics_backend->init_video(nullptr, project_settings.screen_width, project_settings.screen_height, 0,
                               project_settings.frames_per_second, project_settings.video_option);
  String(name).swap(application_name);
  isaac_seed(static_cast<uint32_t>(static_cast<int32_t>(get_elapsed_ms())));

  std::puts("Init Network");
  create_net_session();
  scene_3d = new Rainbows3D(graphics_backend);

  std::puts("Init Input");
  input_device = new InputDevice;
  std::puts("Init Sound");
  audio_device = new AudioDevice;
  sound_slots = new SoundSlot[sound_slot_count];

  std::puts("Init Window");
  if (project_settings.fullscreen) {
    graphics_backend->set_fullscreen_flag();
  } else {
    graphics_backend->clear_fullscreen_flag();
  }
  input_device->open();
  SDL_WM_SetCaption(name, "");
  if (project_settings.grab_input) platform_grab_input(true);
  current_font = 0;

  String program_path;
  find_program_path(program_path);
  create_resource_resolvers();
  set_archive_path(program_path, program_path);
  cut_to_folder(program_path);
  if (chdir(program_path.data) != 0) { /* runs in the folder it was started from */ }

  // First frame: black, then "Loading..." in the built-in font.
  clear_screen();
  restart_frame_times();
  graphics_backend->show_frame();
  graphics_backend->apply_viewport(0, 0, 0, 0);
  float screen_w = 0.0f;
  float screen_h = 0.0f;
  get_screen_size(screen_w, screen_h);
  load_font(String(""), 0);
  float char_w = 0.0f;
  float char_h = 0.0f;
  get_font_size(char_w, char_h);
  print_text(String("Loading..."), (screen_w - 10.0f * char_w) * 0.5f, (screen_h - char_h) * 0.5f);
  show_screen();

  load_startup_font();
  input_device->pointer_visible = project_settings.grab_input == 0;
  restart_frame_times();
  platform_shell("killall -9 gp2xmenu");
  std::puts("Init Finalized");
  return 0;
}

void shutdown_runtime() {
  file_close_all();
  write_back_changed_files();
  stop_music();
  delete graphics_backend;
  graphics_backend = nullptr;
  if (input_device) {
    input_device->close();
    delete input_device;
    input_device = nullptr;
  }
  delete[] sound_slots;
  sound_slots = nullptr;
  delete audio_device;
  audio_device = nullptr;
  destroy_net_session();
  destroy_resource_resolvers();
  remove_extraction_folder();
  platform_grab_input(false);
  SDL_Quit();
  platform_close_display();
}
