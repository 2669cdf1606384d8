// The slide rules of the puzzle as one pure function, and a breadth-first
// solver for the fewest moves.
//
// A board is 12 rows of 16 cells, row 0 first (the puzzle file's order), each
// a CellKind: 0 space, 1..4 pads, 5..8 sliders (pad colour + 4), 9 wall.
// The playfield is columns 0..15 and rows 1..11. A pushed slider runs until
// the next cell holds a slider or a wall, or it has taken its step onto
// column 0, column 15, row 1 or row 11; it never leaves the playfield. Pads
// never block, and a slider starting on a pad leaves it in place. A push is
// refused when the neighbouring cell is blocked, and up is refused at row 1.
// A puzzle is solved when as many pads are covered by a slider of their
// colour as there are sliders, and there is at least one slider.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace content {

using PuzzleBoard = std::array<uint8_t, 192>;  // [16 * row + column]

enum SlideDirection : int { slide_right = 1, slide_down = 2, slide_left = 3, slide_up = 4 };

struct SlideMove {
  int col, row;  // the slider's cell before the move
  int dir;       // SlideDirection
  bool operator==(const SlideMove&) const = default;
};

// The cell where the slider at (col, row) comes to rest when pushed in `dir`
// on a board whose blocking cells are its sliders and walls; nothing when the
// cell holds no slider or the push is refused. A push at the board's edge
// (right at column 15, down at row 11) is accepted but stays where it is.
std::optional<std::pair<int, int>> slide_target(const PuzzleBoard& board, int col, int row, int dir);

// The board after the move: the slider leaves its cell (a pad under it shows
// again) and rests on its target. `pads` is the board as loaded, whose pads
// the sliders may cover. Nothing when the move is refused.
std::optional<PuzzleBoard> apply_move(const PuzzleBoard& board, const PuzzleBoard& pads, const SlideMove& move);

bool is_solved(const PuzzleBoard& board, const PuzzleBoard& pads);

struct SlideSolution {
  int moves = -1;                // fewest moves, -1 when none was found
  std::vector<SlideMove> path;   // one optimal solution
  std::size_t states = 0;        // positions visited
  bool exhausted = false;        // every position within reach was visited
};

// Breadth-first walk over the positions reachable from `loaded`, nearest
// first: visit(position, moves) is called once for each, and the walk stops
// at the first position it answers true for (whose distance and path the
// answer holds), after `max_depth` moves, or after `state_limit` positions.
SlideSolution walk_positions(const PuzzleBoard& loaded, int max_depth, std::size_t state_limit,
                             const std::function<bool(const PuzzleBoard&, int)>& visit);

// Breadth-first search from the loaded board; gives up (moves -1) after
// visiting `state_limit` positions. Boards with more than 8 sliders are not
// searched.
SlideSolution solve_puzzle(const PuzzleBoard& loaded, std::size_t state_limit);

// "4,5R" for a move; parse answers nothing for text that is not one.
std::string move_text(const SlideMove& move);
std::optional<SlideMove> parse_move(const std::string& text);

}  // namespace content
