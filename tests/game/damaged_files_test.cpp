// What the game finds wrong in its files the player is told on screen, and
// nothing damaged blocks play. A profile is read as far as the game can have
// written it: a record it cannot have written is none, an option its start
// value, and a new record is kept over either. A damaged puzzle file opens as
// an empty board, on the play screen and as a thumbnail, never as cells drawn
// from its bytes.
#include <array>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "game/game_notice.h"
#include "game/profile_file.h"
#include "game/puzzle_select.h"
#include "runtime/core/isaac_random.h"
#include "runtime/media/draw_commands.h"
#include "tests/game/editor_plan.h"
#include "tests/game/play_screen_fixture.h"

namespace {

// One yellow slider at (3, 4) that one push to the right leaves on its pad.
const BoardPicture one_slide = {"................", "################", "#..............#", "#..............#",
                                "#..Y.......y#..#", "#..............#", "#..............#", "#..............#",
                                "#..............#", "#..............#", "#..............#", "################"};

std::string random_bytes(size_t n, uint32_t seed) {
  std::mt19937 generator(seed);
  std::string bytes(n, '\0');
  for (char& b : bytes) b = static_cast<char>(generator() & 0xFF);
  return bytes;
}

// 204 bytes: the records given (puzzle, moves), the others 0, then the four
// option bytes language, control type, background scroll, cursor speed.
std::string profile_bytes(std::vector<std::pair<int, int>> records, std::array<int, 4> options) {
  std::string bytes(200, '\0');
  for (const auto& [puzzle, moves] : records) {
    bytes[2 * puzzle] = static_cast<char>(moves & 0xFF);
    bytes[2 * puzzle + 1] = static_cast<char>((moves >> 8) & 0xFF);
  }
  for (const int option : options) bytes += static_cast<char>(option);
  return bytes;
}

// What a profile's bytes give when every value the game cannot have written
// is taken as absent: records 0..32767 kept, others none; options in their
// range kept, others their start values (language, control type, background
// scroll 0..1 from 0; cursor speed 1..10 from 3).
struct ProfileValues {
  std::array<float, 100> records{};
  std::array<float, 4> options{0, 0, 0, 3};
};
ProfileValues values_of(const std::string& bytes) {
  ProfileValues v;
  for (size_t i = 0; i < 100 && 2 * i + 2 <= bytes.size(); ++i) {
    const auto word = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                           static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
    v.records[i] = word >= 0 ? word : 0;
  }
  static constexpr int highest[4] = {1, 1, 1, 10};
  static constexpr int lowest[4] = {0, 0, 0, 1};
  for (size_t n = 0; n < 4 && 200 + n < bytes.size(); ++n) {
    const int byte = static_cast<uint8_t>(bytes[200 + n]);
    if (byte >= lowest[n] && byte <= highest[n]) v.options[n] = static_cast<float>(byte);
  }
  return v;
}

class DamagedFilesTest : public PlayScreenTest {
 protected:
  static void write_file(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
  }
  static std::vector<int32_t> canvas_rows(int32_t top, int32_t bottom) {
    std::vector<int32_t> pixels;
    for (int32_t y = top; y < bottom; ++y) {
      for (int32_t x = 0; x < 320; ++x) pixels.push_back(get_screen_pixel(x, y));
    }
    return pixels;
  }
  // The first frame of the play screen on `number`, from the same random
  // numbers each time (the background tile and scroll); leaves the screen.
  static void first_play_frame(float number, const std::function<void()>& look) {
    isaac_context = IsaacContext{};
    seed_random(47);
    play_puzzle(number, [&](int) {
      look();
      throw LeaveScreens{};
    });
  }
};

// In the language the profile keeps.
const std::string profile_damaged[2] = {"Profile damaged! Bad values reset.",
                                        "Profil besch#digt! Werte zur%ckgesetzt."};

TEST_F(DamagedFilesTest, ProfilesKeepWhatTheGameCanHaveWrittenAndNewRecordsBeatTheRest) {
  const std::string as_written = profile_bytes({{1, 5}, {2, 7}}, {1, 1, 0, 4});
  std::string minus_one = as_written;
  minus_one[2] = minus_one[3] = '\xff';
  struct Case {
    const char* what;
    std::string bytes;
    bool damaged;
    float record_1, language, cursor_speed;
  };
  const Case cases[] = {
      {"as the game writes it", as_written, false, 5, 1, 4},
      {"a record of -1", minus_one, true, 0, 1, 4},
      {"options out of range", profile_bytes({{1, 5}}, {7, 2, 9, 11}), true, 5, 0, 3},
      {"all 0xFF", std::string(204, '\xff'), true, 0, 0, 3},
      {"cut to 5 bytes", as_written.substr(0, 5), true, 5, 0, 3},
      {"random bytes", random_bytes(204, 1), true, -1, -1, -1},
      {"1 MB of random bytes", random_bytes(1 << 20, 2), true, -1, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    write_file("media/data/profile.cfg", c.bytes);
    testing::internal::CaptureStdout();
    load_profile();
    const std::string out = testing::internal::GetCapturedStdout();
    const ProfileValues want = values_of(c.bytes);
    std::array<float, 100> records;
    for (size_t i = 0; i < 100; ++i) records[i] = at(game.records, static_cast<float>(i));
    EXPECT_EQ(records, want.records) << "a record the game cannot have written is none";
    EXPECT_EQ((std::array<float, 4>{game.language, game.control_type, game.background_scroll, game.cursor_speed}),
              want.options)
        << "an option the game cannot have written takes its start value";
    if (c.record_1 >= 0) {
      EXPECT_EQ(at(game.records, 1), c.record_1);
      EXPECT_EQ(game.language, c.language);
      EXPECT_EQ(game.cursor_speed, c.cursor_speed);
    }
    EXPECT_EQ(game.profile_found, 1);
    EXPECT_EQ(out.find("damaged file: media/data/profile.cfg") == 0, c.damaged) << out;
    EXPECT_EQ(next_frame_notice(), c.damaged ? profile_damaged[whole(game.language)] : "")
        << "a damaged profile is told on screen";

    // Puzzle 1 solved in one move: a record of 1, on the card too.
    write_puzzle(1, one_slide);
    game.control_type = control_direct;
    play_puzzle(1, [](int f) {
      if (f == 0) {
        play.cursor_x = 60;
        play.cursor_y = 80;
      }
      if (f == 29) hold_buttons(pad::action);
      if (f == 31) hold_buttons(pad::action | pad::right);
      if (game.completion_state == state_celebrated) throw LeaveScreens{};
    });
    EXPECT_EQ(at(game.records, 1), 1) << "a new record is kept, whatever the profile held";
    const std::vector<uint8_t> saved = read_play_file("media/data/profile.cfg");
    ASSERT_EQ(saved.size(), 204u);
    EXPECT_EQ(saved[2] | saved[3] << 8, 1) << "and written";
  }
}

TEST_F(DamagedFilesTest, DamagedPuzzlesOpenAsAnEmptyBoardAndSaySo) {
  const std::string as_written = puzzle_bytes(one_slide);
  std::string out_of_range = as_written;
  out_of_range[16 * 6 + 5] = 10;
  std::string in_the_top_row = as_written;
  in_the_top_row[3] = 9;  // a wall under the top bar
  struct Case {
    const char* what;
    std::string bytes;
    bool damaged;
  };
  const Case cases[] = {
      {"as the game writes it", as_written, false},
      {"all 0xFF", std::string(192, '\xff'), true},
      {"random bytes", random_bytes(192, 3), true},
      {"1 MB of random bytes", random_bytes(1 << 20, 4), true},
      {"cut to 5 bytes", as_written.substr(0, 5), true},
      {"a cell out of range", out_of_range, true},
      {"a wall in the top row", in_the_top_row, true},
  };
  // A puzzle without a file: the empty board, as every frame draws it above
  // the notice and the puzzle number.
  std::vector<int32_t> empty_board;
  std::filesystem::remove("media/data/900.dat");
  first_play_frame(900, [&] { empty_board = canvas_rows(0, 214); });
  ASSERT_EQ(next_frame_notice(), "");

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    write_file("media/data/7.dat", c.bytes);
    std::filesystem::remove("media/data/8.dat");
    std::string shown = "no frame";
    std::vector<int32_t> frame;
    first_play_frame(7, [&] {
      shown = shown_notice().c_str();
      frame = canvas_rows(0, 214);
    });
    EXPECT_EQ(shown, c.damaged ? "Puzzle file damaged: &7" : "") << "a damaged puzzle is told on screen";
    EXPECT_EQ(game.slider_list.size1, c.damaged ? 0 : 1);
    EXPECT_EQ(game.pad_list.size1, c.damaged ? 0 : 1);
    if (c.damaged) {
      EXPECT_EQ(board_picture(), picture_with({})) << "a damaged puzzle opens as an empty board";
      EXPECT_TRUE(frame == empty_board) << "a damaged puzzle draws nothing where the empty board shows, top bar and all";
    }

    // As a thumbnail of the puzzle select: the same as the thumbnail of a
    // puzzle without a file beside it.
    std::vector<int32_t> thumbnail_7, thumbnail_8;
    stub_screens({"play_loop"});
    select_fields = SelectFields{};
    run_screen(game_output.puzzle_select, [&](int) {
      for (int32_t y = 34 + 55; y < 34 + 55 + 44; ++y) {
        for (int32_t x = 0; x < 64; ++x) {
          thumbnail_7.push_back(get_screen_pixel(17 + 74 * 2 + x, y));
          thumbnail_8.push_back(get_screen_pixel(17 + 74 * 3 + x, y));
        }
      }
      throw LeaveScreens{};
    });
    EXPECT_EQ(thumbnail_7 == thumbnail_8, c.damaged) << "a damaged puzzle's thumbnail is empty";
    stub_screens({});
  }
}

}  // namespace
