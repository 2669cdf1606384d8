// The whole game headless, from a first start to its end, played through the
// handheld's buttons and touch screen: choose German, let the title settle,
// open the select, play puzzle 1 to its solution once by the pad and once by
// dragging on the touch screen, see "Puzzle Complete" and the record in the
// profile, and leave through the dialogs and the main menu's "Exit". Four
// frames are checked against golden pictures made from the game's own media.
//
// The game ends the process (the end statement), so it runs in a death
// test's child, which writes what it saw into a journal in the play folder;
// the test reads the journal, the profile and the recorded requests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "game/game_state.h"
#include "game/main_menu.h"
#include "game/play_screen.h"
#include "game/program_entry.h"
#include "game/puzzle_select.h"
#include "tests/game/screen_driver.h"
#include "tools/slide_solver.h"

namespace {

using content::SlideMove;

constexpr uint32_t frame_limit = 20000;

std::string journal_path() { return play_folder() + "/journal.txt"; }

void note(const std::string& line) {
  std::ofstream(journal_path(), std::ios::app) << line << '\n';
}

std::vector<std::string> journal() {
  std::vector<std::string> lines;
  std::ifstream in(std::string(VESK_PLAY_DIR) + "/journal.txt");
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The stored optimal solution of puzzle 1.
std::vector<SlideMove> solution_of_puzzle_one() {
  std::ifstream in(std::string(VESK_SOURCE_DIR) + "/media/data/solutions.txt");
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    int puzzle = 0;
    int moves = 0;
    if (line.empty() || line[0] == '#' || !(words >> puzzle >> moves) || puzzle != 1) continue;
    std::vector<SlideMove> path;
    for (std::string word; words >> word;) path.push_back(content::parse_move(word).value());
    return path;
  }
  return {};
}

std::string current_screen() {
  for (auto it = game_requests().rbegin(); it != game_requests().rend(); ++it) {
    if (it->rfind("screen ", 0) == 0) return it->substr(7);
  }
  return "";
}

bool sliders_at_rest() {
  for (float i = 0; i < static_cast<float>(game.slider_list.size1); ++i) {
    if (at(game.slider_list, i).moving != 0) return false;
  }
  return true;
}

std::string profile_bytes() {
  std::string text;
  for (uint8_t b : read_play_file("media/data/profile.cfg")) text += std::to_string(b) + " ";
  return text;
}

// The player: one step of the plan per frame, looking at the screen the way
// a person would (which screen, where the cursor is, whether a slider still
// moves).
class Player {
 public:
  explicit Player(std::vector<SlideMove> moves) : moves_(std::move(moves)) {}

  void frame() {
    const std::string screen = current_screen();
    if (screen != screen_) {
      // A new screen starts with nothing held.
      hold_buttons(0);
      lift_touch();
      screen_ = screen;
      screen_frame_ = 0;
      ++visits_[screen];  // a screen that shows no frame is not counted
    } else {
      ++screen_frame_;
    }
    if (screen == "language_select") language_frame();
    if (screen == "main_menu") menu_frame();
    if (screen == "puzzle_select") select_frame();
    if (screen == "play_loop") play_frame();
    if (frame_number() > frame_limit) {
      note("stuck on " + screen);
      std::_Exit(3);
    }
  }

 private:
  void language_frame() {
    if (screen_frame_ == 0) note("first profile " + profile_bytes());
    hold_buttons(pad::right | pad::action);  // German, confirmed once the delay is over
  }

  void menu_frame() {
    if (visits_["puzzle_select"] == 0) {
      // First visit: the logo settles, the highlight goes down and back up,
      // then "Spiel Beginnen".
      if (step_ == 0 && game.title_block_list.size1 > 0 && all_blocks_landed()) {
        note("golden title_settled " + check_golden("title_settled"));
        hold_buttons(pad::down);
        step_ = 1;
      } else if (step_ == 1 && menu.menu_row == 1) {
        note("golden main_menu " + check_golden("main_menu"));
        hold_buttons(pad::up);
        step_ = 2;
      } else if (step_ == 2 && menu.menu_row == 0) {
        hold_buttons(pad::action);
        step_ = 3;
      }
    } else {
      // Last visit, after the exit dialog: down to "Beenden" and choose it.
      hold_buttons(menu.menu_row < 2 ? pad::down : pad::action);
    }
  }

