/*
 * Applies the slide rules to a board and searches for the shortest solution. slide_target decides
 * where a push ends, and both apply_move and the search build on it. walk_positions packs the
 * sliders' cells into a 64-bit key, visits positions in order of distance and remembers how each
 * was first reached, so the path can be read back from the goal. solve_puzzle is that walk with
 * is_solved as its stop test, and move_text and parse_move turn moves into text and back.
 */
#include "tools/slide_solver.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <unordered_map>

namespace content {

namespace {

constexpr int at(int col, int row) { return 16 * row + col; }
bool is_slider(int kind) { return kind >= 5 && kind <= 8; }
bool blocks(int kind) { return kind >= 5; }

// Indexed by SlideDirection, whose values start at 1, so entry 0 is a filler.
constexpr int step_col[5] = {0, 1, 0, -1, 0};
constexpr int step_row[5] = {0, 0, 1, 0, -1};

}  // namespace

std::optional<std::pair<int, int>> slide_target(const PuzzleBoard& board, int col, int row, int dir) {
  if (dir < 1 || dir > 4 || col < 0 || col > 15 || row < 1 || row > 11) return std::nullopt;
  if (!is_slider(board[at(col, row)])) return std::nullopt;
  if (dir == slide_left && col == 0) return std::nullopt;
  if (dir == slide_up && row == 1) return std::nullopt;
  if ((dir == slide_right && col == 15) || (dir == slide_down && row == 11)) return std::pair{col, row};
  // The range test comes before the lookup, because column 16 would otherwise read column 0 of the
  // next row.
  auto free = [&board](int c, int r) { return c >= 0 && c <= 15 && r >= 1 && r <= 11 && !blocks(board[at(c, r)]); };
  if (!free(col + step_col[dir], row + step_row[dir])) return std::nullopt;
  // With a wall at (7, 5), a slider pushed right from (3, 5) stops at (6, 5).
  while (free(col + step_col[dir], row + step_row[dir])) {
    col += step_col[dir];
    row += step_row[dir];
  }
  return std::pair{col, row};
}

std::optional<PuzzleBoard> apply_move(const PuzzleBoard& board, const PuzzleBoard& pads, const SlideMove& move) {
  const auto target = slide_target(board, move.col, move.row, move.dir);
  if (!target) return std::nullopt;
  PuzzleBoard next = board;
  const uint8_t kind = board[at(move.col, move.row)];
  const uint8_t under = pads[at(move.col, move.row)];
  // The old cell is cleared before the target is written. For an edge push that stays in place
  // both are the same cell, and the other order would erase the slider.
  next[at(move.col, move.row)] = (under >= 1 && under <= 4) ? under : 0;
  next[at(target->first, target->second)] = kind;
  return next;
}

// Pads may outnumber sliders: with three pads and two sliders, two matching covers are enough.
bool is_solved(const PuzzleBoard& board, const PuzzleBoard& pads) {
  int sliders = 0, covered = 0;
  for (int i = 0; i < 192; ++i) {
    if (is_slider(board[i])) ++sliders;
    if (pads[i] >= 1 && pads[i] <= 4 && board[i] == pads[i] + 4) ++covered;
  }
  return sliders > 0 && covered == sliders;
}

SlideSolution walk_positions(const PuzzleBoard& loaded, int max_depth, std::size_t state_limit,
                             const std::function<bool(const PuzzleBoard&, int)>& visit) {
  // A position is the sliders' cells, one byte each, in slider order; the
  // sliders of one colour are interchangeable, so their cells are kept sorted.
  std::vector<int> kinds, cells;
  for (int kind = 5; kind <= 8; ++kind)
    for (int i = 0; i < 192; ++i)
      if (loaded[i] == kind) {
        kinds.push_back(kind);
        cells.push_back(i);
      }
  SlideSolution result;
  // A key has room for eight cells of one byte each, and cell numbers up to 191 fit in a byte.
  if (kinds.empty() || kinds.size() > 8) return result;
  PuzzleBoard statics = loaded;  // walls and pads only
  for (int i : cells) statics[i] = 0;

  // Works on its own copy and sorts each run of equal kinds. Two sliders of one kind on cells 20
  // and 53 give 20 << 8 | 53 = 5173 whichever of them stands where.
  auto pack = [&kinds](std::vector<int> pos) {
    for (size_t a = 0; a < pos.size();) {
      size_t b = a;
      while (b < pos.size() && kinds[b] == kinds[a]) ++b;
      std::sort(pos.begin() + a, pos.begin() + b);
      a = b;
    }
    uint64_t key = 0;
    for (int p : pos) key = key << 8 | static_cast<uint64_t>(p);
    return key;
  };
  auto unpack = [&kinds](uint64_t key) {
    std::vector<int> pos(kinds.size());
    // The last slider sits in the lowest byte, so the cells are filled from the back.
    for (size_t i = kinds.size(); i-- > 0;) {
      pos[i] = static_cast<int>(key & 255);
      key >>= 8;
    }
    return pos;
  };

  struct Visit {
    // The key of the position before the move; following these leads back to the start.
    uint64_t parent;
    SlideMove move;
  };
  std::unordered_map<uint64_t, Visit> seen;
  std::deque<std::pair<uint64_t, int>> queue;
  const uint64_t start = pack(cells);
  seen.emplace(start, Visit{start, {0, 0, 0}});
  queue.emplace_back(start, 0);
  while (!queue.empty()) {
    const auto [key, depth] = queue.front();
    queue.pop_front();
    const std::vector<int> pos = unpack(key);
    PuzzleBoard board = statics;
    for (size_t i = 0; i < pos.size(); ++i) board[pos[i]] = static_cast<uint8_t>(kinds[i]);
    // Tested when taken from the queue, where depths never decrease, so the first match has the
    // fewest moves.
    if (visit(board, depth)) {
      result.moves = depth;
      for (uint64_t k = key; k != start; k = seen.at(k).parent) result.path.push_back(seen.at(k).move);
      std::reverse(result.path.begin(), result.path.end());
      result.states = seen.size();
      return result;
    }
    // Positions at max_depth are still visited but not expanded.
    if (depth >= max_depth) continue;
    for (size_t i = 0; i < pos.size(); ++i)
      for (int dir = 1; dir <= 4; ++dir) {
        const int col = pos[i] % 16, row = pos[i] / 16;
        const auto target = slide_target(board, col, row, dir);
        // An edge push that stays in place leaves the position unchanged, so it doesn't count as a
        // move.
        if (!target || (target->first == col && target->second == row)) continue;
        std::vector<int> next = pos;
        next[i] = at(target->first, target->second);
        const uint64_t next_key = pack(next);
        // emplace keeps an existing entry, so a position retains the move of its first and
        // shortest discovery.
        if (seen.emplace(next_key, Visit{key, {col, row, dir}}).second) {
          queue.emplace_back(next_key, depth + 1);
          if (seen.size() >= state_limit) {
            result.states = seen.size();
            return result;
          }
        }
      }
  }
  result.states = seen.size();
  result.exhausted = true;
  return result;
}

SlideSolution solve_puzzle(const PuzzleBoard& loaded, std::size_t state_limit) {
  // The depth bound is far out of reach, leaving state_limit as the working limit.
  return walk_positions(loaded, 1 << 30, state_limit,
                        [&loaded](const PuzzleBoard& board, int) { return is_solved(board, loaded); });
}

std::string move_text(const SlideMove& move) {
  static constexpr char letters[] = " RDLU";
  return std::to_string(move.col) + "," + std::to_string(move.row) + letters[move.dir];
}

std::optional<SlideMove> parse_move(const std::string& text) {
  int col = 0, row = 0;
  char dir = 0;
  int used = 0;
  // %d would skip leading blanks and accept a plus sign, so such text is refused beforehand.
  if (text.find_first_of(" \t\n+") != std::string::npos) return std::nullopt;
  // %n stores the characters read without adding to the count of 3; "4,5R" gives 4, its full
  // length, while trailing text makes the two differ.
  if (std::sscanf(text.c_str(), "%d,%d%c%n", &col, &row, &dir, &used) != 3 ||
      used != static_cast<int>(text.size()))
    return std::nullopt;
  const std::string letters = "RDLU";
  const auto d = letters.find(dir);
  if (d == std::string::npos || col < 0 || col > 15 || row < 0 || row > 11) return std::nullopt;
  return SlideMove{col, row, static_cast<int>(d) + 1};
}

}  // namespace content
