// Puzzle files and the profile through the runtime's file channels, each test
// in a private folder with its own media/data/.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>

#include "game/game_state.h"
#include "game/profile_file.h"
#include "game/puzzle_files.h"
#include "game/damaged_file.h"
#include "game/slide_rules.h"
#include "runtime/core/string_compare.h"
#include "runtime/platform/platform_process.h"
#include "tests/game/game_fixture.h"
#include "tests/runtime/files/save_failures.h"
#include "tests/runtime/files/temp_folder.h"

namespace {

class GameFilesTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    std::filesystem::create_directories("media/data");
    fresh_game_state();
    game.editor_mode = 1;  // keeps load_puzzle from starting music
    platform_set_dry_run(true);
    platform_clear_requests();
    forget_reported_damaged_files();
  }

  static std::string profile_bytes(const std::string& records, int language, int control, int scroll, int speed) {
    return records + std::string{static_cast<char>(language), static_cast<char>(control), static_cast<char>(scroll),
                                 static_cast<char>(speed)};
  }
  static int sync_count() {
    int n = 0;
    for (const std::string& r : platform_requests()) n += r == "shell: sync";
    return n;
  }
};

const BoardPicture sample = {"................", "################", "#..Y.......y...#", "#..............#",
                             "#.....B...b....#", "#..............#", "#..............#", "#..............#",
                             "#..............#", "#..............#", "#..............#", "################"};

TEST_F(GameFilesTest, FirstStartWritesTheDefaultProfile) {
  load_profile();
  EXPECT_EQ(game.profile_found, 0);
  EXPECT_EQ(read("media/data/profile.cfg"), profile_bytes(std::string(200, '\0'), 0, 0, 0, 3));
  EXPECT_EQ(sync_count(), 1);
  load_profile();
  EXPECT_EQ(game.profile_found, 1);
}

TEST_F(GameFilesTest, ProfileRoundTripKeepsEveryRecordTheGameWrites) {
  at(game.records, 0) = max_record;  // the most moves a record holds
  at(game.records, 1) = 300;
  at(game.records, 99) = 12;
  at(game.records, 100) = 55;  // not stored
  game.language = 1;
  game.control_type = 1;
  game.background_scroll = 1;
  game.cursor_speed = 10;
  save_profile();
  const std::string written = read("media/data/profile.cfg");
  ASSERT_EQ(written.size(), 204u);
  EXPECT_EQ(written.substr(0, 4), std::string("\xff\xff\x2c\x01", 4));
  fresh_game_state();
  load_profile();
  EXPECT_EQ(at(game.records, 0), max_record);
  EXPECT_EQ(at(game.records, 1), 300);
  EXPECT_EQ(at(game.records, 99), 12);
  EXPECT_EQ(at(game.records, 100), 0);
  EXPECT_EQ(game.language, 1);
  EXPECT_EQ(game.control_type, 1);
  EXPECT_EQ(game.background_scroll, 1);
  EXPECT_EQ(game.cursor_speed, 10);
  save_profile();
  EXPECT_EQ(read("media/data/profile.cfg"), written);
}

// An option byte the game cannot have written takes the option's start
// value; one in range is kept.
TEST_F(GameFilesTest, OptionBytesOutOfRangeTakeTheirStartValues) {
  struct Case {
    int language, control, scroll, speed;
    float want_language, want_control, want_scroll, want_speed;
  };
  for (const Case c : {Case{7, 2, 9, 0, 0, 0, 0, 3}, Case{1, 1, 1, 11, 1, 1, 1, 3},
                       Case{255, 255, 255, 255, 0, 0, 0, 3}, Case{0, 0, 0, 5, 0, 0, 0, 5}}) {
    fresh_game_state();
    game.cursor_speed = 8;  // an earlier value does not stay
    write("media/data/profile.cfg", profile_bytes(std::string(200, '\0'), c.language, c.control, c.scroll, c.speed));
    load_profile();
    EXPECT_EQ(game.language, c.want_language) << c.language;
    EXPECT_EQ(game.control_type, c.want_control) << c.control;
    EXPECT_EQ(game.background_scroll, c.want_scroll) << c.scroll;
    EXPECT_EQ(game.cursor_speed, c.want_speed) << c.speed;
  }
}

