// The play screen's input, driven frame by frame through the handheld's
// buttons and touch screen.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "game/game_notice.h"
#include "game/profile_file.h"
#include "game/puzzle_files.h"
#include "game/puzzle_select.h"
#include "game/text_routines.h"
#include "runtime/core/isaac_random.h"
#include "runtime/media/draw_commands.h"
#include "tests/game/play_screen_fixture.h"

namespace {

// One yellow slider at (3, 4) with a free row up to its pad at column 11 and
// the wall at column 12.
const BoardPicture one_slider = {"................", "################", "#..............#", "#..............#",
                                 "#..Y.......y#..#", "#..............#", "#..............#", "#..............#",
                                 "#..............#", "#..............#", "#..............#", "################"};

void put_cursor_on(float col, float row) {
  play.cursor_x = col * 20;
  play.cursor_y = row * 20;
}

// With control type "Direct": selects the slider at (3, 4) by the action key
// and holds right with it, so that the slide starts in frame 32.
void push_right_directly(int f) {
  if (f == 0) put_cursor_on(3, 4);
  if (f == 29) hold_buttons(pad::action);
  if (f == 31) hold_buttons(pad::action | pad::right);
}

TEST_F(PlayScreenTest, DefaultStartsWhenTheActionKeyIsLetGoWithADirectionHeld) {
  write_puzzle(900, one_slider);
  struct Case {
    const char* name;
    uint32_t third;  // held from frame 34
    float moves;
  };
  for (const Case c :
       {Case{"action released first", pad::right, 1}, Case{"direction released first", pad::action, 0}}) {
    SCOPED_TRACE(c.name);
    float moving_at_34 = -1;
    play_puzzle(900, [&](int f) {
      if (f == 0) put_cursor_on(3, 4);
      if (f == 29) hold_buttons(pad::action);
      if (f == 30) {
        EXPECT_EQ(play.slide.slider_selected, 1);
      }
      if (f == 31) hold_buttons(pad::action | pad::right);
      if (f == 32) {
        EXPECT_EQ(play.slide.accepted_dir, dir_right);
        EXPECT_EQ(game.move_count, 0);
      }
      if (f == 33) hold_buttons(c.third);
      if (f == 34) {
        moving_at_34 = slider(0).moving;
        hold_buttons(0);
      }
      if (f == 40) throw LeaveScreens{};
    });
    EXPECT_EQ(moving_at_34, c.moves);
    EXPECT_EQ(game.move_count, c.moves);
  }
}

TEST_F(PlayScreenTest, DirectStartsAsSoonAsAFreeDirectionIsHeld) {
  write_puzzle(900, one_slider);
  game.control_type = control_direct;
  play_puzzle(900, [&](int f) {
    push_right_directly(f);
    if (f == 32) {
      EXPECT_EQ(slider(0).moving, 1);
      EXPECT_EQ(slider(0).x, 4);
      EXPECT_EQ(play.slide.slider_selected, 0);
      throw LeaveScreens{};
    }
  });
  EXPECT_EQ(game.move_count, 1);
}

TEST_F(PlayScreenTest, DragsPickTheDirectionOfTheirSector) {
  BoardPicture rows = one_slider;
  rows[4] = "#..............#";
  rows[5] = "#....G.........#";
  struct Case {
    int dx, dy;
    float wanted;
  };
  // The slider's centre is (110, 110).
  const std::vector<Case> cases = {{0, -11, dir_up},   {0, -10, dir_none}, {5, 5, dir_none},  {11, 0, dir_right},
                                   {6, 6, dir_right},  {0, 11, dir_down},  {-6, 6, dir_down}, {-6, -6, dir_left},
                                   {-11, 0, dir_left}, {6, -6, dir_up},    {-1, -10, dir_up}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy));
    SetUp();
    write_puzzle(900, rows);
    float wanted = -1;
    play_puzzle(900, [&](int f) {
      if (f == 29) touch_at(110, 110);
      if (f == 50) touch_at(110 + c.dx, 110 + c.dy);
      if (f == 75) wanted = play.slide.wanted_dir;
      if (f == 75) lift_touch();
      if (f == 80) throw LeaveScreens{};
    });
    EXPECT_EQ(wanted, c.wanted);
    EXPECT_EQ(game.move_count, c.wanted == dir_none ? 0 : 1);  // lifting starts the slide
  }
}

