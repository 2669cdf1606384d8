// The slide rules as frame traces: each frame runs the rules in the play
// screen's order (acceptance, start, pad count, step, win test), with the
// drawing and the stop sound recorded instead of drawn and played.
#include "game/slide_rules.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/game_state.h"
#include "game/puzzle_files.h"
#include "runtime/platform/platform_process.h"
#include "tests/game/game_fixture.h"

namespace {

// The recorders are free functions, so what they record lives at namespace scope and outlasts a
// test. SetUp clears both variables.
int pings = 0;
std::vector<std::string> draws;

// Each draw becomes one string, sprite@x,y in pixels. Cells are 20 pixels wide and high, so column
// 15, row 4 reads "300,80".
void record_draw(int32_t sprite, int32_t x, int32_t y) {
  draws.push_back(std::to_string(sprite) + "@" + std::to_string(x) + "," + std::to_string(y));
}
void record_ping() { ++pings; }

// Swaps the global slide_output for the recorders during a test and puts the old one back
// afterwards. Tests build a board, ask for a slide with push() and then call frame() as often as
// the slide needs.
class SlideRulesTest : public testing::Test {
 protected:
  // PushAtTheEdge... also calls this by hand between its cases. That works because saved_ is
  // filled when the fixture is constructed, not here, so a second call does not overwrite it with
  // the recorders. control is not reset.
  void SetUp() override {
    fresh_game_state();
    slide_output = {record_draw, record_ping};
    pings = 0;
    draws.clear();
  }
  void TearDown() override { slide_output = saved_; }

  // One frame of the rules; answers the win test at its end.
  bool frame() {
    accept_direction(control);
    if (control.accepted_dir > 0) control.slide_start = 1;
    start_slide(control);
    // A push lasts one frame: without this line the same direction would be asked for again in the
    // next frame.
    control.wanted_dir = 0;
    // Counting before the step means that a slider coming to rest in step_sliders() is not counted
    // until the next frame, so the win test below answers one frame after the stop.
    count_covered_pads();
    step_sliders();
    return puzzle_solved();
  }
  // Asks for a slide of the slider at (col, row); the start happens in the
  // next frame().
  void push(float col, float row, float dir) {
    control.cursor_col = col;
    control.cursor_row = row;
    control.wanted_dir = dir;
  }
  const SliderRecord& slider(int i) { return at(game.slider_list, static_cast<float>(i)); }
  // Takes column before row, the opposite of a BoardPicture, which is indexed rows[row][col].
  float board(float col, float row) { return at(game.board, col, row); }

