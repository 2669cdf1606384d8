/*
 * Two answers for one grid are held against each other and against a search made here. The grid's
 * costs are first vetted and their maximum taken. With that maximum each path is walked cell by
 * cell and summed in integers, and the Dijkstra search charges its steps the same way, so the
 * totals can be compared for equality without rounding. A refusal leaves its reason in `why`,
 * which stays untouched on success.
 */
#include "path_agreement.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <queue>

namespace {

std::string cell_name(int32_t x, int32_t y) { return "(" + std::to_string(x) + ", " + std::to_string(y) + ")"; }

// The cost of a cheapest path from the start to the goal in units of
// 1 / largest cost, found by the check itself (Dijkstra over the exact
// integer step costs); none when no path exists.
std::optional<int64_t> cheapest_cost(const GridField& g, int64_t largest) {
  std::vector<int64_t> best(g.costs.size(), INT64_MAX);
  using Entry = std::pair<int64_t, int32_t>;  // cost so far, cell
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> todo;
  // The start must lie in the grid, since it indexes `best` unchecked; its own cost is not looked
  // at.
  const int32_t start = g.sy * g.side + g.sx, goal = g.gy * g.side + g.gx;
  best[static_cast<size_t>(start)] = 0;
  todo.push({0, start});
  while (!todo.empty()) {
    const auto [cost, cell] = todo.top();
    todo.pop();
    // Entries leave the queue cheapest first and a step always adds more than 0, so the goal's
    // first removal is final.
    if (cell == goal) return cost;
    // A cell is pushed again whenever a cheaper way to it turns up, while the dearer entry stays
    // queued; that one is dropped here.
    if (cost != best[static_cast<size_t>(cell)]) continue;
    const int32_t x = cell % g.side, y = cell / g.side;
    for (const auto& [nx, ny] : {std::pair{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}}) {
      if (nx < 0 || nx >= g.side || ny < 0 || ny >= g.side) continue;
      const size_t next = static_cast<size_t>(ny * g.side + nx);
      if (!(g.costs[next] > 0)) continue;
      // With a largest cost of 100, entering a cell of cost 40 adds 140, which stands for 1.4. A
      // step adds at most 2^31 and a cheapest path enters no cell twice, so the sum fits in 64
      // bits.
      const int64_t through = cost + largest + static_cast<int64_t>(g.costs[next]);
      if (through >= best[next]) continue;
      best[next] = through;
      todo.push({through, static_cast<int32_t>(next)});
    }
  }
  return std::nullopt;
}

// The grid's largest cost, or nothing with the reason its path costs cannot
// be added up exactly in `why`.
std::optional<int64_t> largest_cost(const GridField& g, std::string& why) {
  double largest = 0;
  for (const double c : g.costs) {
    if (c > 0 && c != std::floor(c)) {
      why = "the grid's costs are not whole numbers";
      return std::nullopt;
    }
    // A sum of a path's steps must stay exact in 64 bits (and infinity is no
    // whole number to add).
    if (c > 0 && !(c <= 1 << 30)) {
      why = "the grid's costs are too large to add up exactly";
      return std::nullopt;
    }
    // A NaN cost gets this far, as it fails `c > 0` in both tests. In this argument order max then
    // keeps `largest`, because a comparison with NaN is false. A grid with no passable cell gives
    // 0, not an empty result.
    largest = std::max(largest, c);
  }
  return static_cast<int64_t>(largest);
}

}  // namespace

std::optional<int64_t> exact_path_cost(const GridField& g, const GridPath& path, std::string& why) {
  const std::optional<int64_t> largest = largest_cost(g, why);
  if (!largest) return std::nullopt;
  // The size test stands first because front() and back() need at least one cell.
  if (path.size() < 2 || path.front() != std::pair{g.sx, g.sy} || path.back() != std::pair{g.gx, g.gy}) {
    why = path.empty() ? "it has no cells"
                       : "it runs from " + cell_name(path.front().first, path.front().second) + " to " +
                             cell_name(path.back().first, path.back().second) + ", not from the start " +
                             cell_name(g.sx, g.sy) + " to the goal " + cell_name(g.gx, g.gy);
    return std::nullopt;
  }
  int64_t cost = 0;
  for (size_t i = 1; i < path.size(); ++i) {
    const auto [x, y] = path[i];
    const auto [px, py] = path[i - 1];
    if (x < 0 || x >= g.side || y < 0 || y >= g.side) {
      why = "its cell " + std::to_string(i) + " " + cell_name(x, y) + " lies outside the grid";
      return std::nullopt;
    }
    // Staying put sums to 0 and a diagonal step to 2, so both are refused; coming back to an
    // earlier cell is allowed and simply costs more.
    if (std::abs(x - px) + std::abs(y - py) != 1) {
      why = "its cell " + std::to_string(i) + " " + cell_name(x, y) + " is no 4-neighbour of " + cell_name(px, py);
      return std::nullopt;
    }
    const double c = g.costs[static_cast<size_t>(y * g.side + x)];
    if (!(c > 0)) {
      why = "its cell " + std::to_string(i) + " " + cell_name(x, y) + " is blocked";
      return std::nullopt;
    }
    // With a largest cost of 100, entering cells of cost 1 and 40 gives 101 + 140 = 241.
    cost += *largest + static_cast<int64_t>(c);
  }
  return cost;
}

bool paths_agree(const GridField& g, const GridPath& ours, const GridPath& peer, std::string& why) {
  if (ours.empty() || peer.empty()) {
    // At least one path is empty here, so this holds when exactly one is.
    if (!ours.empty() || !peer.empty()) {
      why = std::string(ours.empty() ? "we" : "the peer") + " found no path where the other found one";
      return false;
    }
    std::string reason;
    const std::optional<int64_t> largest = largest_cost(g, reason);
    if (!largest) {
      why = "no path can be judged: " + reason;
      return false;
    }
    // The search gives up only once its queue is empty, so no result means the goal is cut off.
    if (cheapest_cost(g, *largest)) {
      why = "neither side found a path, and one exists";
      return false;
    }
    return true;
  }
  std::string reason;
  const std::optional<int64_t> mine = exact_path_cost(g, ours, reason);
  if (!mine) {
    why = "our answer is no path: " + reason;
    return false;
  }
  const std::optional<int64_t> theirs = exact_path_cost(g, peer, reason);
  if (!theirs) {
    why = "the peer's answer is no path: " + reason;
    return false;
  }
  // Both totals exist only if the grid passed largest_cost, so its result is dereferenced below
  // without a test.
  if (*mine != *theirs) {
    why = "our path costs " + std::to_string(*mine) + ", the peer's " + std::to_string(*theirs) +
          " (in units of 1 / the largest cost)";
    return false;
  }
  // Both alike is not enough: both sides may be wrong the same way.
  const std::optional<int64_t> cheapest = cheapest_cost(g, *largest_cost(g, reason));
  if (!cheapest || *mine != *cheapest) {
    why = "both paths cost " + std::to_string(*mine) + ", a cheapest one " +
          (cheapest ? std::to_string(*cheapest) : std::string("does not exist"));
    return false;
  }
  return true;
}
