// Makes the 96 shipped puzzles and the list of their optimal solutions. Run by
// hand when the puzzles are to change, from the source tree's root:
//   build/tools/make_puzzles media/data
// It writes media/data/1.dat .. 96.dat (192 bytes each: 12 rows of 16 cell
// kinds) and media/data/solutions.txt. Everything comes from one fixed seed,
// so the same program makes the same files.
//
// Each puzzle starts from a wall layout and sliders on free cells, moved to
// one of the positions farthest from where they were put; a breadth-first
// walk from there finds positions a given number of moves
// away, and the pads are laid where the sliders stand in one of them. The
// real solver then measures the puzzle (sliders of one colour are
// interchangeable, so it may be shorter) and only puzzles within the wanted
// range are kept. The range grows from 2-4 moves with one or two sliders to
// 15 or more with four colours.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/slide_solver.h"

using namespace content;

namespace {

class Random {  // xorshift64*: the same numbers on every platform
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint32_t next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return static_cast<uint32_t>((state_ * 0x2545F4914F6CDD1DULL) >> 32);
  }
  int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
  int between(int lo, int hi) { return lo + below(hi - lo + 1); }

 private:
  uint64_t state_;
};

constexpr int at(int col, int row) { return 16 * row + col; }

struct Plan {
  int sliders, colours, min_moves, max_moves;
};

Plan plan_for(int n) {  // n = 0..95, easy to hard
  const double t = n / 95.0;
  Plan p;
  p.sliders = n < 6 ? 1 + n % 2 : n < 20 ? 2 + (n % 3 == 0) : n < 48 ? 3 + (n >= 32 && n % 8 == 4) : 4;
  p.colours = std::min(p.sliders, n < 12 ? 2 : n < 40 ? 3 : 4);
  p.min_moves = 2 + static_cast<int>(t * t * 9 + t * 5 + 0.5);
  p.max_moves = n < 6 ? 4 : n < 80 ? p.min_moves + 2 : p.min_moves + 5;
  if (n >= 88) p.min_moves = std::max(p.min_moves, 15);
  return p;
}

// Wall layouts: a room walled off from the rest of the board, scattered
// stones mirrored left to right, a grid of pillars, or long walls.
PuzzleBoard make_layout(Random& rnd, int n) {
  PuzzleBoard b{};
  auto wall = [&b](int c, int r) {
    if (c >= 0 && c <= 15 && r >= 1 && r <= 11) b[at(c, r)] = 9;
  };
  const int style = n >= 56 && rnd.below(3) ? 0 : (n + rnd.below(4)) % 4;
  if (style == 0 || n < 16) {
    const int w = rnd.between(6, 9) + n / 32, h = rnd.between(5, 7) + n / 48;
    const int c0 = rnd.between(0, 16 - w), r0 = rnd.between(1, 12 - h);
    for (int r = 1; r <= 11; ++r)
      for (int c = 0; c < 16; ++c)
        if (c < c0 || c >= c0 + w || r < r0 || r >= r0 + h) wall(c, r);
    for (int k = rnd.between(1, 2 + n / 10); k > 0; --k) {
      const int c = c0 + rnd.below(w), r = r0 + rnd.below(h);
      wall(c, r);
      if (rnd.below(2)) wall(c + (rnd.below(2) ? 1 : -1), r);
    }
  } else if (style == 1) {
    for (int k = rnd.between(5, 9); k > 0; --k) {
      const int c = rnd.between(0, 7), r = rnd.between(1, 11), len = rnd.between(1, 3);
      const bool across = rnd.below(2);
      for (int i = 0; i < len; ++i) {
        wall(across ? c + i : c, across ? r : r + i);
        wall(15 - (across ? c + i : c), across ? r : r + i);
      }
    }
  } else if (style == 2) {
    const int oc = rnd.between(1, 3), or_ = rnd.between(2, 3);
    for (int r = or_; r <= 11; r += 3)
      for (int c = oc; c < 16; c += 4)
        if (rnd.below(5)) {
          wall(c, r);
          if (rnd.below(3) == 0) wall(c + 1, r);
        }
  } else {
    for (int k = rnd.between(3, 5); k > 0; --k) {
      const bool across = rnd.below(2);
      const int len = rnd.between(3, 6), c = rnd.between(0, 15), r = rnd.between(1, 11);
      for (int i = 0; i < len; ++i) wall(across ? c + i : c, across ? r : r + i);
    }
    for (int k = rnd.between(2, 4); k > 0; --k) wall(rnd.between(0, 15), rnd.between(1, 11));
  }
  return b;
}