  SlideControl control;
  // The initializer runs at construction, before SetUp replaces slide_output, so it holds the
  // output to restore.
  SlideOutput saved_ = slide_output;
};

// Twelve rows of sixteen cells, empty but for one yellow slider at column 13, row 4.
const BoardPicture open_row = {"................", "................", "................", "................",
                               ".............Y..", "................", "................", "................",
                               "................", "................", "................", "................"};

TEST_F(SlideRulesTest, ColumnThirteenToFifteenStopsOnTheEdgeWithOnePing) {
  set_board(open_row);
  push(13, 4, dir_right);
  frame();  // start frame: one step
  EXPECT_EQ(slider(0).x, 14);
  EXPECT_EQ(slider(0).moving, 1);
  EXPECT_EQ(pings, 0);
  EXPECT_EQ(board(13, 4), cell_space);  // on no cell while it moves
  EXPECT_EQ(board(14, 4), cell_space);
  frame();  // stops with the sound and takes its last step in the same frame
  EXPECT_EQ(slider(0).x, 15);
  EXPECT_EQ(slider(0).moving, 0);
  EXPECT_EQ(slider(0).direction, dir_none);
  EXPECT_EQ(pings, 1);
  EXPECT_EQ(board(15, 4), cell_yellow_slider);
  frame();
  EXPECT_EQ(slider(0).x, 15);
  EXPECT_EQ(pings, 1);
  EXPECT_EQ(game.move_count, 1);
  EXPECT_EQ(draws.back(), "119@300,80");
}

// The wall is at column 6. Frames 1 and 2 step to columns 4 and 5; frame 3 finds the wall and only
// stops, with the ping. At the board's edge the stop and the last step share a frame instead.
TEST_F(SlideRulesTest, WallReachedFromColumnThreeStopsWithoutAStep) {
  set_board({"................", "................", "...G..#.........", "................", "................",
             "................", "................", "................", "................", "................",
             "................", "................"});
  push(3, 2, dir_right);
  std::vector<float> xs;
  std::vector<int> ping_trace;
  for (int f = 0; f < 4; ++f) {
    frame();
    xs.push_back(slider(0).x);
    ping_trace.push_back(pings);
  }
  EXPECT_EQ(xs, (std::vector<float>{4, 5, 5, 5}));
  EXPECT_EQ(ping_trace, (std::vector<int>{0, 0, 1, 1}));
  EXPECT_EQ(board(5, 2), cell_green_slider);
  EXPECT_EQ(game.undo_end_x, 5);
}

// An accepted push counts as a move even when the slider has nowhere to go. The ping total reaches
// 2 because undo sounds once as well.
TEST_F(SlideRulesTest, PushAtTheEdgeCountsAMoveWithoutMovingAndUndoTakesItBack) {
  struct Case {
    float col, row, dir;
  };
  for (const Case c : {Case{15, 5, dir_right}, Case{7, 11, dir_down}}) {
    SCOPED_TRACE(c.dir);
    SetUp();
    BoardPicture rows = open_row;
    // Takes the yellow slider away, so that the blue one placed below is the only slider and has
    // index 0.
    rows[4][13] = '.';
    rows[static_cast<int>(c.row)][static_cast<int>(c.col)] = 'B';
    set_board(rows);
    push(c.col, c.row, c.dir);
    frame();
    EXPECT_EQ(game.move_count, 1);
    EXPECT_EQ(pings, 1);
    EXPECT_EQ(slider(0).x, c.col);
    EXPECT_EQ(slider(0).y, c.row);
    EXPECT_EQ(slider(0).moving, 0);
    undo_last_slide();
    EXPECT_EQ(game.move_count, 0);
    EXPECT_EQ(pings, 2);
    EXPECT_EQ(slider(0).x, c.col);
    EXPECT_EQ(slider(0).y, c.row);
    EXPECT_EQ(board(c.col, c.row), cell_blue_slider);
  }
}

// Unlike a push at the right or bottom edge, this one is refused at acceptance, so frame() never
// sets slide_start and no move or sound follows.
TEST_F(SlideRulesTest, UpFromRowOneIsRefusedAndCountsNothing) {
  BoardPicture rows = open_row;
  rows[1][8] = 'P';
  set_board(rows);
  push(8, 1, dir_up);
  frame();
  EXPECT_EQ(control.accepted_dir, 0);
  EXPECT_EQ(game.move_count, 0);
  EXPECT_EQ(at(game.slider_list, 1).moving, 0);
  EXPECT_EQ(pings, 0);
}

// Walls lie above and to the left of the slider at (6, 4). The pad directly below does not block,
// nor does the blue slider two cells to the right, since the neighbouring cell is free.
TEST_F(SlideRulesTest, DirectionsIntoBlockingCellsAreRefused) {
  set_board({"................", "................", "................", "......#.........", ".....#Y.B.......",
             "......b.........", "................", "................", "................", "................",
             "................", "................"});
  struct Case {
    float dir;
    float accepted;
  };
  for (const Case c : {Case{dir_up, 0}, Case{dir_left, 0}, Case{dir_down, dir_down}, Case{dir_right, dir_right}}) {
    push(6, 4, c.dir);
    // Acceptance alone starts no slide, so the slider is still at (6, 4) for the next case.
    accept_direction(control);
    EXPECT_EQ(control.accepted_dir, c.accepted) << c.dir;
  }
}

TEST_F(SlideRulesTest, SlideAcrossAPadLeavesSpaceButThePadStillCounts) {
  set_board({"................", "................", "................", "................", "..Y.y...#.......",
             "................", "................", "................", "................", "................",
             "................", "................"});
  push(2, 4, dir_right);
  for (int f = 0; f < 8; ++f) EXPECT_FALSE(frame());
  EXPECT_EQ(slider(0).x, 7);
  EXPECT_EQ(board(4, 4), cell_space);  // the pad's cell was crossed
  EXPECT_EQ(game.covered_pads, 0);
  EXPECT_NE(std::find(draws.begin(), draws.end(), "115@80,80"), draws.end());  // still drawn
  // Back onto the pad, against a wall put beside it: solved once it rests.
  at(game.board, 3, 4) = cell_wall;
  push(7, 4, dir_left);
  bool solved = false;
  // By frame 3 the slider has gone from column 7 to 4, frame 4 stops it against the wall and frame
  // 5 counts it. solved keeps only the last answer, so the win must still hold in frame 6.
  for (int f = 0; f < 6; ++f) solved = frame();
  EXPECT_EQ(slider(0).x, 4);
  EXPECT_TRUE(solved);
}

TEST_F(SlideRulesTest, ASliderRestingOnItsPadCountsFromTheNextFrame) {
  set_board({"................", "................", "................", "................", "..Y.y#..........",
             "................", "................", "................", "................", "................",
             "................", "................"});
  push(2, 4, dir_right);
  std::vector<bool> solved;
  for (int f = 0; f < 5; ++f) solved.push_back(frame());
  // Steps onto the pad (frame 1 col 3, frame 2 col 4), stops in frame 3 and
  // is written into its cell; the count sees it in frame 4.
  EXPECT_EQ(solved, (std::vector<bool>{false, false, false, true, true}));
}

TEST_F(SlideRulesTest, WinTable) {
  struct Case {
    const char* name;
    std::vector<PadRecord> pads;
    std::vector<SliderRecord> sliders;  // resting; written onto the board
    bool solved;
  };
  // A slider of kind k belongs on a pad of colour k - 4: kinds 5, 6 and 8 cover pads 1, 2 and 4
  // and win with pad 3 left bare, while kind 7 on colour 2 does not. Every slider has to be home,
  // not every pad covered, and a board without sliders is never won.
  const std::vector<Case> cases = {
      {"three sliders on four pads",
       {{1, 1, 1}, {2, 1, 2}, {3, 1, 3}, {4, 1, 4}},
       {{1, 1, 5, 1, 1, 0, 0}, {2, 1, 6, 2, 1, 0, 0}, {4, 1, 8, 4, 1, 0, 0}},
       true},
      {"no slider", {{1, 1, 1}, {2, 1, 2}}, {}, false},
      {"no slider and no pad", {}, {}, false},
      {"a slider on a pad of another colour",
       {{1, 1, 1}, {2, 1, 2}},
       {{1, 1, 5, 1, 1, 0, 0}, {2, 1, 7, 2, 1, 0, 0}},
       false},
      {"more sliders than pads", {{1, 1, 1}}, {{1, 1, 5, 1, 1, 0, 0}, {5, 5, 6, 5, 5, 0, 0}}, false},
      {"two sliders on one cell", {{1, 1, 1}, {3, 3, 1}}, {{1, 1, 5, 1, 1, 0, 0}, {1, 1, 5, 1, 1, 0, 0}}, false},
      {"a moving slider over its pad", {{1, 1, 1}}, {{1, 1, 5, 1, 1, 1, 1}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh_game_state();
    reset_puzzle_state();
    for (const PadRecord& p : c.pads) add_pad(p.x, p.y, p.colour);
    for (const SliderRecord& s : c.sliders) {
      game.slider_list.append(s);
      // Only a resting slider occupies its board cell. The moving one is left off the board, as it
      // would be during a slide.
      if (s.moving == 0) at(game.board, s.x, s.y) = s.kind;
    }
    // This counter is separate from the list's size, and appending records directly does not
    // update it.
    game.slider_count = static_cast<float>(c.sliders.size());
    count_covered_pads();
    EXPECT_EQ(puzzle_solved(), c.solved);
  }
}

// The wall at column 11 stops the slider at column 10: eight steps and a stopping frame, within
// the ten frames run.
TEST_F(SlideRulesTest, UndoOnceAndTwice) {
  set_board({"................", "................", "..B........#....", "................", "................",
             "................", "................", "................", "................", "................",
             "................", "................"});
  push(2, 2, dir_right);
  for (int f = 0; f < 10; ++f) frame();
  ASSERT_EQ(slider(0).x, 10);
  ASSERT_EQ(game.move_count, 1);
  // Undo is checked by the change in pings, as the slide itself has already sounded. The second
  // undo must add none.
  const int pings_before = pings;
  undo_last_slide();
  EXPECT_EQ(slider(0).x, 2);
  EXPECT_EQ(board(2, 2), cell_blue_slider);
  EXPECT_EQ(board(10, 2), cell_space);
  EXPECT_EQ(game.move_count, 0);
  EXPECT_EQ(pings, pings_before + 1);
  undo_last_slide();  // only one level
  EXPECT_EQ(slider(0).x, 2);
  EXPECT_EQ(game.move_count, 0);
  EXPECT_EQ(pings, pings_before + 1);
  frame();
  EXPECT_EQ(slider(0).x, 2);
  EXPECT_EQ(slider(0).moving, 0);
}

// A moving slider is on no cell, so neither finds the other in its way. Yellow reaches column 5 in
// the first frame; then they stand at 6 and 9, 7 and 8, 8 and 7, and run on to opposite edges.
TEST_F(SlideRulesTest, SlidersMovingAtTheSameTimePassThroughEachOther) {
  set_board({"................", "................", "................", "................", "....Y.....G.....",
             "................", "................", "................", "................", "................",
             "................", "................"});
  push(4, 4, dir_right);
  frame();
  push(10, 4, dir_left);
  for (int f = 0; f < 16; ++f) frame();
  EXPECT_EQ(slider(0).x, 15);
  EXPECT_EQ(slider(1).x, 0);
  EXPECT_EQ(game.move_count, 2);
}

TEST_F(SlideRulesTest, ResetEmptiesTheListsAndTheBoardButKeepsTheTitleBlocks) {
  set_board(open_row);
  game.star_list.append(StarParticle{1, 2, 3, 4, 5, 6});
  game.title_block_list.append(TitleBlock{1, 2, 201, 3, 4});
  at(game.board, 16, 4) = 7;  // outside the 16 x 12 cells
  reset_puzzle_state();
  EXPECT_EQ(game.slider_list.size1, 0);
  EXPECT_EQ(game.pad_list.size1, 0);
  EXPECT_EQ(game.star_list.size1, 0);
  EXPECT_EQ(game.title_block_list.size1, 1);
  EXPECT_EQ(board(13, 4), cell_space);
  EXPECT_EQ(board(16, 4), 7);
  EXPECT_EQ(game.slider_count, 1);  // counters stay
}

// Every shipped puzzle's stored solution, replayed through these rules from
// the puzzle file as the play screen loads it, solves the puzzle exactly at
// its last move.
TEST_F(SlideRulesTest, ShippedSolutionsSolveTheirPuzzles) {
  std::ifstream list(VESK_SOURCE_DIR "/media/data/solutions.txt");
  ASSERT_TRUE(list) << "media/data/solutions.txt";
  char old_cwd[4096];
  ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
  // From here relative paths resolve against the source tree; the old directory is restored after
  // the last puzzle.
  ASSERT_EQ(chdir(VESK_SOURCE_DIR), 0);
  platform_set_dry_run(true);
  game.editor_mode = 1;  // no music
  int replayed = 0;
  for (std::string line; std::getline(list, line);) {
    // Other lines hold the puzzle number, the fewest moves and then the moves, each written as
    // column, comma, row and a direction letter, such as "3,4R".
    if (line.empty() || line[0] == '#') continue;
    std::istringstream in(line);
    int number = 0, fewest = 0;
    in >> number >> fewest;
    SCOPED_TRACE("puzzle " + std::to_string(number));
    game.puzzle_number = static_cast<float>(number);
    load_puzzle();
    for (float row = 0; row <= 11; ++row) {
      for (float col = 0; col <= 15; ++col) scan_board_cell(col, row);
    }
    int moves = 0;
    bool solved = false;
    for (std::string move; in >> move;) {
      int col = 0, row = 0;
      char dir = 0;
      ASSERT_EQ(std::sscanf(move.c_str(), "%d,%d%c", &col, &row, &dir), 3) << move;
      // Checked before every move, so a puzzle solved too early fails here and the win can only
      // come with the last move.
      ASSERT_FALSE(solved) << "solved before move " << moves + 1;
      // The leading space shifts the letters to the direction values: R is 1, D is 2, L is 3 and U
      // is 4.
      push(static_cast<float>(col), static_cast<float>(row), static_cast<float>(std::string(" RDLU").find(dir)));
      // Run ahead of frame() so that a refused move is reported by name. frame() accepts the same
      // request again and starts the slide, so the move counts once.
      accept_direction(control);
      ASSERT_GT(control.accepted_dir, 0) << move;
      frame();
      ++moves;
      // Twenty frames are enough for the longest slide, 15 cells across the board, together with
      // its stop and the count after it.
      for (int f = 0; f < 20 && !solved; ++f) {
        solved = frame();
        bool moving = false;
        for (int i = 0; i < game.slider_list.size1; ++i) moving |= slider(i).moving != 0;
        if (!moving && !solved) {
          // The slider has only just come to rest, and the pad count of that frame ran before its
          // step, so one more frame is needed to see a win.
          solved = frame();
          break;
        }
      }
    }
    EXPECT_TRUE(solved);
    EXPECT_EQ(moves, fewest);
    EXPECT_EQ(game.move_count, fewest);
    ++replayed;
  }
  EXPECT_EQ(chdir(old_cwd), 0);
  // Keeps an empty or shortened solutions file from passing unnoticed. The number has to change
  // when puzzles are added or removed.
  EXPECT_EQ(replayed, 96);
}

}  // namespace
