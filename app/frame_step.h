// The frame step that ends every iteration of a screen's loop, and the
// commands that act on the video and the timer.
#pragma once

#include <cstdint>

// Records the frame times, reads the buttons once for the frame, ends the
// program on the quit combination (pad buttons 7 and 8 held while
// quit_check_enabled), on a quit event or on Escape, resets the per-frame 3D
// state and presents and paces the frame.
void show_screen();

// Watchers of every frame step, set_screen's own included: `before` runs on
// entry, with the finished frame in the canvas, and `after` once the step is
// done. Empty unless a test or a benchmark installs them; a watcher may
// throw to leave the screens.
struct FrameStepHooks {
  void (*before)();
  void (*after)();
};
extern FrameStepHooks frame_step_hooks;

// Stores the screen settings; the video mode of start-up stays. Then five
// frame steps.
void set_screen(int32_t width, int32_t height, int32_t fullscreen);

// SDL's timer; the runtime's clock counts from here.
void init_sdl_timer();
