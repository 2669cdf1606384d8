// The shipped puzzles: every file is a well-formed puzzle, and re-solving it
// gives the move count stored beside it, whose stored solution solves it.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tools/slide_solver.h"

using namespace content;

namespace {

const std::string dir = CONTENT_PUZZLE_DIR;

// One line of solutions.txt. readable turns false as soon as one word of the line is not a move,
// so a damaged path is reported as such rather than as a wrong length.
struct Stored {
  int moves = -1;
  std::vector<SlideMove> path;
  bool readable = true;
};

// Each line holds a puzzle number, its move count and then the moves, separated by blanks; empty
// lines and lines starting with '#' are skipped. A repeated number replaces the earlier entry, and
// a file that can't be opened gives an empty map. Callers therefore check for 96 entries before
// they use at().
std::map<int, Stored> read_solutions() {
  std::map<int, Stored> out;
  std::ifstream in(dir + "/solutions.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    int number = 0;
    Stored s;
    words >> number >> s.moves;
    std::string word;
    while (words >> word) {
      const auto m = parse_move(word);
      if (!m) s.readable = false;
      else s.path.push_back(*m);
    }
    out[number] = s;
  }
  return out;
}

// A puzzle is 16 columns by 12 rows, one byte a cell, row after row. The whole file is read first
// so that a longer one is refused as well as a shorter one; on refusal the board is left
// untouched.
bool read_puzzle(int number, PuzzleBoard& board) {
  std::ifstream in(dir + "/" + std::to_string(number) + ".dat", std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() != 192) return false;
  std::copy(bytes.begin(), bytes.end(), board.begin());
  return true;
}

// Sets one bit for each slider colour and counts the bits, so repeats don't add up: sliders 5, 5
// and 7 set bits 0 and 2, which makes 2 colours.
int colours_of(const PuzzleBoard& b) {
  int seen = 0;
  for (uint8_t k : b)
    if (k >= 5 && k <= 8) seen |= 1 << (k - 5);
  return __builtin_popcount(seen);
}

TEST(PuzzleFiles, EveryPuzzleIsWellFormed) {
  for (int number = 1; number <= 96; ++number) {
    SCOPED_TRACE("puzzle " + std::to_string(number));
    PuzzleBoard b{};
    ASSERT_TRUE(read_puzzle(number, b)) << "missing or not 192 bytes";
    int pads[5] = {}, sliders[5] = {};
    for (int i = 0; i < 192; ++i) {
      ASSERT_LE(b[i], 9);
      if (i < 16) {
        EXPECT_EQ(b[i], 0) << "row 0 lies under the top bar";
      }
      if (b[i] >= 1 && b[i] <= 4) ++pads[b[i]];
      // Slider kinds are 4 above the pad kinds of the same colour, so slider 6 is counted at index
      // 2 beside pad 2, and the loop below can compare the two arrays index by index.
      if (b[i] >= 5 && b[i] <= 8) ++sliders[b[i] - 4];
    }
    int total = 0;
    for (int c = 1; c <= 4; ++c) {
      EXPECT_EQ(pads[c], sliders[c]) << "colour " << c;
      total += sliders[c];
    }
    EXPECT_GE(total, 1);
    // The file serves as both the current board and the pad layout, which is how a puzzle starts.
    EXPECT_FALSE(is_solved(b, b));
  }
}

TEST(PuzzleFiles, StoredCountsAreOptimalAndStoredSolutionsSolve) {
  const auto solutions = read_solutions();
  ASSERT_EQ(solutions.size(), 96u);
  for (int number = 1; number <= 96; ++number) {
    SCOPED_TRACE("puzzle " + std::to_string(number));
    PuzzleBoard puzzle{};
    ASSERT_TRUE(read_puzzle(number, puzzle));
    ASSERT_TRUE(solutions.count(number));
    const Stored& stored = solutions.at(number);
    ASSERT_TRUE(stored.readable);
    // A search that gives up at the limit answers -1, which can't match a real count, so a puzzle
    // too big for the limit fails here instead of passing unproved.
    EXPECT_EQ(solve_puzzle(puzzle, 1000000).moves, stored.moves);
    ASSERT_EQ(static_cast<int>(stored.path.size()), stored.moves);
    PuzzleBoard b = puzzle;
    for (size_t k = 0; k < stored.path.size(); ++k) {
      EXPECT_FALSE(is_solved(b, puzzle)) << "solved early, before move " << k + 1;
      // The untouched puzzle goes along with each move because a slider hides the pad below it,
      // and the moving board alone could not show that pad again.
      const auto next = apply_move(b, puzzle, stored.path[k]);
      ASSERT_TRUE(next.has_value()) << "move " << k + 1 << " " << move_text(stored.path[k]) << " is refused";
      b = *next;
    }
    EXPECT_TRUE(is_solved(b, puzzle));
  }
}

TEST(PuzzleFiles, RunFromEasyToHard) {
  const auto solutions = read_solutions();
  ASSERT_EQ(solutions.size(), 96u);
  int last = 0;
  for (int number = 1; number <= 96; ++number) {
    // Equal counts in a row are fine; only a drop fails.
    EXPECT_GE(solutions.at(number).moves, last) << "puzzle " << number;
    last = solutions.at(number).moves;
  }
  PuzzleBoard first{}, final{};
  ASSERT_TRUE(read_puzzle(1, first));
  ASSERT_TRUE(read_puzzle(96, final));
  EXPECT_LE(colours_of(first), 2);
  EXPECT_GE(solutions.at(1).moves, 2);
  EXPECT_LE(solutions.at(1).moves, 4);
  EXPECT_EQ(colours_of(final), 4);
  EXPECT_GE(solutions.at(96).moves, 15);
}

}  // namespace
