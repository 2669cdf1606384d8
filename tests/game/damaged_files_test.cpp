// What the game finds wrong in its files the player is told on screen, and
// nothing damaged blocks play. A profile is read as far as the game can have
// written it: a record it cannot have written is none, an option its start
// value, and a new record is kept over either. A damaged puzzle file opens as
// an empty board, on the play screen and as a thumbnail, never as cells drawn
// from its bytes.
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "game/dialog_overlay.h"
#include "game/game_notice.h"
#include "game/profile_file.h"
#include "game/puzzle_editor.h"
#include "game/puzzle_select.h"
#include "runtime/core/isaac_random.h"
#include "runtime/media/draw_commands.h"
#include "tests/game/editor_plan.h"
#include "tests/game/play_screen_fixture.h"

namespace {

namespace fs = std::filesystem;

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

// What a profile's bytes give: every word is a record (0..max_record, read
// unsigned); options in their range kept, others their start values
// (language, control type, background scroll 0..1 from 0; cursor speed
// 1..10 from 3).
struct ProfileValues {
  std::array<float, 100> records{};
  std::array<float, 4> options{0, 0, 0, 3};
};
ProfileValues values_of(const std::string& bytes) {
  ProfileValues v;
  for (size_t i = 0; i < 100 && 2 * i + 2 <= bytes.size(); ++i) {
    v.records[i] = static_cast<uint16_t>(static_cast<uint8_t>(bytes[2 * i]) | static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
  }
  static constexpr int highest[4] = {1, 1, 1, 10};
  static constexpr int lowest[4] = {0, 0, 0, 1};
  for (size_t n = 0; n < 4 && 200 + n < bytes.size(); ++n) {
    const int byte = static_cast<uint8_t>(bytes[200 + n]);
    if (byte >= lowest[n] && byte <= highest[n]) v.options[n] = static_cast<float>(byte);
  }
  return v;
}

void write_file(const std::string& name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
}

// Names that exist but cannot be read as a file of the game's, each made
// where a file with the bytes given would stand.
struct Unreadable {
  const char* what;
  void (*make)(const std::string& name, const std::string& bytes);
};
const Unreadable unreadable_shapes[] = {
    {"mode 000",
     [](const std::string& name, const std::string& bytes) {
       write_file(name, bytes);
       chmod(name.c_str(), 0);
     }},
    {"write only",
     [](const std::string& name, const std::string& bytes) {
       write_file(name, bytes);
       chmod(name.c_str(), 0200);
     }},
    {"a folder", [](const std::string& name, const std::string&) { fs::create_directory(name); }},
    {"a FIFO", [](const std::string& name, const std::string&) { mkfifo(name.c_str(), 0644); }},
    {"a link to itself",
     [](const std::string& name, const std::string&) { fs::create_symlink(fs::path(name).filename(), name); }},
    {"a link to nothing", [](const std::string& name, const std::string&) { fs::create_symlink("nothing", name); }},
    {"a link to a device", [](const std::string& name, const std::string&) { fs::create_symlink("/dev/zero", name); }},
    {"a link to a folder", [](const std::string& name, const std::string&) { fs::create_symlink(".", name); }},
};

// What stands at a name, as far as a save could change it: its kind, a
// link's target, a file's mode and bytes.
std::string what_stands_at(const std::string& name) {
  struct stat info;
  if (lstat(name.c_str(), &info) != 0) return "nothing";
  if (S_ISLNK(info.st_mode)) return "a link to " + fs::read_symlink(name).string();
  if (!S_ISREG(info.st_mode)) return "kind " + std::to_string(info.st_mode & S_IFMT);
  std::ifstream in(name, std::ios::binary);
  return "mode " + std::to_string(info.st_mode & 07777) + ": " +
         std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Removes what a shape made at `name` (its mode first, for a player who is
// not root), never touching what a link there leads to: a device or the
// folder itself keeps its mode.
void remove_shape(const std::string& name) {
  struct stat info;
  if (lstat(name.c_str(), &info) == 0 && !S_ISLNK(info.st_mode)) chmod(name.c_str(), 0700);
  fs::remove_all(name);
}

// As a player who is not root (screen_driver.h), with the play folder's
// data folder taking new files from anyone meanwhile, so that a save could
// replace what it holds.
void as_player_with_open_folder(const std::function<void()>& f) {
  chmod("media/data", 0777);
  as_player(f);
  chmod("media/data", 0755);
}

class DamagedFilesTest : public PlayScreenTest {
 protected:
  // Puzzle 1, written as one_slide, solved in one move from the profile's
  // record; leaves the screen once it celebrates.
  static void solve_puzzle_1() {
    game.control_type = control_direct;
    play_puzzle(1, [](int f) {
      if (f == 0) {
        play.cursor_x = 60;
        play.cursor_y = 80;
      }
      if (f == 29) hold_buttons(pad::action);
      if (f == 31) hold_buttons(pad::action | pad::right);
      if (f == 33) hold_buttons(0);
      if (game.completion_state == state_celebrated) throw LeaveScreens{};
    });
  }
  static std::vector<int32_t> canvas_rows(int32_t top, int32_t bottom) {
    std::vector<int32_t> pixels;
    for (int32_t y = top; y < bottom; ++y) {
      for (int32_t x = 0; x < 320; ++x) pixels.push_back(get_screen_pixel(x, y));
    }
    return pixels;
  }
  // The first frame of the play screen on `number`, from the same random
  // numbers each time (the background tile and scroll), as it shows once
  // the notice told over it (answered by an action key) has gone; leaves
  // the screen. Answers the notice told, empty when none.
  static std::string first_play_frame(float number, const std::function<void()>& look) {
    isaac_context = IsaacContext{};
    seed_random(47);
    std::string told;
    play_puzzle(number, [&](int f) {
      const std::string shown = shown_notice().c_str();
      if (!shown.empty()) {
        told = shown;
        hold_buttons(f % 4 == 1 ? pad::action : 0);
        return;
      }
      look();
      throw LeaveScreens{};
    });
    return told;
  }
};

// In the language the profile keeps.
const std::string profile_damaged[2] = {"Profile damaged! / Bad values were reset.",
                                        "Profil besch#digt! / Falsche Werte wurden / zur%ckgesetzt."};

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
      {"a record of 65,535 moves (a word of -1)", minus_one, false, 65535, 1, 4},
      {"a record of 32,768 moves", profile_bytes({{1, 32768}}, {1, 1, 0, 4}), false, 32768, 1, 4},
      {"options out of range", profile_bytes({{1, 5}}, {7, 2, 9, 11}), true, 5, 0, 3},
      {"all 0xFF", std::string(204, '\xff'), true, 65535, 0, 3},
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
    EXPECT_EQ(records, want.records) << "every word is a record";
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
    solve_puzzle_1();
    EXPECT_EQ(at(game.records, 1), 1) << "a new record is kept, whatever the profile held";
    const std::vector<uint8_t> saved = read_play_file("media/data/profile.cfg");
    ASSERT_EQ(saved.size(), 204u);
    EXPECT_EQ(saved[2] | saved[3] << 8, 1) << "and written";
  }
}

// Every record the profile's form holds (a 16-bit word: a record is the low
// 16 bits of its moves, so every word is one a game can have stored, and
// one written before records were shown as "999+" holds more than three
// digits) loads as it is, unsigned, is saved back as it was and reloads
// the same, without a word of damage. A record above 999 is a record: a
// solve in fewer moves beats it, one in more keeps it.
TEST_F(DamagedFilesTest, StoredRecordsComeBackAsTheyWereStored) {
  struct Case {
    int stored;
    float loaded;
  };
  const Case cases[] = {{0, 0},       {1, 1},       {999, 999}, {1000, 1000}, {1200, 1200},
                        {32767, 32767}, {32768, 32768}, {40000, 40000}, {65535, 65535}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "stored " << c.stored);
    SetUp();
    const std::string stored = profile_bytes({{3, c.stored}, {99, c.stored}}, {1, 1, 0, 4});
    write_file("media/data/profile.cfg", stored);
    testing::internal::CaptureStdout();
    load_profile();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(at(game.records, 3), c.loaded);
    EXPECT_EQ(at(game.records, 99), c.loaded);
    EXPECT_EQ(out, "") << "no word of damage";
    EXPECT_EQ(next_frame_notice(), "");
    ASSERT_TRUE(save_profile());
    const std::vector<uint8_t> saved = read_play_file("media/data/profile.cfg");
    const std::string as_loaded = profile_bytes({{3, static_cast<int>(c.loaded)}, {99, static_cast<int>(c.loaded)}},
                                                {1, 1, 0, 4});
    ASSERT_EQ(saved.size(), 204u);
    EXPECT_EQ(saved[6] | saved[7] << 8, c.loaded) << "the save writes back what was loaded";
    EXPECT_TRUE(std::string(saved.begin(), saved.end()) == as_loaded) << "and the rest as it was";
    at(game.records, 3) = at(game.records, 99) = -7;
    testing::internal::CaptureStdout();
    load_profile();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(at(game.records, 3), c.loaded) << "and reloads the same";
    EXPECT_EQ(at(game.records, 99), c.loaded);
  }

  // Solves of puzzle 1 against a record above 999: in fewer moves, in as
  // many and in more, and past what the form holds.
  struct Solve {
    int record;
    float moves;  // the solve's count of moves
    float record_after;
  };
  const Solve solves[] = {{1200, 1100, 1100}, {1200, 1200, 1200}, {1000, 1001, 1000}, {0, 32768, 32768},
                          {40000, 39999, 39999}, {0, 65535, 65535}, {0, 65536, 0}};
  for (const Solve& s : solves) {
    SCOPED_TRACE(testing::Message() << "a record of " << s.record << ", solved in " << s.moves << " moves");
    SetUp();
    write_file("media/data/profile.cfg", profile_bytes({{1, s.record}}, {1, 1, 0, 4}));
    load_profile();
    ASSERT_EQ(next_frame_notice(), "");
    write_puzzle(1, one_slide);
    game.control_type = control_direct;
    play_puzzle(1, [&](int f) {
      if (f == 0) {
        play.cursor_x = 60;
        play.cursor_y = 80;
      }
      if (f == 29) hold_buttons(pad::action);
      if (f == 30) game.move_count = s.moves - 1;
      if (f == 31) hold_buttons(pad::action | pad::right);
      if (f == 33) hold_buttons(0);
      if (game.completion_state == state_celebrated) throw LeaveScreens{};
    });
    EXPECT_EQ(at(game.records, 1), s.record_after);
    const std::vector<uint8_t> saved = read_play_file("media/data/profile.cfg");
    ASSERT_EQ(saved.size(), 204u);
    EXPECT_EQ(saved[2] | saved[3] << 8, static_cast<int>(s.record_after)) << "on the card too";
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
    std::vector<int32_t> frame;
    const std::string shown = first_play_frame(7, [&] { frame = canvas_rows(0, 214); });
    EXPECT_EQ(shown, c.damaged ? "Puzzle file damaged! / Puzzle &7 / opens as an empty board." : "")
        << "a damaged puzzle is told on screen";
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

// A profile that is there but cannot be read is not a missing one: the
// player is told, the first-start question does not come, and the game
// never writes over it: a record or a clearing of the records in that
// session is not saved, and the failed save says why.
TEST_F(DamagedFilesTest, AProfileThatCannotBeReadIsToldAndNeverWrittenOver) {
  const std::string stored = profile_bytes({{1, 5}, {2, 7}}, {1, 1, 0, 4});
  for (const Unreadable& shape : unreadable_shapes) {
    SCOPED_TRACE(shape.what);
    SetUp();
    const std::string name = "media/data/profile.cfg";
    shape.make(name, stored);
    write_puzzle(1, one_slide);
    const std::string before = what_stands_at(name);
    std::string at_start, after_record;
    bool cleared = true;
    testing::internal::CaptureStdout();
    as_player_with_open_folder([&] {
      load_profile();
      at_start = next_frame_notice();
      EXPECT_EQ(game.profile_found, 1) << "no first-start language question for a profile that is there";
      solve_puzzle_1();
      EXPECT_EQ(at(game.records, 1), 1) << "the record stands for the session";
      after_record = next_frame_notice();
      cleared = clear_records();
    });
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(at_start, "Profile unreadable! / It is left as it is; / nothing will be saved.");
    EXPECT_EQ(after_record, "Profile not saved! / The profile is unreadable / and is left as it is.");
    EXPECT_FALSE(cleared) << "the records cleared are not saved either";
    EXPECT_EQ(what_stands_at(name), before) << "the profile is never written over";
    EXPECT_NE(out.find("damaged file: media/data/profile.cfg (cannot be read)\n"), std::string::npos) << out;
    // A session with a profile of its own, for the next shape and test.
    remove_shape(name);
    load_profile();
  }
}

// A puzzle that is there but cannot be read as a puzzle (of another kind
// than a file, unreadable, or not as the game writes it) is damaged wherever
// it is opened: play says so; the puzzle before it offers it as the next;
// the editor's load keeps the player's drawing and says so; the editor's
// save warns that it replaces a file.
TEST_F(DamagedFilesTest, APuzzleThatCannotBeReadIsDamagedWhereverItIsOpened) {
  std::vector<Unreadable> shapes(std::begin(unreadable_shapes), std::end(unreadable_shapes));
  shapes.push_back({"192 bytes of 0xFF", [](const std::string& name, const std::string&) {
                      write_file(name, std::string(192, '\xff'));
                    }});
  const BoardPicture drawing = picture_with({{3, "...Y....y#......"}});
  for (const Unreadable& shape : shapes) {
    SCOPED_TRACE(shape.what);
    SetUp();
    write_puzzle(199, one_slide);
    const std::string name = "media/data/200.dat";
    shape.make(name, puzzle_bytes(one_slide));
    const std::string before = what_stands_at(name);
    as_player_with_open_folder([&] {
      std::string shown = "no frame";
      play_puzzle(200, [&](int) {
        shown = shown_notice().c_str();
        throw LeaveScreens{};
      });
      EXPECT_EQ(shown, "Puzzle file damaged! / Puzzle &200 / opens as an empty board.");
      EXPECT_EQ(board_picture(), picture_with({}));
      clear_notices();

      float dialog_after_next = -1;
      Plan next;
      next.act([] { play.cursor_x = 14 + 32; })  // the next button
          .press(pad::action)
          .wait_frames(2)
          .act([&] { dialog_after_next = game.dialog_code; })
          .leave();
      game.puzzle_number = 199;
      run_plan(game_output.play_loop, next);
      EXPECT_EQ(dialog_after_next, dialog_next) << "the next puzzle is offered: its file is there";
      clear_notices();

      editor = EditorFields{};
      game.dialog_code = 0;
      game.puzzle_number = 200;
      std::string load_line, save_line;
      Plan plan;
      plan.act([&] { paint_board(drawing); })
          .tap(slot_x(10), 10)
          .tap(menu_x, menu_load_y)
          .wait_until([] { return game.dialog_code == dialog_load; })
          .tap(ok_x, ok_y)
          .wait_frames(2)
          .act([&] { load_line = dialog_second_line(game.dialog_code - 6).c_str(); })
          .tap(cancel_x, cancel_y)
          .wait_until([] { return game.dialog_code == 0; })
          .tap(slot_x(10), 10)
          .tap(menu_x, menu_save_y)
          .wait_until([] { return game.dialog_code == dialog_save; })
          .act([&] { save_line = dialog_second_line(game.dialog_code - 6).c_str(); })
          .tap(cancel_x, cancel_y)
          .wait_until([] { return game.dialog_code == 0; })
          .leave();
      run_plan(game_output.editor, plan);
      EXPECT_EQ(board_picture(), drawing) << "the editor's load keeps the player's drawing";
      EXPECT_EQ(load_line, "Could not load the file!");
      EXPECT_EQ(save_line, "Overwrite existing file?");
    });
    EXPECT_EQ(what_stands_at(name), before);
    remove_shape(name);
  }
}

}  // namespace