// Every profile a version of the game can have written (a record is the
// low 16 bits of its moves; an option byte is what the game read, which it
// does not check) is saved back as it was: records at the word's edges, a
// record of 32,768 moves or more, option bytes beyond the options' range.
// A changed value is written and everything else stays.
TEST_F(GameFilesTest, EveryProfileAVersionCanHaveWrittenIsSavedBackUnchanged) {
  struct Case {
    const char* what;
    uint16_t word;
    int language, control, scroll, speed;
    float record;
  };
  const Case cases[] = {
      {"no record", 0, 0, 0, 0, 3, 0},
      {"one move", 1, 1, 1, 1, 10, 1},
      {"32,767 moves", 0x7FFF, 0, 1, 0, 1, 32767},
      {"32,768 moves", 0x8000, 1, 0, 1, 5, 32768},
      {"40,000 moves", 0x9C40, 0, 0, 0, 3, 40000},
      {"65,535 moves", 0xFFFF, 1, 1, 1, 3, 65535},
      {"options beyond their range", 12, 2, 2, 2, 0, 12},
      {"options of 255", 12, 255, 255, 255, 255, 12},
      {"a cursor speed of 11", 12, 0, 0, 0, 11, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_game_state();
    std::string records;
    for (int i = 0; i < 100; ++i) records += std::string{static_cast<char>(c.word), static_cast<char>(c.word >> 8)};
    const std::string bytes = profile_bytes(records, c.language, c.control, c.scroll, c.speed);
    write("media/data/profile.cfg", bytes);
    testing::internal::CaptureStdout();
    load_profile();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(at(game.records, 99), c.record);
    EXPECT_TRUE(save_profile());
    EXPECT_EQ(read("media/data/profile.cfg"), bytes) << "saved back unchanged";
    EXPECT_TRUE(clear_records());
    EXPECT_EQ(read("media/data/profile.cfg"), profile_bytes(std::string(200, '\0'), c.language, c.control, c.scroll,
                                                            c.speed))
        << "clearing the records keeps the options as they were";
    // One option changed by the player is written; the others stay.
    game.cursor_speed = 7;
    at(game.records, 5) = 40000;
    EXPECT_TRUE(save_profile());
    std::string changed = profile_bytes(std::string(200, '\0'), c.language, c.control, c.scroll, 7);
    changed[10] = '\x40';
    changed[11] = '\x9c';
    EXPECT_EQ(read("media/data/profile.cfg"), changed);
  }
}

TEST_F(GameFilesTest, ShortProfileReadsTheWholeFieldsItHolds) {
  struct Case {
    size_t size;
    float record_74, record_75, language;
  };
  for (const Case c : {Case{151, 7, 0, 0}, Case{201, 7, 7, 1}, Case{0, 0, 0, 0}}) {
    SCOPED_TRACE(c.size);
    fresh_game_state();
    forget_reported_damaged_files();
    std::string bytes;
    for (int i = 0; i < 100; ++i) bytes += std::string("\x07\x00", 2);
    bytes += std::string("\x01\x01\x01\x05", 4);
    write("media/data/profile.cfg", bytes.substr(0, c.size));
    testing::internal::CaptureStdout();
    load_profile();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "damaged file: media/data/profile.cfg (" + std::to_string(c.size) + " of 204 bytes)\n");
    EXPECT_EQ(game.profile_found, 1);
    EXPECT_EQ(at(game.records, 74), c.record_74);
    EXPECT_EQ(at(game.records, 75), c.record_75);
    EXPECT_EQ(game.language, c.language);
    EXPECT_EQ(game.control_type, 0);
    EXPECT_EQ(game.cursor_speed, 3);
  }
}

// A damaged file says so once in a session, however often it is read: each
// short puzzle file and the short profile once, a whole file never.
TEST_F(GameFilesTest, DamagedFilesSayItOncePerSession) {
  write("media/data/4.dat", std::string(40, '\0'));
  write("media/data/5.dat", std::string(100, '\0'));
  write("media/data/6.dat", std::string(192, '\0'));
  write("media/data/profile.cfg", std::string(150, '\0'));
  const auto read_all = [] {
    for (float number : {4, 5, 6, 4, 5}) {
      game.puzzle_number = number;
      load_puzzle();
    }
    load_profile();
    load_profile();
  };
  testing::internal::CaptureStdout();
  for (int round = 0; round < 3; ++round) read_all();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "damaged file: media/data/4.dat (40 of 192 bytes)\n"
            "damaged file: media/data/5.dat (100 of 192 bytes)\n"
            "damaged file: media/data/profile.cfg (150 of 204 bytes)\n");
  forget_reported_damaged_files();  // the next session says it again
  testing::internal::CaptureStdout();
  game.puzzle_number = 5;
  load_puzzle();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "damaged file: media/data/5.dat (100 of 192 bytes)\n");
}

