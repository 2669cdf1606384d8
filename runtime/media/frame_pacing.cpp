// Presenting a frame and pacing the frames. Deadlines lie on one grid of
// whole frame periods (milliseconds of the runtime's clock, as doubles); a
// late frame skips the grid points that have passed instead of making them
// up. The wait sleeps while the deadline is more than 5 ms away and polls
// events and the clock for the last few milliseconds.
#include <SDL.h>

#include <cmath>

#include "runtime/core/frame_timer.h"
#include "runtime/media/canvas.h"
#include "runtime/media/graphics_backend.h"

int32_t is_quit_event(const SDL_Event& event) {
  return (event.type == SDL_KEYDOWN && event.key.keysym.sym == 27) || event.type == SDL_QUIT;
}

int32_t OpenGLRainbows::poll_events() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    if (is_quit_event(event)) return 0;
  }
  return 1;
}

double OpenGLRainbows::show_frame() {
  end_screen_target();
  canvas.present();
  if (screen_images[0].height > 0) {
    screen_images[0].copy_to_canvas();
  } else {
    canvas.clear();
  }
  canvas.clear_depth();

  const double start = get_ticks_ms();
  double now = start;
  do {
    if (poll_events() == 0) return 0.0;
    now = get_ticks_ms();
    if (now + 5.0 < next_frame_ms) {
      const int32_t d = static_cast<int32_t>(next_frame_ms - now);
      if (d > 5) sleep_ms(static_cast<uint32_t>(d - 3));
    }
  } while (now <= next_frame_ms);

  next_frame_ms += frame_period_ms;
  if (frame_period_ms > 0.0 && next_frame_ms < now) {
    next_frame_ms += std::floor((now - next_frame_ms) / frame_period_ms) * frame_period_ms;
    while (next_frame_ms < now) next_frame_ms += frame_period_ms;
  }
  return now - start + 1.0;
}