// The positions farthest from `start` (nothing when more than the limit are
// within reach), and their distance.
int farthest_positions(const PuzzleBoard& start, std::vector<PuzzleBoard>& farthest) {
  int far_depth = -1;
  farthest.clear();
  const SlideSolution sweep = walk_positions(start, 60, 50000, [&](const PuzzleBoard& b, int d) {
    if (d > far_depth) {
      far_depth = d;
      farthest.clear();
    }
    farthest.push_back(b);
    return false;
  });
  return sweep.exhausted ? far_depth : -1;
}

// How many moves lie between a far corner of this placement's positions and
// the positions farthest from that corner: the depth a puzzle made from it
// can have.
int depth_of(const PuzzleBoard& start, Random& rnd) {
  std::vector<PuzzleBoard> farthest;
  if (farthest_positions(start, farthest) < 0) return -1;
  const PuzzleBoard corner = farthest[rnd.below(static_cast<int>(farthest.size()))];
  return farthest_positions(corner, farthest);
}

// For the hardest places: small changes to the walls and the sliders' cells,
// each kept when it makes the placement no shallower, until it is deep enough.
void deepen(PuzzleBoard& start, Random& rnd, int wanted) {
  int depth = depth_of(start, rnd);
  for (int step = 0; step < 300 && depth < wanted; ++step) {
    PuzzleBoard next = start;
    const int cell = 16 * rnd.between(1, 11) + rnd.below(16);
    if (next[cell] == 0) {
      next[cell] = 9;
    } else if (next[cell] == 9) {
      next[cell] = 0;
    } else {
      const int to = 16 * rnd.between(1, 11) + rnd.below(16);
      if (next[to] != 0) continue;
      std::swap(next[cell], next[to]);
    }
    const int d = depth_of(next, rnd);
    if (d >= depth) {
      start = next;
      depth = d;
    }
  }
}

// Walls that no slider can ever touch are taken away, so a walled room shows
// as a ring of stone with the background around it. A wall stays when it is
// next to (diagonals included) a cell the sliders can reach; the cells freed
// are only next to walls or other freed cells, so no slider reaches them and
// the puzzle does not change.
void drop_hidden_walls(PuzzleBoard& b) {
  std::array<bool, 192> inner{};
  std::vector<int> stack;
  for (int i = 16; i < 192; ++i)
    if (b[i] >= 5 && b[i] <= 8) {
      inner[i] = true;
      stack.push_back(i);
    }
  while (!stack.empty()) {
    const int i = stack.back();
    stack.pop_back();
    const int col = i % 16, row = i / 16;
    const int next[4][2] = {{col + 1, row}, {col - 1, row}, {col, row + 1}, {col, row - 1}};
    for (const auto& [c, r] : next)
      if (c >= 0 && c <= 15 && r >= 1 && r <= 11 && b[16 * r + c] != 9 && !inner[16 * r + c]) {
        inner[16 * r + c] = true;
        stack.push_back(16 * r + c);
      }
  }
  const PuzzleBoard before = b;
  for (int i = 16; i < 192; ++i) {
    if (before[i] != 9) continue;
    bool touched = false;
    for (int dr = -1; dr <= 1; ++dr)
      for (int dc = -1; dc <= 1; ++dc) {
        const int c = i % 16 + dc, r = i / 16 + dr;
        touched = touched || (c >= 0 && c <= 15 && r >= 1 && r <= 11 && inner[16 * r + c]);
      }
    if (!touched) b[i] = 0;
  }
}

struct Puzzle {
  PuzzleBoard board;
  SlideSolution solution;
  int sliders;
};