TEST_F(GameFilesTest, ShortConfigReadsWhatItHolds) {
  game.file_name = "";
  write("media/data/config.cfg", std::string("\x01", 1));
  testing::internal::CaptureStdout();
  load_config();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "damaged file: media/data/config.cfg (1 of 3 bytes)\n");
  EXPECT_EQ(game.profile_found, 1);
  EXPECT_EQ(game.language, 1);
  EXPECT_EQ(game.control_type, 0);
  std::filesystem::remove("media/data/config.cfg");
  load_config();  // no config file: the profile is written
  EXPECT_EQ(game.profile_found, 0);
  EXPECT_EQ(read("media/data/profile.cfg").size(), 204u);
}

TEST_F(GameFilesTest, ClearedRecordsKeepTheOptionsForTheNextStart) {
  at(game.records, 5) = 9;
  game.language = 1;
  game.cursor_speed = 8;
  save_profile();
  clear_records();
  EXPECT_EQ(at(game.records, 5), 0);
  EXPECT_EQ(game.key_delay, 30);
  EXPECT_EQ(sync_count(), 1);  // clearing runs no "sync"
  fresh_game_state();
  load_profile();
  EXPECT_EQ(at(game.records, 5), 0);
  EXPECT_EQ(game.language, 1);
  EXPECT_EQ(game.cursor_speed, 8);
}

TEST_F(GameFilesTest, SavesIntoAMissingFolderAreSkippedAndTheGameGoesOn) {
  std::filesystem::remove_all("media");
  testing::internal::CaptureStdout();
  load_profile();
  save_profile();
  clear_records();
  game.puzzle_number = 3;
  save_puzzle();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("can't write to file: media/data/profile.cfg"), std::string::npos);
  EXPECT_NE(out.find("can't write to file: media/data/3.dat"), std::string::npos);
  EXPECT_EQ(sync_count(), 0);
  EXPECT_FALSE(std::filesystem::exists("media"));
  EXPECT_EQ(game.key_delay, 30);
}

// A save that does not hold, whatever the way it fails, answers false,
// leaves the old file as it was and runs no "sync"; the runtime's line names
// the file.
TEST_F(GameFilesTest, SavesThatFailAnswerFalseAndKeepTheOldFile) {
  struct Save {
    const char* what;
    const char* file;
    std::function<bool()> save;
  };
  const Save saves[] = {
      {"puzzle", "media/data/7.dat", [] { return save_puzzle(); }},
      {"profile", "media/data/profile.cfg", [] { return save_profile(); }},
      {"cleared records", "media/data/profile.cfg", [] { return clear_records(); }},
  };
  set_board(sample);
  game.puzzle_number = 7;
  for (const Save& s : saves) {
    for (const SaveFailureCase& c : every_save_failure) {
      SCOPED_TRACE(std::string(s.what) + ", " + c.what);
      write(s.file, "old contents");
      platform_clear_requests();
      testing::internal::CaptureStdout();
      const int answer = save_under(c.failure, s.file, [&] { return s.save() ? 1 : 0; });
      const std::string out = testing::internal::GetCapturedStdout();
      EXPECT_EQ(answer, 0);
      EXPECT_EQ(out, write_failure_line(s.file, c));
      if (c.old_file_stays) {
        EXPECT_EQ(read(s.file), "old contents");
      }
      EXPECT_EQ(sync_count(), 0);
    }
    std::filesystem::remove(s.file);
    EXPECT_TRUE(s.save()) << s.what;  // the same save in a folder that takes it
  }
}

TEST_F(GameFilesTest, PuzzleRoundTripKeepsEveryCell) {
  set_board(sample);
  game.puzzle_number = 7;
  save_puzzle();
  EXPECT_EQ(sync_count(), 1);
  EXPECT_EQ(read("media/data/7.dat"), puzzle_bytes(sample));
  reset_puzzle_state();
  EXPECT_EQ(load_puzzle(), PuzzleFile::whole);
  EXPECT_EQ(at(game.board, 3, 2), cell_yellow_slider);
  EXPECT_EQ(at(game.board, 15, 11), cell_wall);
  save_puzzle();
  EXPECT_EQ(read("media/data/7.dat"), puzzle_bytes(sample));
}

