// Grid path planning: the planner's set-up, its weighted A* search at weight
// 0.5 (the order of plain A*) and the whole find_path command (copy of the
// grid, set-up, search and the path written out), and, when Boost Graph is
// there, its astar_search in the same run on the same 1024 x 1024 grids, cost
// model and heuristic; then the search at weights 0.75 and 1.0 against 0.5
// on grids of 256 and 512 cells a side.
//
// Grids of 64, 256 and 1024 cells a side of each family of pathfind_grids.h:
// random blocks, a maze, and an open field cut by a long wall. Each step
// enters a cell and costs 1 + cost / largest cost; the estimate is the
// Manhattan distance. Counters: expansions per second (at 0.5 no cell is
// expanded twice) and the path's cost. Boost's whole call is compared with our
// search alone and with our whole find_path command, each when the path it
// found costs what Boost's does. Boost's timed call includes its own
// initialisation of the vertex maps; their memory is had once outside it.
// Our searches are timed after a first search has touched the planner's
// pages. Above 0.5 a run prints the growth of a search's CPU time, of the
// cells it closed and of the path's cost over weight 0.5 on the same grid.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "pathfind/find_path.h"
#include "pathfind/planner.h"
#include "pathfind_grids.h"
#include "ratio_lines.h"

#ifdef VESK_HAVE_BOOST_GRAPH
#include <boost/graph/astar_search.hpp>
#include <boost/graph/filtered_graph.hpp>
#include <boost/graph/grid_graph.hpp>
#include <boost/graph/two_bit_color_map.hpp>
#include <boost/property_map/function_property_map.hpp>
#endif

