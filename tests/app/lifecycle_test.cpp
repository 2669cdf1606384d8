/*
 * Runs the program's life from start-up to shutdown against the recorded platform requests and the
 * runtime's global objects. Ways out that end the process run in death-test children, whose
 * requests come back to the parent through a log file. The Lifecycle tests share one start-up in
 * this process and depend on their order: the first ones look at what start-up left behind, later
 * ones present frames and make requests, and the last one releases the runtime.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine3d/core/rainbows3d.h"
#include "net/net_session.h"
#include "app/frame_step.h"
#include "app/program_entry.h"
#include "app/runtime_startup.h"
#include "app/shell_command.h"
#include "runtime/core/end_program.h"
#include "runtime/core/error_record.h"
#include "runtime/core/project_settings.h"
#include "runtime/core/runtime_commands.h"
#include "runtime/core/string_console.h"
#include "runtime/files/resource_resolver.h"
#include "runtime/media/audio_device.h"
#include "runtime/media/draw_commands.h"
#include "runtime/media/graphics_backend.h"
#include "runtime/media/input_device.h"
#include "runtime/platform/platform_input.h"
#include "runtime/platform/platform_process.h"

namespace {

constexpr uint32_t quit_buttons = (1u << 16) | (1u << 17);  // buttons 8 and 7

// Empty lines are kept, which the start-up order test needs for its "" entry; a newline at the
// very end adds no further line.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Dry run has to be on before runtime_startup, which already asks for shell commands. It stays on
// for the rest of the process.
void start_runtime(int32_t grab_input) {
  platform_set_dry_run(true);  // "clear" and "sync" are recorded, not run
  project_settings = {320, 240, 60, grab_input, 1, 0, 0};
  runtime_startup("vesk");
}

// The recorded requests of a child process, through VESK_PLATFORM_LOG. A
// death-test child runs the test body again: it keeps the parent's file.
class RequestLog {
 public:
  // Must be constructed before the EXPECT_EXIT whose requests it collects, because the child
  // learns the path from the environment it inherits.
  RequestLog() {
    if (const char* inherited = std::getenv("VESK_PLATFORM_LOG")) {
      std::snprintf(path_, sizeof path_, "%s", inherited);
      return;
    }
    // mkstemp creates the file and writes its name over the X's in path_. The descriptor is not
    // needed, since each request opens the file by its path and appends.
    const int fd = mkstemp(path_);
    close(fd);
    setenv("VESK_PLATFORM_LOG", path_, 1);
    owner_ = true;
  }
  ~RequestLog() {
    // Only the process that made the file removes it. The owner also unsets the variable, so that
    // the next RequestLog in the same test makes a fresh file instead of adopting a removed one.
    if (!owner_) return;
    unsetenv("VESK_PLATFORM_LOG");
    std::remove(path_);
  }
  // The requests after start-up's last one.
  std::vector<std::string> after_start_up() const {
    const std::vector<std::string> all = lines_of(read_file(path_));
    std::vector<std::string> after;
    bool started = false;
    for (const std::string& line : all) {
      // Tested before the marker is looked for, so the killall line itself is left out. A log
      // without that line gives an empty list, which fails the comparison with end_sequence.
      if (started) after.push_back(line);
      if (line == "shell: killall -9 gp2xmenu") started = true;
    }
    return after;
  }

 private:
  char path_[64] = "/tmp/vesk_life_XXXXXX";
  bool owner_ = false;
};

bool was_requested(const std::string& request) {
  const std::vector<std::string>& all = platform_requests();
  return std::find(all.begin(), all.end(), request) != all.end();
}

// With input grabbed: the shutdown releases the grab, then the end sequence.
const std::vector<std::string> end_sequence = {"input grab: off", "shell: sync", "exec: gp2xmenu.pge gp2xmenu.gpe",
                                               "exec: gp2xmenu.pgu gp2xmenu.gpu", "exec: gp2xmenu gp2xmenu",
                                               "exec: gp2xmenu gp2xmenu"};

// The expected text is 4 + 1 + 1 letters and three blanks, the 9 that command_line.length must
// hold. `seen` is static so that the lambda can set it without a capture.
TEST(ProgramEntry, CommandLineIsEveryArgumentFollowedByABlank) {
  static std::string seen;
  char prog[] = "prog", a[] = "a", b[] = "b";
  char* argv[] = {prog, a, b, nullptr};
  runtime_main(3, argv, [](const char* text) { seen = text; });
  EXPECT_EQ(seen, "prog a b ");
  EXPECT_EQ(command_line.length, 9u);
}

// Each way out ends through the end sequence with status 0.
class LifecycleDeathTest : public ::testing::Test {
 protected:
  // The threadsafe style starts the test program anew for each child, so start-up there meets
  // fresh global state rather than a copy of the parent's.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Start-up has already presented frames, so the script counts from the current one. The buttons go
// down two frames later, well within the ten steps; status 3 is reached only if none of them ended
// the program.
TEST_F(LifecycleDeathTest, ButtonsSevenAndEightHeldTogether) {
  RequestLog log;
  EXPECT_EXIT(
      {
        start_runtime(1);
        platform_script_buttons({{platform_frame_count() + 2, quit_buttons}});
        for (int i = 0; i < 10; ++i) show_screen();
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(log.after_start_up(), end_sequence);
}

TEST_F(LifecycleDeathTest, QuitEventAndEscapeKey) {
  // Both events carry the Escape key, but a quit event has no key field to read, so one body
  // serves both. Each round has its own log, so the first child's requests cannot make up for ones
  // missing from the second.
  for (const Uint8 type : {Uint8{SDL_QUIT}, Uint8{SDL_KEYDOWN}}) {
    RequestLog log;
    EXPECT_EXIT(
        {
          start_runtime(1);
          SDL_Event event{};
          event.type = type;
          event.key.keysym.sym = SDLK_ESCAPE;
          SDL_PushEvent(&event);
          show_screen();
          std::_Exit(3);
        },
        ::testing::ExitedWithCode(0), "");
    // Cast to int because a Uint8 would be printed as a character.
    EXPECT_EQ(log.after_start_up(), end_sequence) << int(type);
  }
}

// A failed expectation in the child would not count in the parent, so the child turns its checks
// into the exit status: 0 when they hold, 1 when not.
TEST_F(LifecycleDeathTest, GrabbedInputHidesThePointer) {
  EXPECT_EXIT(
      {
        start_runtime(1);
        const bool requested = was_requested("pointer: hidden") && was_requested("input grab: on");
        std::_Exit(input_device->pointer_visible == 0 && requested ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// One start-up for the rest of this program, its console lines kept.
class Lifecycle : public ::testing::Test {
 protected:
  // The request list is cleared first so that its front is start-up's own first request. Output is
  // captured only around start-up, and the string is kept for the tests that follow.
  static void SetUpTestSuite() {
    platform_clear_requests();
    ::testing::internal::CaptureStdout();
    start_runtime(0);
    console_ = new std::string(::testing::internal::GetCapturedStdout());
  }
  static std::string* console_;
};
std::string* Lifecycle::console_ = nullptr;

TEST_F(Lifecycle, StartUpOrder) {
  const std::vector<std::string> expected = {
      "Init GFX", "Set Vidmode", "Screen BPP: 16", "", "FBO", "Viewport", "GFX seem OK", "Init Network",
      "Init Input", "Init Sound", "Init Window", "GPIO device not present", "Init Finalized"};
  // Looking for the font files, which are not here, says nothing. Left out:
  // the mixer's line when this machine has no sound.
  std::vector<std::string> lines;
  for (const std::string& line : lines_of(*console_))
    if (line != "Can't init audio") lines.push_back(line);
  EXPECT_EQ(lines, expected) << *console_;
  const std::vector<std::string>& requests = platform_requests();
  // Stops the test here if the list is too short, as front() and back() on an empty vector are
  // undefined. The check of back() also needs this test to run before others add requests.
  ASSERT_GE(requests.size(), 2u);
  EXPECT_EQ(requests.front(), "shell: clear");
  EXPECT_EQ(requests.back(), "shell: killall -9 gp2xmenu");  // recorded, never run on a PC
}

TEST_F(Lifecycle, ObjectsFolderAndFonts) {
  EXPECT_NE(graphics_backend, nullptr);
  EXPECT_NE(net_session, nullptr);
  EXPECT_NE(scene_3d, nullptr);
  EXPECT_NE(input_device, nullptr);
  EXPECT_NE(audio_device, nullptr);
  EXPECT_NE(sound_slots, nullptr);
  EXPECT_NE(music_resolver, nullptr);
  EXPECT_NE(asset_resolver, nullptr);
  EXPECT_STREQ(application_name.data, "vesk");
  EXPECT_EQ(runtime_flag, 1);
  EXPECT_EQ(input_device->pointer_visible, 1);  // input not grabbed
  EXPECT_TRUE(was_requested("pointer: hidden"));
  EXPECT_FALSE(was_requested("input grab: on"));
  EXPECT_EQ(graphics_backend->fullscreen, 1);
  EXPECT_EQ(current_font, 0);

  // The expected folder is worked out from the program's path, then compared with the working
  // directory that start-up left.
  String program;
  find_program_path(program);
  cut_to_folder(program);
  char cwd[1024];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_STREQ(cwd, program.data);

  // No smalfont here: font 0 is the built-in 8 x 8 font.
  float w = 0, h = 0;
  get_font_size(w, h);
  EXPECT_EQ(std::tuple(w, h), std::tuple(8.0f, 8.0f));
}

TEST_F(Lifecycle, LoadingIsOnTheScreen) {
  // The last presented frame is start-up's second: "Loading..." at (120, 116).
  const SDL_Surface* surface = SDL_GetVideoSurface();
  const uint16_t* pixels = static_cast<const uint16_t*>(surface->pixels);
  int lit_inside = 0;
  int lit_outside = 0;
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) {
      // The box of the text: ten characters of 8 x 8 pixels cover x 120..199 and y 116..123, the
      // middle of a 320 x 240 screen.
      const bool inside = x >= 120 && x < 200 && y >= 116 && y < 124;
      // The pitch is in bytes and a pixel takes two, hence the division by 2.
      if (pixels[y * surface->pitch / 2 + x] != 0) ++(inside ? lit_inside : lit_outside);
    }
  EXPECT_GT(lit_inside, 50);
  EXPECT_EQ(lit_outside, 0);
}

TEST_F(Lifecycle, FrameStepKeepsRunningWhenTheQuitCheckIsOff) {
  set_escape_quits(0.0f);
  // An entry at frame 0 holds at whatever frame the test starts, so the very next step sees both
  // buttons.
  platform_script_buttons({{0, quit_buttons}});
  show_screen();
  EXPECT_EQ(input_device->button_word, quit_buttons);
  EXPECT_EQ(graphics_backend->alpha_factor, 1.0f);
  // The script ends before the quit check is turned on again; in the other order a step in between
  // would end the whole test program.
  platform_end_scripts();
  set_escape_quits(1.0f);
}

// The watchers see every step, set_screen's five included: `before` with
// the frame not yet presented, `after` once it is.
TEST_F(Lifecycle, FrameStepWatchersSeeEveryStep) {
  static std::vector<std::string> seen;
  seen.clear();
  // The hooks capture nothing, so what they write to has to be static; it is cleared above in case
  // the test is repeated in one process.
  frame_step_hooks = {[] { seen.push_back("before " + std::to_string(platform_frame_count())); },
                      [] { seen.push_back("after " + std::to_string(platform_frame_count())); }};
  const uint32_t first = platform_frame_count();
  set_screen(320, 240, 0);
  show_screen();
  frame_step_hooks = {nullptr, nullptr};
  std::vector<std::string> expected;
  // Six steps: five from set_screen and one from show_screen. Starting at frame 0 they read
  // "before 0", "after 1" and so on to "before 5", "after 6", since the counter advances between
  // the two hooks.
  for (uint32_t f = first; f < first + 6; ++f) {
    expected.push_back("before " + std::to_string(f));
    expected.push_back("after " + std::to_string(f + 1));
  }
  EXPECT_EQ(seen, expected);
}

TEST_F(Lifecycle, ShellCommandInTheBackgroundKeepsItsSuffix) {
  String command("sync");
  float status = -1.0f;
  // The command string is changed in place, so the suffix shows both in it and in the request. Dry
  // run answers 0, and the -1 set beforehand proves that the status was written.
  EXPECT_EQ(run_shell_command(command, 0.0f, 0, &status), 1.0f);
  EXPECT_STREQ(command.data, "sync &");
  EXPECT_EQ(platform_requests().back(), "shell: sync &");
  EXPECT_EQ(status, 0.0f);
  String waited("sync");
  run_shell_command(waited, 1.0f, 0, &status);
  EXPECT_EQ(platform_requests().back(), "shell: sync");
  EXPECT_EQ(graphics_backend->fullscreen, 1);  // cleared while the command ran, then set again
}

// Has to stay the last test of the suite, because the ones above use the objects it releases. The
// second call must cope with pointers that are already null.
TEST_F(Lifecycle, ShutdownTwiceReleasesOnce) {
  Rainbows3D* scene = scene_3d;
  shutdown_runtime();
  shutdown_runtime();
  EXPECT_EQ(graphics_backend, nullptr);
  EXPECT_EQ(net_session, nullptr);
  EXPECT_EQ(input_device, nullptr);
  EXPECT_EQ(audio_device, nullptr);
  EXPECT_EQ(sound_slots, nullptr);
  EXPECT_EQ(music_resolver, nullptr);
  EXPECT_EQ(asset_resolver, nullptr);
  EXPECT_EQ(scene_3d, scene);  // lives until the process ends
}

}  // namespace
