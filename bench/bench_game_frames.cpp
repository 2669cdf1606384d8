// One frame's work of each game screen on a fixed scripted scene: everything
// a screen does in a frame but the present and the wait for the deadline.
// The screens run unchanged; the frame step's hooks time the span from the
// end of one frame step to the start of the next, and set the scene up again
// between frames, outside that span. The runtime runs on the fake
// clock, so no frame waits.
//
// The frame step also restores the canvas for the next frame: it copies the
// background picture back, or clears the colour, and clears the depth when
// the frame drew with depth (153,600 bytes each at 320 x 240). The counter
// whole_frame_us adds that restore, done once more where the hooks can time
// it, to the frame's work: everything a frame costs but the copy to the
// video surface and the wait.
//
// Scenes: the play screen of puzzle 40 with celebration stars and a slider
// always on the move, and the same puzzle under the exit dialog; the puzzle
// select showing page 1, and the same with a page turn in every frame
// (twelve puzzle files and 2,112 mini tiles); the title with its blocks
// falling, built again whenever they have landed; the main menu, the
// options, how to play, the language choice and the editor as they stand
// without input. Every screen's goal is at most 1.0 million instructions a
// frame.
//
// The handheld's budget is 3.3 million cycles a frame (200 MHz, 60 frames a
// second). Instructions per frame come from valgrind's callgrind: with
// VESK_BENCH_FRAMES=n each benchmark runs exactly n frames, and collection is
// switched on only for the frames' work, or with VESK_BENCH_WHOLE_FRAME=1 for
// the restore and the work (README.md has the command and the figures).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "game/game_state.h"
#include "game/how_to_play.h"
#include "game/language_select.h"
#include "game/main_menu.h"
#include "game/options_menu.h"
#include "game/play_screen.h"
#include "game/program_entry.h"
#include "game/puzzle_editor.h"
#include "game/puzzle_select.h"
#include "game/title_logo.h"
#include "game/title_stars.h"
#include "app/frame_step.h"
#include "app/runtime_startup.h"
#include "runtime/core/project_settings.h"
#include "runtime/media/canvas.h"
#include "runtime/media/graphics_backend.h"
#include "runtime/platform/platform_clock.h"
#include "runtime/platform/platform_process.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#endif

using frame_clock = std::chrono::steady_clock;

