// Drives the game's screens headless, the way a player would: button words
// and touches go in through the handheld layer's scripts, and a hook sees
// every finished frame just before the runtime's frame step presents it.
//
// The driver watches the game through its hooks: the frame step's watchers
// see every frame step (set_screen's and the runtime's own included), and
// game_output's screens, music and sounds pass through recording stand-ins
// that run the real ones. The runtime runs on the fake clock, which never
// sleeps, with SDL's dummy drivers and without running shell commands.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "runtime/core/string_type.h"

// Thrown by a frame hook to leave every screen at once.
struct LeaveScreens {};

// Called before every frame step, with the finished frame in the canvas.
void set_frame_hook(std::function<void()> hook);

// Runs `screen` with `script` called for each frame it finishes (0 first),
// before the frame is shown; answers the frames shown until the screen
// returned. A script may throw LeaveScreens to stop the screens; a screen
// still running after `limit` frames is stopped and the answer is -1.
int run_screen(const std::function<void()>& screen, const std::function<void(int)>& script, int limit = 3000);

// The screens entered are recorded among the requests ("screen <name>",
// one of language_select, title_logo, main_menu, options_menu,
// puzzle_select, play_loop, editor, how_to_play). A stubbed screen is
// recorded and not run.
void stub_screens(std::vector<std::string> names);

// The width of the window the runtime starts with: the game's 320, or more
// for a test program that looks past the game's right edge (set before the
// runtime starts).
extern int32_t runtime_screen_width;

// Starts the runtime (once per process), then makes the test program's play
// folder (emptied first) the current directory: links to the built pictures
// and sounds, and a media/data/ folder of its own holding copies
// of the shipped puzzles and no profile. The game's session starts anew: no
// damaged file has been reported and no notice waits.
void start_game_runtime();
const std::string& play_folder();
// Starts the runtime when needed and runs the game's own set-up without its
// screens: arrays, text tables, media. The options keep their start values.
void set_up_game_media();

// The button word from the next frame on (from the current one when set
// outside a frame hook): the pad and the buttons by their
// bits in the handheld's word.
namespace pad {
inline constexpr uint32_t up = 1u << 0;
inline constexpr uint32_t left = 1u << 2;
inline constexpr uint32_t down = 1u << 4;
inline constexpr uint32_t right = 1u << 6;
inline constexpr uint32_t action = 1u << 12;       // button 0: key 30
inline constexpr uint32_t enter = 1u << 8;         // button 5: key 28
inline constexpr uint32_t tab = 1u << 9;           // button 6: key 15
inline constexpr uint32_t left_shift = 1u << 10;   // button 9: key 42
inline constexpr uint32_t right_shift = 1u << 11;  // button 10: key 54
}  // namespace pad
void hold_buttons(uint32_t word);
// The touch screen, from the same frame on as hold_buttons.
void touch_at(int32_t x, int32_t y);
void lift_touch();

// In a frame hook: false when no notice (game_notice.h) is being told;
// else answers it as a player would (the touch lifted, an action key
// pressed and let go), adds it to `told` as it is answered, and is true.
bool answer_notice(int frame, std::vector<std::string>& told);
// Runs `f` with the file permissions of a player who is not root: as root,
// the thread's file-system user is nobody meanwhile, which also takes away
// root's right to read and write every file.
void as_player(const std::function<void()>& f);

// Every notice that the next frame of any screen tells, in the order told,
// each answered so.
std::vector<std::string> told_notices();
// The same as one text, the notices joined by " | "; empty when none waits.
std::string next_frame_notice();

// Frames presented since start-up.
uint32_t frame_number();

// The game's requests, recorded in order: "screen <name>", "music <file>
// <loop>" and "sound <slot> <volume>".
std::vector<std::string>& game_requests();

// The canvas as a PNG through the runtime's writer; true when written.
bool save_canvas(const std::string& path);
// Checks the canvas against tests/game/golden/<name>.png. The frame is kept
// as <name>.png in the play folder to look at; with VESK_UPDATE_GOLDENS=1 in
// the environment it becomes the golden.
std::string check_golden(const std::string& name);

// The bytes of a file in the play folder; empty when it is not there.
std::vector<uint8_t> read_play_file(const std::string& name);