bool make_puzzle(Random& rnd, int n, Puzzle& out) {
  const Plan plan = plan_for(n);
  PuzzleBoard start = make_layout(rnd, n);
  std::vector<int> free_cells;
  for (int r = 1; r <= 11; ++r)
    for (int c = 0; c < 16; ++c)
      if (start[at(c, r)] == 0) free_cells.push_back(at(c, r));
  if (static_cast<int>(free_cells.size()) < plan.sliders * 4) return false;
  for (int s = 0; s < plan.sliders; ++s) {
    const int pick = rnd.below(static_cast<int>(free_cells.size()));
    start[free_cells[pick]] = static_cast<uint8_t>(5 + s % plan.colours);
    free_cells.erase(free_cells.begin() + pick);
  }
  if (n >= 60) deepen(start, rnd, plan.min_moves);
  // Start from a far corner of the positions this placement reaches: the
  // positions farthest from it tend to lie farther still from such a corner.
  std::vector<PuzzleBoard> farthest;
  if (farthest_positions(start, farthest) < 0) return false;
  start = farthest[rnd.below(static_cast<int>(farthest.size()))];
  std::vector<std::vector<PuzzleBoard>> layers(plan.max_moves + 1);
  const SlideSolution walk = walk_positions(start, plan.max_moves, 50000, [&layers](const PuzzleBoard& b, int d) {
    layers[d].push_back(b);
    return false;
  });
  if (!walk.exhausted) return false;
  while (!layers.empty() && layers.back().empty()) layers.pop_back();
  if (layers.size() <= static_cast<size_t>(plan.min_moves)) return false;
  // The farthest layer in range first: its positions tend to need all moves.
  for (int d = std::min<int>(plan.max_moves, static_cast<int>(layers.size()) - 1); d >= plan.min_moves; --d) {
    std::vector<PuzzleBoard> candidates;
    for (const PuzzleBoard& goal : layers[d]) {
      bool pads_clear = true;  // a pad cannot lie under a slider's start cell
      for (int i = 0; i < 192; ++i)
        if (goal[i] >= 5 && goal[i] <= 8 && start[i] >= 5 && start[i] <= 8) pads_clear = false;
      if (pads_clear) candidates.push_back(goal);
    }
    for (int tries = 0; tries < 6 && !candidates.empty(); ++tries) {
      const PuzzleBoard& goal = candidates[rnd.below(static_cast<int>(candidates.size()))];
      PuzzleBoard puzzle = start;
      for (int i = 0; i < 192; ++i)
        if (goal[i] >= 5 && goal[i] <= 8) puzzle[i] = static_cast<uint8_t>(goal[i] - 4);
      drop_hidden_walls(puzzle);
      const SlideSolution sol = solve_puzzle(puzzle, 50000);
      if (sol.moves >= plan.min_moves && sol.moves <= plan.max_moves) {
        out = {puzzle, sol, plan.sliders};
        return true;
      }
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_puzzles OUTPUT_DIR\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  // Each place has a seed of its own, so the places can be searched side by
  // side and still come out the same.
  std::vector<Puzzle> puzzles(96);
  std::atomic<int> next_place{0};
  std::atomic<bool> failed{false};
  auto work = [&] {
    for (int n = next_place++; n < 96 && !failed; n = next_place++) {
      Random rnd(0x76657368ULL + 0x9E3779B97F4A7C15ULL * (n + 1));
      int attempts = 0;
      while (!make_puzzle(rnd, n, puzzles[n]))
        if (++attempts > 200000) {
          std::fprintf(stderr, "no puzzle found for place %d\n", n + 1);
          failed = true;
          return;
        }
      std::fprintf(stderr, "place %2d: %2d moves, %d sliders, %zu positions\n", n + 1, puzzles[n].solution.moves,
                   puzzles[n].sliders, puzzles[n].solution.states);
    }
  };
  std::vector<std::thread> threads;
  for (unsigned k = 0; k < std::max(1u, std::thread::hardware_concurrency()); ++k) threads.emplace_back(work);
  for (std::thread& t : threads) t.join();
  if (failed) return 1;
  std::stable_sort(puzzles.begin(), puzzles.end(), [](const Puzzle& a, const Puzzle& b) {
    return a.solution.moves != b.solution.moves ? a.solution.moves < b.solution.moves : a.sliders < b.sliders;
  });
  std::ofstream list(dir / "solutions.txt");
  list << "# puzzle, fewest moves, then one solution: the slider's column,row and its direction\n"
          "# (R right, D down, L left, U up) for each move. Made by tools/make_puzzles.\n";
  for (size_t k = 0; k < puzzles.size(); ++k) {
    std::ofstream file(dir / (std::to_string(k + 1) + ".dat"), std::ios::binary);
    file.write(reinterpret_cast<const char*>(puzzles[k].board.data()), 192);
    list << k + 1 << ' ' << puzzles[k].solution.moves;
    for (const SlideMove& m : puzzles[k].solution.path) list << ' ' << move_text(m);
    list << '\n';
    if (!file || !list) {
      std::fprintf(stderr, "can't write to folder: %s\n", dir.string().c_str());
      return 1;
    }
  }
  return 0;
}