  void select_frame() {
    if (visits_["puzzle_select"] == 1 && screen_frame_ == 0) {
      note("golden select_page1 " + check_golden("select_page1"));
    }
    hold_buttons(pad::action);  // the cursor's slot, puzzle 1, once the delay is over
  }

  void play_frame() {
    if (screen_frame_ == 0) {
      move_ = 0;
      phase_ = Phase::approach;
      if (visits_["play_loop"] == 1) note("golden play_screen " + check_golden("play_screen"));
    }
    if (game.dialog_code == dialog_complete && game.completion_state == state_celebrated &&
        phase_ != Phase::leave) {
      note("complete puzzle " + std::to_string(whole(game.puzzle_number)) + " moves " +
           std::to_string(whole(game.move_count)) + " record " +
           std::to_string(whole(at(game.records, game.puzzle_number))) + " profile " + profile_bytes());
      phase_ = Phase::leave;
    }
    if (phase_ == Phase::leave) {
      leave_frame();
    } else if (move_ < moves_.size()) {
      if (visits_["play_loop"] == 1) {
        key_move_frame(moves_[move_]);
      } else {
        drag_move_frame(moves_[move_]);
      }
    }
  }

  // By the pad: the cursor to the slider, the action key held, the
  // direction added, the action key let go while the direction is held.
  void key_move_frame(const SlideMove& m) {
    const PlayFields& p = play;
    const float col = p.cursor_x / 20;
    const float row = whole(p.cursor_y / 20);
    switch (phase_) {
      case Phase::approach:
        if (game.key_delay > 1) break;
        if (row < m.row) {
          hold_buttons(pad::down);
        } else if (row > m.row) {
          hold_buttons(pad::up);
        } else if (col < m.col) {
          hold_buttons(pad::right);
        } else if (col > m.col) {
          hold_buttons(pad::left);
        } else {
          hold_buttons(pad::action);
          phase_ = Phase::select;
        }
        break;
      case Phase::select:
        if (p.slide.slider_selected == 1) {
          hold_buttons(pad::action | direction_button(m.dir));
          phase_ = Phase::push;
        }
        break;
      case Phase::push:
        if (p.slide.accepted_dir == m.dir) {
          hold_buttons(direction_button(m.dir));
          moves_before_ = game.move_count;
          phase_ = Phase::slide;
        }
        break;
      case Phase::slide:
        hold_buttons(0);
        if (game.move_count > moves_before_ && sliders_at_rest()) next_move();
        break;
      default:
        break;
    }
  }

  // By the touch screen: touch the slider, drag one cell's width the way it
  // is to go, lift.
  void drag_move_frame(const SlideMove& m) {
    static constexpr int dx[5] = {0, 20, 0, -20, 0};
    static constexpr int dy[5] = {0, 0, 20, 0, -20};
    const int x = 20 * m.col + 10;
    const int y = 20 * m.row + 10;
    switch (phase_) {
      case Phase::approach:
        if (game.key_delay > 1) break;
        touch_at(x, y);
        phase_ = Phase::select;
        break;
      case Phase::select:
        if (play.slide.slider_selected == 1) {
          touch_at(x + dx[m.dir], y + dy[m.dir]);
          phase_ = Phase::push;
        }
        break;
      case Phase::push:
        if (play.slide.accepted_dir == m.dir) {
          lift_touch();
          moves_before_ = game.move_count;
          phase_ = Phase::slide;
        }
        break;
      case Phase::slide:
        if (game.move_count > moves_before_ && sliders_at_rest()) next_move();
        break;
      default:
        break;
    }
  }

  // After the first solution "Cancel" (highlighted) goes back to the select;
  // after the second a tap on "OK" plays the next puzzle, then Enter asks to
  // leave and left, action confirm it.
  void leave_frame() {
    if (game.key_delay > 1 && leave_step_ == 0) return;
    if (visits_["play_loop"] == 1) {
      hold_buttons(pad::action);
      return;
    }
    switch (leave_step_) {
      case 0:
        touch_at(145, 160);
        leave_step_ = 1;
        break;
      case 1:
        lift_touch();
        leave_step_ = 2;
        break;
      case 2:
        if (game.dialog_code == 0) {
          note("next puzzle " + std::to_string(whole(game.puzzle_number)) + " moves " +
               std::to_string(whole(game.move_count)));
          hold_buttons(pad::enter);
          leave_step_ = 3;
        }
        break;
      case 3:
        if (game.dialog_code == dialog_exit) {
          hold_buttons(pad::left);
          leave_step_ = 4;
        }
        break;
      case 4:
        hold_buttons(pad::action);
        break;
    }
  }