TEST_F(PlayScreenTest, NoLeftDragAtColumnZeroAndAPushAtTheRightEdgeCounts) {
  struct Case {
    int x, y, to_x, to_y;
    float wanted, moves;
  };
  for (const Case c : {Case{10, 90, 0, 89, dir_none, 0}, Case{310, 90, 319, 92, dir_right, 1}}) {
    SetUp();
    write_puzzle(900, {"................", "................", "................", "................",
                       "G..............Y", "................", "................", "................",
                       "................", "................", "................", "................"});
    float wanted = -1;
    play_puzzle(900, [&](int f) {
      if (f == 29) touch_at(c.x, c.y);
      if (f == 50) touch_at(c.to_x, c.to_y);
      if (f == 75) wanted = play.slide.wanted_dir;
      if (f == 75) lift_touch();
      if (f == 80) throw LeaveScreens{};
    });
    EXPECT_EQ(wanted, c.wanted) << c.x;
    EXPECT_EQ(game.move_count, c.moves) << c.x;
    EXPECT_EQ(slider(0).x, 0);
    EXPECT_EQ(slider(1).x, 15);
  }
}

TEST_F(PlayScreenTest, HeldCursorKeysRepeatByCursorSpeed) {
  for (const float speed : {3.0f, 10.0f}) {
    SetUp();
    write_puzzle(900, one_slider);
    game.cursor_speed = speed;
    std::vector<float> rows;
    play_puzzle(900, [&](int f) {
      if (f == 29) hold_buttons(pad::down);
      if (f >= 30) rows.push_back(play.cursor_y / 20);
      if (f == 44) throw LeaveScreens{};
    });
    const std::vector<float> slow = {1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 3};
    const std::vector<float> fast = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 11, 11, 11, 11};
    EXPECT_EQ(rows, speed == 3 ? slow : fast);
  }
}

TEST_F(PlayScreenTest, TopBarWrapsAndATapOpensItsButtonsDialog) {
  write_puzzle(900, one_slider);
  std::vector<float> buttons;
  play_puzzle(900, [&](int f) {
    if (f == 29) hold_buttons(pad::left);  // button 1 to button 5
    if (f == 30) hold_buttons(0);
    if (f == 31) buttons.push_back((play.highlight_x - 14) / 32 + 1);
    if (f == 36) hold_buttons(pad::right);  // button 5 to button 1, at the next frame's wrap
    if (f == 37) hold_buttons(0);
    if (f == 38) buttons.push_back((play.highlight_x - 14) / 32 + 1);
    if (f == 39) touch_at(300, 5);  // right of the buttons: button 5
    if (f == 60) {
      buttons.push_back((play.highlight_x - 14) / 32 + 1);
      EXPECT_EQ(play.bar_pressed, 1);
      EXPECT_EQ(game.dialog_code, 0);
    }
    if (f == 61) lift_touch();
    if (f == 62) {
      EXPECT_EQ(game.dialog_code, dialog_exit);
      EXPECT_EQ(game.key_delay, 20);
      throw LeaveScreens{};
    }
  });
  EXPECT_EQ(buttons, (std::vector<float>{5, 1, 5}));
}

