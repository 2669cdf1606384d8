/*
 * Closes one frame: it shifts the frame times, polls buttons and events, presents the picture,
 * then resets the draw state for the next frame. Screen loops call show_screen once per pass, and
 * set_screen runs it five times itself. A device that does not exist is skipped.
 */
#include "app/frame_step.h"

#include <SDL.h>

#include "engine3d/core/rainbows3d.h"
#include "runtime/core/error_record.h"
#include "runtime/core/frame_timer.h"
#include "runtime/core/project_settings.h"
#include "runtime/core/runtime_commands.h"
#include "runtime/media/canvas.h"
#include "runtime/media/graphics_backend.h"
#include "runtime/media/input_device.h"
#include "runtime/platform/platform_clock.h"
#include "runtime/platform/platform_input.h"

FrameStepHooks frame_step_hooks = {nullptr, nullptr};

void show_screen() {
  if (frame_step_hooks.before) frame_step_hooks.before();
  // The old time moves down before the clock is read: with last at 1000 and the clock at 1033, the
  // pair becomes 1000 and 1033.
  previous_frame_ms = last_frame_ms;
  last_frame_ms = get_ticks_ms();
  if (input_device) {
    input_device->read_buttons();
    if (quit_check_enabled) {
      JoystickState pad;
      input_device->decode_buttons(pad, 0);
      if (pad.buttons[7] && pad.buttons[8]) end_with_error(0.0f);
    }
  }
  if (scene_3d) scene_3d->set_frame_flag(0);
  if (graphics_backend) {
    if (graphics_backend->poll_events() == 0) end_with_error(0.0f);
    if (graphics_backend->show_frame() == 0.0) end_with_error(0.0f);
    graphics_backend->alpha_factor = 1.0f;
  }
  // Alpha does not outlast the frame, so a caller that blends sets it again after every
  // show_screen.
  canvas.set_alpha(0);
  cmd3d_set_texture_mode(0.0f);
  platform_next_frame();
  if (frame_step_hooks.after) frame_step_hooks.after();
}

void set_screen(int32_t width, int32_t height, int32_t fullscreen) {
  project_settings.screen_width = width;
  project_settings.screen_height = height;
  project_settings.fullscreen = fullscreen;
  if (graphics_backend) graphics_backend->change_video_mode(width, height, 0, fullscreen);
  for (int i = 0; i < 5; ++i) show_screen();
}

void init_sdl_timer() {
  SDL_Init(SDL_INIT_TIMER);
  platform_clock_start();
}