  void next_move() {
    ++move_;
    phase_ = Phase::approach;
    lift_touch();
  }

  static uint32_t direction_button(int dir) {
    static constexpr uint32_t buttons[5] = {0, pad::right, pad::down, pad::left, pad::up};
    return buttons[dir];
  }

  static bool all_blocks_landed() {
    for (float i = 0; i < static_cast<float>(game.title_block_list.size1); ++i) {
      if (at(game.title_block_list, i).remaining > 0) return false;
    }
    return true;
  }

  enum class Phase { approach, select, push, slide, leave };

  std::vector<SlideMove> moves_;
  std::string screen_;
  int screen_frame_ = 0;
  std::map<std::string, int> visits_;
  int step_ = 0;
  size_t move_ = 0;
  Phase phase_ = Phase::approach;
  float moves_before_ = 0;
  int leave_step_ = 0;
};

void play_the_whole_game(const std::vector<SlideMove>& solution) {
  start_game_runtime();
  // The request list is made before the handler that writes it out is
  // registered, so that it is still there when the handler runs.
  game_requests().clear();
  std::atexit([] {
    std::ofstream out(journal_path(), std::ios::app);
    for (const std::string& r : game_requests()) out << "request " << r << '\n';
  });
  static Player player(solution);
  set_frame_hook([] { player.frame(); });
  game_main();
}

TEST(WholeGameDeathTest, FirstStartToTheEnd) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::vector<SlideMove> solution = solution_of_puzzle_one();
  ASSERT_FALSE(solution.empty());
  EXPECT_EXIT(play_the_whole_game(solution), ::testing::ExitedWithCode(0), "");

  std::vector<std::string> requests;
  std::vector<std::string> seen;
  for (const std::string& line : journal()) {
    if (line.rfind("request ", 0) == 0) {
      requests.push_back(line.substr(8));
    } else {
      seen.push_back(line);
    }
  }
  const int n = static_cast<int>(solution.size());
  const std::string fresh_profile = [] {
    std::string text;
    for (int i = 0; i < 203; ++i) text += "0 ";
    return text + "3 ";
  }();
  // The record of puzzle 1 (bytes 2 and 3) and German (byte 200).
  const std::string solved_profile = [&] {
    std::string text = "0 0 " + std::to_string(n) + " 0 ";
    for (int i = 4; i < 200; ++i) text += "0 ";
    return text + "1 0 0 3 ";
  }();
  const std::string complete = "complete puzzle 1 moves " + std::to_string(n) + " record " + std::to_string(n) +
                               " profile " + solved_profile;
  const std::vector<std::string> expected_seen = {
      "first profile " + fresh_profile,
      "golden title_settled ",
      "golden main_menu ",
      "golden select_page1 ",
      "golden play_screen ",
      complete,
      complete,
      "next puzzle 2 moves 0",
  };
  EXPECT_EQ(seen, expected_seen);

  std::vector<std::string> expected = {"screen language_select", "screen title_logo", "screen main_menu",
                                       "music media/fishland.ogg 1", "screen puzzle_select",
                                       "music media/frenchip.ogg 1", "screen play_loop"};
  for (int i = 0; i < n; ++i) expected.push_back("sound 1 0.40");
  // Cancelling "Puzzle Complete" leaves at the next frame; the solved board
  // meets the win test once more before that.
  for (const char* r : {"music media/win.ogg 1", "music media/win.ogg 1", "screen title_logo", "screen main_menu",
                        "screen puzzle_select", "music media/frenchip.ogg 1", "screen play_loop"}) {
    expected.push_back(r);
  }
  for (int i = 0; i < n; ++i) expected.push_back("sound 1 0.40");
  for (const char* r : {"music media/win.ogg 1", "music media/frenchip.ogg 1", "screen title_logo",
                        "screen main_menu", "music media/fishland.ogg 1"}) {
    expected.push_back(r);
  }
  EXPECT_EQ(requests, expected);

  const std::vector<uint8_t> profile = read_play_file("media/data/profile.cfg");
  ASSERT_EQ(profile.size(), 204u);
  EXPECT_EQ(profile[2], n);
  EXPECT_EQ(profile[200], 1);
}

}  // namespace
