/*
 * Checks the sliding rules, the solver built on them and the text form of moves, on small boards
 * written as rows of text. board_of turns those rows into the 192-cell board that slide_target,
 * apply_move, is_solved and solve_puzzle take. The rules come first: where a push ends, when it is
 * refused and what counts as solved. The solver's path is then replayed through apply_move, so an
 * answer must be playable as well as have the right length.
 */
#include "tools/slide_solver.h"

#include <gtest/gtest.h>

#include <string>

using namespace content;

namespace {

// A board from up to 11 text rows for rows 1..11: '.' space, 'a'..'d' pads,
// 'A'..'D' sliders, '#' wall.
PuzzleBoard board_of(std::initializer_list<const char*> rows) {
  // Cells not named by the text stay 0, and so does row 0, as the first string goes to row 1. Cell
  // (col, row) is at 16 * row + col, so a 'B' at column 3 of the fifth string sets b[83] to 6. A
  // twelfth string would write past the board.
  PuzzleBoard b{};
  int row = 1;
  for (const char* text : rows) {
    for (int col = 0; col < 16 && text[col]; ++col) {
      const char c = text[col];
      b[16 * row + col] = c == '#' ? 9 : c >= 'a' && c <= 'd' ? c - 'a' + 1 : c >= 'A' && c <= 'D' ? c - 'A' + 5 : 0;
    }
    ++row;
  }
  return b;
}

struct SlideCase {
  const char* name;
  PuzzleBoard board;
  int col, row, dir;
  int to_col, to_row;  // -1 when the push is refused
};

// The edges are not alike: a slider already at column 15 or row 11 gets its own cell back as the
// target, while one at column 0 or row 1 is refused. The last cases of the table pin this down.
TEST(SlideRules, SlidersRunUntilBlockedOrAtTheEdgeOfThePlayfield) {
  const SlideCase cases[] = {
      {"right to column 15", board_of({"", "..A"}), 2, 2, slide_right, 15, 2},
      {"left to column 0", board_of({"", ".....A"}), 5, 2, slide_left, 0, 2},
      {"down to row 11", board_of({"", "..A"}), 2, 2, slide_down, 2, 11},
      {"up to row 1, never row 0", board_of({"", "", "", "..A"}), 2, 4, slide_up, 2, 1},
      {"stops before a wall", board_of({"", "..A...#"}), 2, 2, slide_right, 5, 2},
      {"stops before a slider", board_of({"", "..A", "", "", "..B"}), 2, 2, slide_down, 2, 4},
      {"pads never block", board_of({"", "..A.ab..#"}), 2, 2, slide_right, 7, 2},
      {"refused against a neighbour wall", board_of({"", "..A#"}), 2, 2, slide_right, -1, -1},
      {"refused against a neighbour slider", board_of({"..B", "..A"}), 2, 2, slide_up, -1, -1},
      {"up refused at row 1", board_of({"..A"}), 2, 1, slide_up, -1, -1},
      {"left refused at column 0", board_of({"", "A"}), 0, 2, slide_left, -1, -1},
      {"right at column 15 stays", board_of({"", "...............A"}), 15, 2, slide_right, 15, 2},
      {"down at row 11 stays", board_of({"", "", "", "", "", "", "", "", "", "", "...A"}), 3, 11, slide_down, 3, 11},
      {"no slider in the cell", board_of({"", "..a"}), 2, 2, slide_right, -1, -1},
  };
  for (const SlideCase& c : cases) {
    const auto to = slide_target(c.board, c.col, c.row, c.dir);
    // A negative to_col alone marks a refusal; to_row is then not looked at.
    if (c.to_col < 0) {
      EXPECT_FALSE(to.has_value()) << c.name;
    } else {
      ASSERT_TRUE(to.has_value()) << c.name;
      EXPECT_EQ(*to, (std::pair{c.to_col, c.to_row})) << c.name;
    }
  }
}

TEST(SlideRules, AMoveLeavesThePadItStartedOnAndTheWinNeedsEverySliderHome) {
  const PuzzleBoard pads = board_of({"", "..a......#"});
  PuzzleBoard b = pads;
  b[16 * 2 + 2] = 5;  // a yellow slider resting on its pad
  EXPECT_TRUE(is_solved(b, pads));
  // The slider runs from column 2 to column 8, the last cell before the wall at column 9.
  const auto moved = apply_move(b, pads, {2, 2, slide_right});
  ASSERT_TRUE(moved.has_value());
  EXPECT_EQ((*moved)[16 * 2 + 2], 1) << "the pad shows again";
  EXPECT_EQ((*moved)[16 * 2 + 8], 5);
  EXPECT_FALSE(is_solved(*moved, pads));
  EXPECT_FALSE(apply_move(b, pads, {3, 2, slide_up}).has_value()) << "no slider there";
  EXPECT_FALSE(is_solved(PuzzleBoard{}, PuzzleBoard{})) << "a board without sliders is never solved";
  // A slider on a pad of another colour does not count.
  const PuzzleBoard blue_pad = board_of({"", "..b"});
  PuzzleBoard on_blue = blue_pad;
  on_blue[16 * 2 + 2] = 5;
  EXPECT_FALSE(is_solved(on_blue, blue_pad));
}

TEST(Solver, FindsTheFewestMovesAndAPathThatSolves) {
  // Yellow must run right to the wall and down before blue comes up into
  // its row; blue's pad lies in yellow's way but never blocks it.
  const PuzzleBoard puzzle = board_of({"A..b...#", "", "", "", "...B", "", "", "", "", "", "......a"});
  // Yellow goes right to (6,1), before the wall at column 7, then down to its pad at (6,11). Blue
  // then rises from (3,5) to its pad at (3,1). Had blue gone first, yellow would have stopped at
  // column 2.
  const SlideSolution s = solve_puzzle(puzzle, 100000);
  ASSERT_EQ(s.moves, 3);
  ASSERT_EQ(s.path.size(), 3u);
  PuzzleBoard b = puzzle;
  for (const SlideMove& m : s.path) {
    const auto next = apply_move(b, puzzle, m);
    ASSERT_TRUE(next.has_value()) << move_text(m);
    b = *next;
  }
  EXPECT_TRUE(is_solved(b, puzzle));
  EXPECT_EQ(s.path.back(), (SlideMove{3, 5, slide_up})) << "blue goes last";
}

TEST(Solver, SlidersOfOneColourAreInterchangeable) {
  // Either yellow slider may take either pad: one move each.
  const PuzzleBoard puzzle = board_of({"A..............a", "A..............a"});
  // Each slider reaches column 15 of its own row in one push, so the total is 2.
  EXPECT_EQ(solve_puzzle(puzzle, 1000).moves, 2);
}

TEST(Solver, AnswersNoneForAnUnsolvablePuzzleOrWhenTheLimitIsReached) {
  // Walls on all four sides leave the slider at (1,3) no move, so the search runs out of positions
  // well within its limit.
  const PuzzleBoard boxed = board_of({"", ".#", "#A#", ".#", "", "", "a"});
  const SlideSolution none = solve_puzzle(boxed, 1000);
  EXPECT_EQ(none.moves, -1);
  EXPECT_TRUE(none.exhausted);
  const PuzzleBoard open = board_of({"A.B.C.D", "", "", "", "", "", "", "", "", "", "d.c.b.a"});
  // Both failures answer -1; exhausted tells them apart. It is true when there was nothing left to
  // try, and false when the limit cut the search short and a solution may still exist.
  const SlideSolution cut = solve_puzzle(open, 50);
  EXPECT_EQ(cut.moves, -1);
  EXPECT_FALSE(cut.exhausted);
}

TEST(MoveText, RoundTripsAndRejectsAnythingElse) {
  // The first two moves sit at the corners of the playfield, column 0 with row 1 and column 15
  // with row 11, and the four together use each direction from 1 to 4.
  for (const SlideMove m : {SlideMove{0, 1, 1}, SlideMove{15, 11, 4}, SlideMove{7, 3, 2}, SlideMove{9, 10, 3}})
    EXPECT_EQ(parse_move(move_text(m)), m);
  // Besides broken syntax, this covers values just outside the playfield, column 16 and row 12, as
  // well as a blank inside and a letter too many at the end.
  for (const char* bad : {"", "3,4", "3,4X", "16,2R", "3,12D", "-1,2L", "3;4R", "3,4RR", "3, 4R"})
    EXPECT_FALSE(parse_move(bad).has_value()) << bad;
}

}  // namespace
