#include "tests/game/screen_driver.h"

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "game/damaged_file.h"
#include "game/frame_routines.h"
#include "game/game_notice.h"
#include "game/game_output.h"
#include "game/program_entry.h"
#include "app/frame_step.h"
#include "app/runtime_startup.h"
#include "runtime/core/project_settings.h"
#include "runtime/media/draw_commands.h"
#include "runtime/media/rgba_buffer.h"
#include "runtime/platform/platform_clock.h"
#include "runtime/platform/platform_input.h"
#include "runtime/platform/platform_process.h"
#include "tests/runtime/media/golden_pictures.h"

namespace fs = std::filesystem;

namespace {

std::function<void()> frame_hook;
uint32_t frames_presented = 0;
std::string folder = VESK_PLAY_DIR;
bool runtime_started = false;
bool media_set_up = false;

bool in_hook = false;
std::vector<std::string> stubbed;

// The frame from which an input counts: the next one inside a frame hook.
uint32_t input_frame() { return platform_frame_count() + (in_hook ? 1 : 0); }

// Records the screen; true when it is to run.
bool enter_screen(const char* name) {
  game_requests().push_back(std::string("screen ") + name);
  return std::find(stubbed.begin(), stubbed.end(), name) == stubbed.end();
}

// The play folder of this test program, emptied for each start.
std::string make_play_folder() {
  fs::remove_all(VESK_PLAY_DIR);
  fs::create_directories(VESK_PLAY_DIR);
  return VESK_PLAY_DIR;
}

void link_built_media(const fs::path& to) {
  const fs::path run_dir = VESK_RUN_DIR;
  fs::create_directories(to / "media" / "data");
  for (const fs::directory_entry& e : fs::directory_iterator(run_dir / "media")) {
    if (e.is_regular_file()) fs::create_symlink(e.path(), to / "media" / e.path().filename());
  }
  for (const fs::directory_entry& e : fs::directory_iterator(run_dir / "media" / "data")) {
    if (e.path().extension() == ".dat") fs::copy_file(e.path(), to / "media" / "data" / e.path().filename());
  }
}

// Every frame step, set_screen's and the runtime's own included.
void before_frame_step() {
  if (!frame_hook) return;
  in_hook = true;
  struct Out {
    ~Out() { in_hook = false; }
  } out;
  frame_hook();
}
void after_frame_step() { ++frames_presented; }

// The game's own output, kept when the watchers below take its place.
GameOutput real_output;

void watch_music(const String& name, int32_t loop) {
  game_requests().push_back("music " + std::string(name.c_str()) + " " + std::to_string(loop));
  real_output.play_music(name, loop);
}

int32_t watch_sound(int32_t slot, float pan, float volume) {
  char line[64];
  std::snprintf(line, sizeof line, "sound %d %.2f", static_cast<int>(slot), static_cast<double>(volume));
  game_requests().push_back(line);
  return real_output.play_sound(slot, pan, volume);
}

// Each screen: recorded, then run unless stubbed.
#define GAME_SCREENS(X) \
  X(language_select) X(title_logo) X(main_menu) X(options_menu) X(puzzle_select) X(play_loop) X(editor) X(how_to_play)
#define WATCH_SCREEN(screen)                                   \
  auto watch_##screen() {                                      \
    if (enter_screen(#screen)) return real_output.screen();    \
    return decltype(real_output.screen())();                   \
  }
GAME_SCREENS(WATCH_SCREEN)

void watch_the_game() {
  real_output = game_output;
#define WATCHER(screen) watch_##screen,
  game_output = {GAME_SCREENS(WATCHER) watch_music, watch_sound};
#undef WATCHER
  frame_step_hooks = {before_frame_step, after_frame_step};
}
// From the start: a test enters its first screen through game_output too.
const bool watching = (watch_the_game(), true);

}  // namespace

int32_t runtime_screen_width = 320;

void set_frame_hook(std::function<void()> hook) { frame_hook = std::move(hook); }

void stub_screens(std::vector<std::string> names) { stubbed = std::move(names); }

int run_screen(const std::function<void()>& screen, const std::function<void(int)>& script, int limit) {
  int shown = 0;
  bool over_limit = false;
  set_frame_hook([&] {
    if (shown >= limit) {
      over_limit = true;
      throw LeaveScreens{};
    }
    script(shown);
    ++shown;
  });
  try {
    screen();
  } catch (const LeaveScreens&) {
  }
  set_frame_hook(nullptr);
  return over_limit ? -1 : shown;
}

void start_game_runtime() {
  if (!runtime_started) {
    runtime_started = true;
    // What the tests write, and the play folder itself, a player who is not
    // root (as_player) reads as a usual login's files, whatever the umask of
    // the shell that ran the tests.
    umask(022);
    platform_set_dry_run(true);
    platform_use_fake_clock(1000, 10);
    project_settings = {runtime_screen_width, 240, 60, 1, 1, 0, 0};
    runtime_startup("vesk");
  }
  folder = make_play_folder();
  link_built_media(folder);
  forget_reported_damaged_files();  // a new session in a new folder
  clear_notices();
  if (chdir(folder.c_str()) != 0) std::abort();
}

const std::string& play_folder() { return folder; }

void set_up_game_media() {
  if (!runtime_started) start_game_runtime();
  if (media_set_up) return;
  media_set_up = true;
  set_up_game();
}

void hold_buttons(uint32_t word) { platform_script_buttons({{input_frame(), word}}); }

void touch_at(int32_t x, int32_t y) {
  platform_script_touch({{input_frame(), true, static_cast<uint16_t>(x), static_cast<uint16_t>(y)}});
}

void lift_touch() { platform_script_touch({{input_frame(), false, 0, 0}}); }

bool answer_notice(int frame, std::vector<std::string>& told) {
  const std::string shown = shown_notice().c_str();
  if (shown.empty()) return false;
  lift_touch();
  // An action key in one frame of four: each press answers one notice.
  const bool press = frame % 4 == 1;
  if (press) told.push_back(shown);
  hold_buttons(press ? pad::action : 0);
  return true;
}

void as_player(const std::function<void()>& f) {
  struct Back {
    bool root;
    ~Back() {
      if (root) setfsuid(0);
    }
  } back{geteuid() == 0};
  if (back.root) setfsuid(65534);
  f();
}

std::vector<std::string> told_notices() {
  std::vector<std::string> told;
  run_screen([] { present_frame(); }, [&](int f) { answer_notice(f, told); });
  hold_buttons(0);
  return told;
}

std::string next_frame_notice() {
  std::string joined;
  for (const std::string& notice : told_notices()) joined += (joined.empty() ? "" : " | ") + notice;
  return joined;
}

uint32_t frame_number() { return frames_presented; }

std::vector<std::string>& game_requests() {
  static std::vector<std::string> requests;
  return requests;
}

bool save_canvas(const std::string& path) { return save_screen(String(path.c_str())) == 1; }

std::string check_golden(const std::string& name) {
  return check_canvas(folder + "/" + name + ".png", std::string(VESK_GOLDEN_DIR) + "/" + name + ".png");
}

std::vector<uint8_t> read_play_file(const std::string& name) {
  std::ifstream in(folder + "/" + name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