// The top bar's label of the button under the cursor reads the same in TEST
// MODE as outside it: "TEST MODE" stands clear of the labels. The first
// frame shows the label of button 1, from the same random background, over
// a board whose top rows are free.
TEST_F(PlayScreenTest, TestModeLeavesTheBarLabelsUncovered) {
  const BoardPicture open_top = {"................", "................", "................", "................",
                                 "................", "..Y...y#........", "................", "................",
                                 "................", "................", "................", "................"};
  std::vector<int32_t> labels[2];
  for (const float mode : {0.0f, 1.0f}) {
    SetUp();
    write_puzzle(900, open_top);
    isaac_context = IsaacContext{};
    seed_random(47);
    game.editor_mode = mode;
    game.puzzle_number = 900;
    if (mode == 1) load_puzzle();  // the editor's board; the test play loads none
    play_puzzle(900, [&](int) {
      for (int32_t y = 22; y < 38; ++y) {
        for (int32_t x = 12; x < 14 + 5 * 17 + 2; ++x) labels[whole(mode)].push_back(get_screen_pixel(x, y));
      }
      throw LeaveScreens{};
    });
  }
  EXPECT_TRUE(labels[0] == labels[1]) << "TEST MODE covers the label \"[Previous Puzzle]\"";
}

// Solving a puzzle in one move against its record: a better record is kept
// and the profile written. A puzzle past the profile's 100 records keeps
// none, so none is shown that the next start would lose; a profile that
// cannot be written says so in one line of the game's.
TEST_F(PlayScreenTest, ASolvedPuzzleKeepsTheBetterRecordAndCelebrates) {
  struct Case {
    float number, record_before, record_after;
    bool written;
    bool folder_in_the_way;  // a folder named as the profile
  };
  const Case cases[] = {
      {50, 0, 1, true, false},  {50, 5, 1, true, false},   {50, 1, 1, false, false}, {99, 0, 1, true, false},
      {100, 0, 0, false, false}, {996, 0, 0, false, false}, {50, 0, 1, false, true},
  };
  const std::string unsaved = "records and options not saved\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "puzzle " << c.number << ", record " << c.record_before
                                    << (c.folder_in_the_way ? ", profile not writable" : ""));
    SetUp();
    write_puzzle(c.number, one_slider);
    if (c.folder_in_the_way) std::filesystem::create_directory("media/data/profile.cfg");
    at(game.records, c.number) = c.record_before;
    game.control_type = control_direct;
    int solved_at = -1;
    std::string notice = "no frame";
    testing::internal::CaptureStdout();
    play_puzzle(c.number, [&](int f) {
      push_right_directly(f);
      if (f == 32) hold_buttons(0);
      // The win test ends the frame: the dialog shows in the next one, after
      // the celebration.
      if (game.dialog_code == dialog_complete) {
        solved_at = f;
        notice = shown_notice().c_str();
        EXPECT_TRUE(requested("music media/win.ogg 1"));
        EXPECT_EQ(game.music_track, track_win);
        EXPECT_EQ(game.completion_state, state_celebrated);
        EXPECT_EQ(game.star_list.size1, 21);
        EXPECT_EQ(game.key_delay, 20);
        throw LeaveScreens{};
      }
      if (f == 80) throw LeaveScreens{};
    });
    const std::string out = testing::internal::GetCapturedStdout();
    // Steps to column 11 in frames 32..39, rests in 40, counts in 41.
    EXPECT_EQ(solved_at, 42);
    EXPECT_EQ(at(game.records, c.number), c.record_after);
    EXPECT_EQ(notice, c.folder_in_the_way ? "Profile not saved! / Could not save the records / and options." : "")
        << "a failed profile save is told on screen";
    if (c.folder_in_the_way) {
      EXPECT_NE(out.find("can't write to file: media/data/profile.cfg: is a directory\n"), std::string::npos) << out;
      ASSERT_GE(out.size(), unsaved.size());
      EXPECT_EQ(out.find(unsaved), out.size() - unsaved.size()) << "once, and last: " << out;
      std::filesystem::remove("media/data/profile.cfg");
      continue;
    }
    EXPECT_EQ(out, "");
    const std::vector<uint8_t> profile = read_play_file("media/data/profile.cfg");
    EXPECT_EQ(!profile.empty(), c.written);
    if (c.written) {
      EXPECT_EQ(profile[2 * whole(c.number)], 1);
    }
    std::filesystem::remove("media/data/profile.cfg");
  }
}