namespace {

struct LeaveScreen {};

// The benchmark being run and the scene's set-up between frames.
benchmark::State* running = nullptr;
void (*set_up_scene)() = nullptr;
bool frame_started = false;
frame_clock::time_point work_start;
int32_t depth_drawn = 0;
double whole_frame_seconds = 0;

// Whether callgrind counts the restore with the frame's work.
const bool count_whole_frame = [] {
  const char* whole = std::getenv("VESK_BENCH_WHOLE_FRAME");
  return whole != nullptr && std::atoi(whole) == 1;
}();
bool counting = false;
void count(bool on) {
  if (on == counting) return;
  CALLGRIND_TOGGLE_COLLECT;
  counting = on;
}

// The frame step's canvas restore as show_frame does it. The canvas holds
// what it writes already, so doing it once more changes nothing.
void restore_canvas() {
  Image16& background = graphics_backend->screen_images[0];
  if (background.height > 0) {
    background.copy_to_canvas();
  } else {
    canvas.clear();
  }
  canvas.depth_dirty = depth_drawn;
  canvas.clear_depth();
}

// Every frame step of the screens: the frame's work ends on entry and the
// next one starts when the step is done.
void frame_work_ends() {
  if (running == nullptr) return;
  const frame_clock::time_point work_end = frame_clock::now();
  count(false);
  if (frame_started) {
    const double seconds = std::chrono::duration<double>(work_end - work_start).count();
    running->SetIterationTime(seconds);
    whole_frame_seconds += seconds;
  }
  depth_drawn = canvas.depth_dirty;
  if (!running->KeepRunning()) throw LeaveScreen{};
}

void frame_work_starts() {
  if (running == nullptr) return;
  count(count_whole_frame);
  const frame_clock::time_point restore_start = frame_clock::now();
  restore_canvas();
  whole_frame_seconds += std::chrono::duration<double>(frame_clock::now() - restore_start).count();
  count(false);
  if (set_up_scene) set_up_scene();
  frame_started = true;
  count(true);
  work_start = frame_clock::now();
}

void start_game() {
  static bool started = false;
  if (started) return;
  started = true;
  // Headless unless told otherwise: no window, no sound card.
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  platform_set_dry_run(true);
  platform_use_fake_clock(1000, 10);
  project_settings = {320, 240, 60, 1, 1, 0, 0};
  frame_step_hooks = {frame_work_ends, frame_work_starts};
  runtime_startup("vesk");
  // The built media and puzzles; the scenes write no file.
  if (chdir(VESK_RUN_DIR) != 0) std::abort();
  set_up_game();
  game.profile_found = 1;
}

// Runs `screen` for as many frames as the benchmark asks.
void run_frames(benchmark::State& state, void (*screen)(), void (*scene)()) {
  start_game();
  running = &state;
  set_up_scene = scene;
  frame_started = false;
  whole_frame_seconds = 0;
  try {
    screen();
  } catch (const LeaveScreen&) {
  }
  running = nullptr;
  state.counters["whole_frame_us"] =
      benchmark::Counter(whole_frame_seconds * 1e6 / static_cast<double>(state.iterations()));
}

// A slider of the play screen starts again as soon as every slider rests,
// in the first free direction from the last one on; the puzzle stays
// celebrated (21 stars, no win test).
void keep_play_moving() {
  static float last_dir = 0;
  if (game.star_list.size1 == 0) {
    for (int n = 0; n < 21; ++n) spawn_star();
  }
  game.completion_state = state_celebrated;
  for (float i = 0; i < static_cast<float>(game.slider_list.size1); ++i) {
    if (at(game.slider_list, i).moving != 0) return;
  }
  const SliderRecord& s = at(game.slider_list, 0);
  SlideControl control;
  control.cursor_col = s.x;
  control.cursor_row = s.y;
  for (int turn = 0; turn < 4 && control.accepted_dir == 0; ++turn) {
    last_dir = last_dir >= 4 ? 1 : last_dir + 1;
    control.wanted_dir = last_dir;
    accept_direction(control);
  }
  control.slide_start = 1;
  start_slide(control);
}

void turn_the_page() { select_fields.page_rendered = 0; }

void keep_blocks_falling() {
  for (float i = 0; i < static_cast<float>(game.title_block_list.size1); ++i) {
    if (at(game.title_block_list, i).remaining > 0) return;
  }
  build_title_logo();
}

void play_puzzle_40() {
  game.puzzle_number = 40;
  game.editor_mode = 0;
  run_play_loop();
}

void select_page_1() {
  select_fields.select_page = 0;
  run_puzzle_select();
}

void open_a_dialog() { game.dialog_code = dialog_exit; }

void BM_play_screen(benchmark::State& state) { run_frames(state, play_puzzle_40, keep_play_moving); }
void BM_play_dialog(benchmark::State& state) { run_frames(state, play_puzzle_40, open_a_dialog); }
void BM_select_page(benchmark::State& state) { run_frames(state, select_page_1, nullptr); }
void BM_select_page_turn(benchmark::State& state) { run_frames(state, select_page_1, turn_the_page); }
void BM_title(benchmark::State& state) { run_frames(state, run_title_logo, keep_blocks_falling); }
void BM_main_menu(benchmark::State& state) { run_frames(state, run_main_menu, nullptr); }
void BM_options(benchmark::State& state) { run_frames(state, run_options_menu, nullptr); }
void BM_how_to_play(benchmark::State& state) { run_frames(state, run_how_to_play, nullptr); }
void BM_language_select(benchmark::State& state) { run_frames(state, run_language_select, nullptr); }
void BM_editor(benchmark::State& state) { run_frames(state, run_editor, nullptr); }

void register_benchmarks() {
  const char* fixed = std::getenv("VESK_BENCH_FRAMES");
  struct Entry {
    const char* name;
    void (*function)(benchmark::State&);
  };
  for (const Entry e : {Entry{"play_screen", BM_play_screen}, Entry{"play_dialog", BM_play_dialog},
                        Entry{"select_page", BM_select_page}, Entry{"select_page_turn", BM_select_page_turn},
                        Entry{"title", BM_title}, Entry{"main_menu", BM_main_menu}, Entry{"options", BM_options},
                        Entry{"how_to_play", BM_how_to_play}, Entry{"language_select", BM_language_select},
                        Entry{"editor", BM_editor}}) {
    benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(e.name, e.function);
    b->UseManualTime()->Unit(benchmark::kMicrosecond);
    if (fixed) b->Iterations(std::atoi(fixed));
  }
}
const int registered = (register_benchmarks(), 0);

}  // namespace
