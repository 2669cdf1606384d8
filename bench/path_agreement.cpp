#include "path_agreement.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

std::string cell_name(int32_t x, int32_t y) { return "(" + std::to_string(x) + ", " + std::to_string(y) + ")"; }

// Whether any path leads from the start to the goal.
bool path_exists(const GridField& g) {
  std::vector<char> seen(g.costs.size());
  std::vector<int32_t> todo = {g.sy * g.side + g.sx};
  seen[static_cast<size_t>(todo[0])] = 1;
  while (!todo.empty()) {
    const int32_t x = todo.back() % g.side, y = todo.back() / g.side;
    todo.pop_back();
    for (const auto& [nx, ny] : {std::pair{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}}) {
      if (nx < 0 || nx >= g.side || ny < 0 || ny >= g.side) continue;
      const size_t next = static_cast<size_t>(ny * g.side + nx);
      if (seen[next] || !(g.costs[next] > 0)) continue;
      if (nx == g.gx && ny == g.gy) return true;
      seen[next] = 1;
      todo.push_back(static_cast<int32_t>(next));
    }
  }
  return false;
}

}  // namespace

std::optional<int64_t> exact_path_cost(const GridField& g, const GridPath& path, std::string& why) {
  double largest = 0;
  for (const double c : g.costs) {
    if (c > 0 && c != std::floor(c)) {
      why = "the grid's costs are not whole numbers";
      return std::nullopt;
    }
    largest = std::max(largest, c);
  }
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
    if (std::abs(x - px) + std::abs(y - py) != 1) {
      why = "its cell " + std::to_string(i) + " " + cell_name(x, y) + " is no 4-neighbour of " + cell_name(px, py);
      return std::nullopt;
    }
    const double c = g.costs[static_cast<size_t>(y * g.side + x)];
    if (!(c > 0)) {
      why = "its cell " + std::to_string(i) + " " + cell_name(x, y) + " is blocked";
      return std::nullopt;
    }
    cost += static_cast<int64_t>(largest) + static_cast<int64_t>(c);
  }
  return cost;
}

bool paths_agree(const GridField& g, const GridPath& ours, const GridPath& peer, std::string& why) {
  if (ours.empty() || peer.empty()) {
    if (!ours.empty() || !peer.empty()) {
      why = std::string(ours.empty() ? "we" : "the peer") + " found no path where the other found one";
      return false;
    }
    if (path_exists(g)) {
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
  if (*mine != *theirs) {
    why = "our path costs " + std::to_string(*mine) + ", the peer's " + std::to_string(*theirs) +
          " (in units of 1 / the largest cost)";
    return false;
  }
  return true;
}