namespace {

const GridField& field(int kind, int32_t side) {
  static std::map<std::pair<int, int32_t>, GridField> made;
  auto it = made.find({kind, side});
  if (it == made.end()) it = made.emplace(std::pair{kind, side}, grid_families[kind].make(side)).first;
  return it->second;
}

PlannerParams params_for(const GridField& f, float weight = 0.5f) {
  return PlannerParams{f.sx, f.sy, f.gx, f.gy, 1, 0, 0, 0, 8, weight, f.side, f.side, f.costs.data()};
}

double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Our runs by grid, for Boost's: the path each found.
struct OurRun {
  float search_cost = -1;             // the planner's result
  std::vector<float> find_path_path;  // find_path's result array: its [n][2] elements in storage order
};
std::map<std::pair<int, int32_t>, OurRun> our_runs;

void planner_setup(benchmark::State& state, int kind) {
  const GridField& f = field(kind, static_cast<int32_t>(state.range(0)));
  const PlannerParams params = params_for(f);
  AStarPlanner planner;
  for (auto _ : state) {
    if (planner.setup(params) == 0) state.SkipWithError("set-up refused");
  }
  state.counters["cells"] = static_cast<double>(f.costs.size());
}

// What one search found: the cells it closed and the path's cost.
struct SearchResult {
  int32_t closed;
  float path_cost;
};

SearchResult search_once(AStarPlanner& planner) {
  planner.begin();
  planner.search();
  const SearchResult found{planner.closed_count(), planner.path_cost()};
  planner.reset();
  return found;
}

// A search at weight 0.5, the order of plain A*.
void planner_search(benchmark::State& state, int kind) {
  const int32_t side = static_cast<int32_t>(state.range(0));
  const GridField& f = field(kind, side);
  AStarPlanner planner;
  if (planner.setup(params_for(f)) == 0) {
    state.SkipWithError("set-up refused");
    return;
  }
  // Like Boost's maps, the planner's memory is had once outside the timing:
  // a first search touches its pages.
  SearchResult found = search_once(planner);
  int64_t expanded = 0;
  for (auto _ : state) {
    found = search_once(planner);
    expanded += found.closed;
  }
  our_runs[{kind, side}].search_cost = found.path_cost;
  state.counters["expansions"] = benchmark::Counter(static_cast<double>(expanded), benchmark::Counter::kIsRate);
  state.counters["path_cost"] = found.path_cost;
}

// The same search at each weight of state.range(1) (in hundredths), once
// for as many searches as a fifth of a second holds, and its growth over
// weight 0.5 on the same grid, each value at the weight over that at 0.5:
//   weight_growth pathfind_<grid>_<side> <weight> time T closed_cells C path_cost P
void weighted_search(benchmark::State& state, int kind) {
  const int32_t side = static_cast<int32_t>(state.range(0));
  const GridField& f = field(kind, side);
  struct Cost {
    double seconds;  // CPU time a search
    SearchResult found;
  };
  std::vector<Cost> costs;
  for (const int64_t weight : {int64_t{50}, state.range(1)}) {
    AStarPlanner planner;
    if (planner.setup(params_for(f, static_cast<float>(weight) / 100)) == 0) {
      state.SkipWithError("set-up refused");
      return;
    }
    SearchResult found = search_once(planner);  // touches the planner's pages
    int64_t searches = 0;
    const double start = thread_cpu_seconds();
    do {
      found = search_once(planner);
      ++searches;
    } while (thread_cpu_seconds() - start < 0.2);
    costs.push_back({(thread_cpu_seconds() - start) / static_cast<double>(searches), found});
  }
  const Cost &half = costs[0], &weighted = costs[1];
  for (auto _ : state) state.SetIterationTime(weighted.seconds);
  state.counters["closed_cells"] = weighted.found.closed;
  state.counters["path_cost"] = weighted.found.path_cost;
  std::printf("weight_growth pathfind_%s_%d %.2f time %.2f closed_cells %.2f path_cost %.3f\n", grid_families[kind].name,
              side, static_cast<double>(state.range(1)) / 100, weighted.seconds / half.seconds,
              static_cast<double>(weighted.found.closed) / half.found.closed,
              static_cast<double>(weighted.found.path_cost / half.found.path_cost));
  std::fflush(stdout);
}

// The command as a program calls it, on the grid as a [side][side] array
// made once outside the timing.
void find_path_command(benchmark::State& state, int kind) {
  const int32_t side = static_cast<int32_t>(state.range(0));
  const GridField& f = field(kind, side);
  NumberArray<float> costs, path;
  costs.dimension(side, side);
  for (int32_t y = 0; y < side; ++y) {
    for (int32_t x = 0; x < side; ++x) {
      *costs.element_at(x, y) = static_cast<float>(f.costs[static_cast<size_t>(y * side + x)]);
    }
  }
  int32_t cells = 0;
  for (auto _ : state) cells = find_path(costs, path, 0.5f, f.sx, f.sy, f.gx, f.gy);
  our_runs[{kind, side}].find_path_path.assign(path.data, path.data + 2 * cells);
  state.counters["path_cells"] = cells;
}

#ifdef VESK_HAVE_BOOST_GRAPH
using Grid = boost::grid_graph<2>;
using Vertex = boost::graph_traits<Grid>::vertex_descriptor;

struct Passable {
  const float* cost = nullptr;
  size_t side = 0;
  bool operator()(const Vertex& v) const { return cost[v[1] * side + v[0]] > 0; }
};
using Open = boost::filtered_graph<Grid, boost::keep_all, Passable>;
using Edge = boost::graph_traits<Open>::edge_descriptor;

struct Manhattan : boost::astar_heuristic<Open, float> {
  Vertex goal;
  explicit Manhattan(Vertex goal) : goal(goal) {}
  float operator()(const Vertex& v) const {
    const auto d = [](size_t a, size_t b) { return a < b ? b - a : a - b; };
    return static_cast<float>(d(v[0], goal[0]) + d(v[1], goal[1]));
  }
};

struct GoalReached {};
struct StopAtGoal : boost::default_astar_visitor {
  Vertex goal;
  int64_t* expanded;
  template <class Graph>
  void examine_vertex(const Vertex& u, const Graph&) {
    ++*expanded;
    if (u == goal) throw GoalReached{};
  }
};

void boost_search(benchmark::State& state, int kind) {
  const int32_t side = static_cast<int32_t>(state.range(0));
  const GridField& f = field(kind, side);
  // The planner's own normalised grid, so both sides step on the same costs.
  AStarPlanner planner;
  planner.setup(params_for(f));
  const float* cost = planner.cost_grid;
  const size_t n = static_cast<size_t>(side);
  Grid grid(boost::array<size_t, 2>{{n, n}});
  Open open(grid, boost::keep_all(), Passable{cost, n});
  const auto index = get(boost::vertex_index, grid);
  std::vector<Vertex> parent(n * n);
  std::vector<float> distance(n * n), rank(n * n);
  boost::two_bit_color_map<decltype(index)> color(n * n, index);
  const Vertex start{{static_cast<size_t>(f.sx), static_cast<size_t>(f.sy)}};
  const Vertex goal{{static_cast<size_t>(f.gx), static_cast<size_t>(f.gy)}};
  const struct EdgeCost {
    const float* cost;
    size_t side;
    float operator()(const Edge& e) const { return cost[e.second[1] * side + e.second[0]]; }
  } edge_cost{cost, n};
  const auto weight = boost::make_function_property_map<Edge, float>(edge_cost);

  int64_t expanded = 0;
  float path_cost = -1;
  for (auto _ : state) {
    StopAtGoal visitor;
    visitor.goal = goal;
    visitor.expanded = &expanded;
    try {
      boost::astar_search(open, start, Manhattan(goal),
                          boost::weight_map(weight)
                              .vertex_index_map(index)
                              .predecessor_map(boost::make_iterator_property_map(parent.begin(), index))
                              .distance_map(boost::make_iterator_property_map(distance.begin(), index))
                              .rank_map(boost::make_iterator_property_map(rank.begin(), index))
                              .color_map(color)
                              .visitor(visitor));
    } catch (const GoalReached&) {
    }
    path_cost = distance[get(index, goal)];
  }
  state.counters["expansions"] = benchmark::Counter(static_cast<double>(expanded), benchmark::Counter::kIsRate);
  state.counters["path_cost"] = path_cost;

  // Our paths must cost what Boost's does: the search's result, and the cells
  // find_path wrote, each entered cell charged in path order as the search
  // adds them up.
  const OurRun& ours = our_runs[{kind, side}];
  const std::vector<float>& cells = ours.find_path_path;  // the columns, then the rows
  const size_t length = cells.size() / 2;
  float find_path_cost = length == 0 ? -1 : 0;
  for (size_t i = 1; i < length; ++i) {
    find_path_cost += cost[static_cast<size_t>(cells[length + i]) * n + static_cast<size_t>(cells[i])];
  }
  const std::string grid_name = grid_families[kind].name;
  for (const auto& [what, our_cost] : {std::pair{"search", ours.search_cost}, {"find_path", find_path_cost}}) {
    const bool same = std::abs(our_cost - path_cost) <= 1e-4f * path_cost;
    outputs_agree(std::string("pathfind_") + what + "_" + grid_name, same,
                  "our path costs " + std::to_string(our_cost) + ", Boost's " + std::to_string(path_cost));
  }
}
#endif

int register_all() {
  using benchmark::RegisterBenchmark;
  for (int kind = 0; kind < 3; ++kind) {
    const std::string grid = grid_families[kind].name;
    for (const int64_t side : {64, 256, 1024}) {
      RegisterBenchmark(("planner_setup/" + grid).c_str(), planner_setup, kind)->Arg(side)->Unit(benchmark::kMillisecond);
    }
    std::vector<Registration> group;
    struct Ours {
      const char* name;
      void (*function)(benchmark::State&, int);
    };
    for (const Ours& ours : {Ours{"planner_search/", planner_search}, Ours{"find_path/", find_path_command}}) {
      const std::string full = ours.name + grid;
      const auto function = ours.function;
      for (const int64_t side : {64, 256}) {
        RegisterBenchmark(full.c_str(), function, kind)->Arg(side)->Unit(benchmark::kMillisecond);
      }
      group.push_back([=] { return RegisterBenchmark(full.c_str(), function, kind)->Arg(1024)->Unit(benchmark::kMillisecond); });
    }
#ifdef VESK_HAVE_BOOST_GRAPH
    // At 1024 cells a side, ours and Boost's in rounds.
    const std::string boost_name = "boost_astar/" + grid;
    group.push_back(
        [=] { return RegisterBenchmark(boost_name.c_str(), boost_search, kind)->Arg(1024)->Unit(benchmark::kMillisecond); });
    compare_with_peer("pathfind_search_" + grid, "planner_search/" + grid + "/1024", boost_name + "/1024");
    compare_with_peer("pathfind_find_path_" + grid, "find_path/" + grid + "/1024", boost_name + "/1024");
    register_in_rounds(group);
#else
    for (const Registration& registration : group) registration();
#endif
    // The search above weight 0.5, each run measuring 0.5 on its grid too.
    for (const int64_t side : {256, 512}) {
      for (const int64_t weight : {75, 100}) {
        RegisterBenchmark(("weighted_search/" + grid).c_str(), weighted_search, kind)
            ->Args({side, weight})
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(1);
      }
    }
  }
  return 0;
}
const int registered = register_all();

}  // namespace