TEST_F(PlayScreenTest, TheWinTestReplacesAnOpenDialog) {
  write_puzzle(900, one_slider);
  game.control_type = control_direct;
  play_puzzle(900, [&](int f) {
    push_right_directly(f);
    if (f == 33) hold_buttons(pad::enter);
    if (f == 34) {
      EXPECT_EQ(game.dialog_code, dialog_exit);
      hold_buttons(0);
    }
    if (f == 42) {
      EXPECT_EQ(game.dialog_code, dialog_complete);
      throw LeaveScreens{};
    }
  });
}

// Every record the profile keeps shows fitted in both its places: the top
// bar (font 4 from x = 290 to the screen's edge, and the moves from x = 240
// before the record's icon at 270) and the puzzle select (the small font
// from 72 + 74 a, before the next thumbnail at 90 + 74 a). A record above
// what they show in full shows as max_shown_record and a "+". A record is
// kept up to what the profile stores; a solve in more moves keeps none.
TEST_F(PlayScreenTest, EveryRecordShowsFittedInItsPlace) {
  for (const float record : {max_shown_record, max_shown_record + 1, max_record}) {
    EXPECT_LE(290 + text_width(shown_record(record)), 320) << "the top bar cuts the record " << record;
    EXPECT_LE(240 + text_width(shown_record(record)), 270) << "the moves " << record << " run into the record's icon";
  }
  EXPECT_EQ(std::string(shown_record(max_record).c_str()), "999+");

  // Puzzle 1's record on the select's first page, against none: the
  // pixels that differ must lie left of puzzle 2's thumbnail.
  const auto first_page = [] {
    std::vector<int32_t> pixels;
    stub_screens({"play_loop"});
    select_fields = SelectFields{};
    run_screen(game_output.puzzle_select, [&](int) {
      for (int32_t y = 33; y < 33 + 55; ++y) {
        for (int32_t x = 0; x < 320; ++x) pixels.push_back(get_screen_pixel(x, y));
      }
      throw LeaveScreens{};
    });
    return pixels;
  };
  at(game.records, 1) = max_record;
  const std::vector<int32_t> with_record = first_page();
  at(game.records, 1) = max_shown_record + 1;
  EXPECT_TRUE(first_page() == with_record) << "records past three digits show alike, as 999+";
  at(game.records, 1) = 0;
  const std::vector<int32_t> without = first_page();
  ASSERT_EQ(with_record.size(), without.size());
  int32_t rightmost = -1;
  for (size_t i = 0; i < with_record.size(); ++i) {
    if (with_record[i] != without[i]) rightmost = std::max(rightmost, static_cast<int32_t>(i % 320));
  }
  EXPECT_GE(rightmost, 72) << "the record is drawn";
  EXPECT_LT(rightmost, 90) << "the record " << max_record << " runs under the next thumbnail";

  struct Case {
    float moves_before, record_after;
  };
  for (const Case c : {Case{max_record - 1, max_record}, Case{max_record, 0}}) {
    SCOPED_TRACE(testing::Message() << "solved in " << c.moves_before + 1 << " moves");
    SetUp();
    write_puzzle(50, one_slider);
    game.control_type = control_direct;
    play_puzzle(50, [&](int f) {
      push_right_directly(f);
      if (f == 30) game.move_count = c.moves_before;
      if (f == 32) hold_buttons(0);
      if (game.completion_state == state_celebrated) throw LeaveScreens{};
    });
    EXPECT_EQ(at(game.records, 50), c.record_after);
    std::filesystem::remove("media/data/profile.cfg");
  }
}

}  // namespace