TEST_F(GameFilesTest, PuzzleNumbersAreClamped) {
  // Row 0 lies under the top bar and holds space; the rest one kind.
  write("media/data/1.dat", std::string(16, '\0') + std::string(176, '\x09'));
  write("media/data/996.dat", std::string(16, '\0') + std::string(176, '\x01'));
  struct Case {
    float asked, loaded, first_cell;
  };
  for (const Case c : {Case{0, 1, 9}, Case{-4, 1, 9}, Case{997, 996, 1}, Case{996, 996, 1}, Case{500, 500, 0}}) {
    game.puzzle_number = c.asked;
    load_puzzle();
    EXPECT_EQ(game.puzzle_number, c.loaded) << c.asked;
    EXPECT_EQ(at(game.board, 0, 1), c.first_cell) << c.asked;  // 500 has no file: empty board
    EXPECT_EQ(game.file_name, String(("media/data/" + std::to_string(static_cast<int>(c.loaded)) + ".dat").c_str()));
  }
}

TEST_F(GameFilesTest, ShortPuzzleIsDamagedAndLoadsNothing) {
  write("media/data/4.dat", puzzle_bytes(sample).substr(0, 40));
  game.puzzle_number = 4;
  at(game.board, 6, 4) = cell_wall;  // from an earlier puzzle
  testing::internal::CaptureStdout();
  EXPECT_EQ(load_puzzle(), PuzzleFile::damaged);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "damaged file: media/data/4.dat (40 of 192 bytes)\n");
  EXPECT_EQ(at(game.board, 3, 2), cell_space);  // byte 35 is not read
  EXPECT_EQ(at(game.board, 6, 4), cell_space);
}

TEST_F(GameFilesTest, LoadingStartsAFreshPlay) {
  write("media/data/2.dat", puzzle_bytes(sample));
  game.puzzle_number = 2;
  game.move_count = 5;
  game.completion_state = state_celebrated;
  game.board_scanned = 1;
  game.star_list.append(StarParticle{});
  for (int n = 0; n < 20; ++n) {
    load_puzzle();
    EXPECT_GE(game.background_tile, 0);
    EXPECT_LE(game.background_tile, 6);
    EXPECT_FALSE(game.scroll_dx == 0 && game.scroll_dy == 0);
    EXPECT_LE(std::abs(game.scroll_dx) + std::abs(game.scroll_dy), 2);
  }
  EXPECT_EQ(game.move_count, 0);
  EXPECT_EQ(game.completion_state, 0);
  EXPECT_EQ(game.board_scanned, 0);
  EXPECT_EQ(game.star_list.size1, 0);
}

// Restarting (or changing) a puzzle forgets the last slide: an undo right
// after it moves nothing.
TEST_F(GameFilesTest, UndoRightAfterLoadingMovesNothing) {
  write("media/data/2.dat", puzzle_bytes(sample));
  game.puzzle_number = 2;
  load_puzzle();
  for (float row = 0; row <= 11; ++row) {
    for (float col = 0; col <= 15; ++col) scan_board_cell(col, row);
  }
  SlideControl control;
  control.cursor_col = 3;
  control.cursor_row = 2;
  control.wanted_dir = dir_down;
  accept_direction(control);
  control.slide_start = 1;
  start_slide(control);
  for (int f = 0; f < 12; ++f) step_sliders();
  ASSERT_EQ(at(game.slider_list, 0).y, 10);
  load_puzzle();  // restart
  for (float row = 0; row <= 11; ++row) {
    for (float col = 0; col <= 15; ++col) scan_board_cell(col, row);
  }
  at(game.board, 3, 2) = cell_space;  // a slider standing where the last slide ended
  at(game.board, 3, 10) = cell_blue_slider;
  at(game.slider_list, 1).x = 3;
  at(game.slider_list, 1).y = 10;
  undo_last_slide();
  EXPECT_EQ(at(game.slider_list, 1).y, 10);
  EXPECT_EQ(at(game.board, 3, 10), cell_blue_slider);
  EXPECT_EQ(game.move_count, 0);
}

}  // namespace
