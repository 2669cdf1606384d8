// Grid path planning: the planner's set-up, its weighted A* search at weight
// 0.5 (the order of plain A*) and the whole find_path command (set-up reading
// the grid in place, search and the path written out), and, when Boost Graph
// is there, its astar_search in the same run on the same grids, cost model
// and heuristic; then the first call in a new process of each; then the
// search at weights 0.75 and 1.0 against 0.5 on grids of 256 and 512 cells a
// side.
//
// Grids of 64, 256 and 1024 cells a side of each family of pathfind_grids.h:
// random blocks, a maze, an open field cut by a long wall, and the random
// blocks with the goal walled in (no path). Each step enters a cell and
// costs 1 + cost / largest cost; the estimate is the Manhattan distance.
// Counters: expansions per second (at 0.5 no cell is expanded twice) and the
// path's cost. Boost's whole call is compared with our search alone and with
// our whole find_path command, each when our path and Boost's are both paths
// of the grid of one exact cost, or both "no path" where none exists
// (path_agreement.h). Boost's timed call includes its own initialisation of
// the vertex maps; their memory is had once outside it, yet on the 1024 grids
// a call now and then takes their pages from the kernel again: after the
// ratio lines each such grid prints the two kinds of call apart
// (boost_modes).
// Our searches are timed after a first search has touched the planner's
// pages, and find_path after a first call: its planner keeps its memory from
// one call to the next, as Boost's caller keeps the maps.
//
// The first call in a new process pays for the first touch of every page it
// uses. For that comparison the program starts itself once per call, with
// VESK_PATHFIND_FIRST_CALL set, as a process that makes its grid, times one
// call and reports it: our find_path, or Boost's call with the allocation of
// its maps (left untouched until the call's own initialisation writes them).
// The time is the process's CPU time over the call alone, the kernel's
// included, and the counter `faults` its minor page faults. What a fault
// costs follows the machine's memory state; the run begins by printing it
// (first_touch).
//
// Above 0.5 a run prints the growth of a search's CPU time, of the cells it
// closed and of the path's cost over weight 0.5 on the same grid.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pathfind/find_path.h"
#include "pathfind/planner.h"
#include "path_agreement.h"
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

constexpr int kFamilies = static_cast<int>(std::size(grid_families));

const GridField& field(int kind, int32_t side) {
  static std::map<std::pair<int, int32_t>, GridField> made;
  auto it = made.find({kind, side});
  if (it == made.end()) it = made.emplace(std::pair{kind, side}, grid_families[kind].make(side)).first;
  return it->second;
}

PlannerParams params_for(const GridField& f, float weight = 0.5f) {
  return PlannerParams{f.sx, f.sy, f.gx, f.gy, 1, 0, 0, 0, 8, weight, f.side, f.side, f.costs.data()};
}

// The CPU time of this thread (CLOCK_THREAD_CPUTIME_ID) or process
// (CLOCK_PROCESS_CPUTIME_ID) so far, in seconds.
double cpu_seconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

long minor_faults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// The grid as a program hands it to find_path: a [side][side] array.
NumberArray<float> cost_array(const GridField& f) {
  NumberArray<float> costs;
  costs.dimension(f.side, f.side);
  for (size_t i = 0; i < f.costs.size(); ++i) costs.data[i] = static_cast<float>(f.costs[i]);
  return costs;
}

// What each cell costs to enter, as the planner normalises it: 1 + cost /
// largest cost, -1 when blocked.
std::vector<float> normalised(const GridField& f) {
  float largest = 0;
  for (const double c : f.costs) largest = std::max(largest, static_cast<float>(c));
  std::vector<float> cost(f.costs.size());
  for (size_t i = 0; i < cost.size(); ++i) {
    const float v = static_cast<float>(f.costs[i]);
    cost[i] = v > 0 ? (v == largest ? 2.0f : v / largest + 1.0f) : -1.0f;
  }
  return cost;
}

// The path find_path wrote: its [n][2] result, start first.
GridPath path_of(const NumberArray<float>& result, int32_t cells) {
  GridPath path;
  for (int32_t i = 0; i < cells; ++i) {
    path.emplace_back(static_cast<int32_t>(*result.element_at(i, 0)), static_cast<int32_t>(*result.element_at(i, 1)));
  }
  return path;
}

// The planner's result, start first.
GridPath path_of(const Planner& planner) {
  GridPath path;
  for (const Node* n = planner.result; n != nullptr; n = n->parent) path.emplace_back(n->x, n->y);
  std::reverse(path.begin(), path.end());
  return path;
}

// pathfind_<what>_<grid>, with _<side> below 1024 cells a side.
std::string ratio_name(const char* what, int kind, int32_t side) {
  return std::string("pathfind_") + what + "_" + grid_families[kind].name +
         (side == 1024 ? "" : "_" + std::to_string(side));
}

// Our runs by grid, for Boost's: the path each found.
struct OurRun {
  GridPath search_path;     // the planner's result
  GridPath find_path_path;  // find_path's result
  GridPath first_call_path; // find_path's path in a new process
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

// What one search found: the cells it closed and the path's cost; and, when
// asked, the path.
struct SearchResult {
  int32_t closed;
  float path_cost;
};

SearchResult search_once(AStarPlanner& planner, GridPath* path = nullptr) {
  planner.begin();
  planner.search();
  const SearchResult found{planner.closed_count(), planner.path_cost()};
  if (path != nullptr) *path = path_of(planner);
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
  search_once(planner, &our_runs[{kind, side}].search_path);
  state.counters["expansions"] = benchmark::Counter(static_cast<double>(expanded), benchmark::Counter::kIsRate);
  state.counters["path_cost"] = found.path_cost;
}

// The same search at each weight of state.range(1) (in hundredths), once
// for as many searches as a fifth of a second holds, and its growth over
// weight 0.5 on the same grid, each value at the weight over that at 0.5:
//   weight_growth pathfind_<grid>_<side> <weight> time T closed_cells C path_cost P
// C and P are "none" where no path exists (nothing is closed, no path costs).
std::string growth(double at_weight, double at_half) {
  if (!(at_half > 0)) return "none";
  char figure[32];
  std::snprintf(figure, sizeof figure, "%.3f", at_weight / at_half);
  return figure;
}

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
    const double start = cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
    do {
      found = search_once(planner);
      ++searches;
    } while (cpu_seconds(CLOCK_THREAD_CPUTIME_ID) - start < 0.2);
    costs.push_back({(cpu_seconds(CLOCK_THREAD_CPUTIME_ID) - start) / static_cast<double>(searches), found});
  }
  const Cost &half = costs[0], &weighted = costs[1];
  for (auto _ : state) state.SetIterationTime(weighted.seconds);
  state.counters["closed_cells"] = weighted.found.closed;
  state.counters["path_cost"] = weighted.found.path_cost;
  std::printf("weight_growth pathfind_%s_%d %.2f time %.2f closed_cells %s path_cost %s\n", grid_families[kind].name,
              side, static_cast<double>(state.range(1)) / 100, weighted.seconds / half.seconds,
              growth(weighted.found.closed, half.found.closed).c_str(),
              growth(weighted.found.path_cost, half.found.path_cost).c_str());
  std::fflush(stdout);
}

// The command as a program calls it, on the grid as a [side][side] array
// made once outside the timing; a first call outside it too, as the maps of
// Boost's caller are had outside its timing.
void find_path_command(benchmark::State& state, int kind) {
  const int32_t side = static_cast<int32_t>(state.range(0));
  const GridField& f = field(kind, side);
  const NumberArray<float> costs = cost_array(f);
  NumberArray<float> path;
  int32_t cells = find_path(costs, path, 0.5f, f.sx, f.sy, f.gx, f.gy);
  for (auto _ : state) cells = find_path(costs, path, 0.5f, f.sx, f.sy, f.gx, f.gy);
  our_runs[{kind, side}].find_path_path = path_of(path, cells);
  state.counters["path_cells"] = cells;
}

// The figures of one call timed in a process of its own.
struct FirstCall {
  double cpu_seconds = -1;  // the call's CPU time, the kernel's included
  double faults = 0;        // the minor page faults it took
  GridPath path;            // the path it found
};

// Times `call` as the first thing a process does after making its grid.
template <class Call>
FirstCall timed_first_call(Call call) {
  const long faults = minor_faults();
  const double cpu = cpu_seconds(CLOCK_PROCESS_CPUTIME_ID);
  FirstCall timed;
  call();
  timed.cpu_seconds = cpu_seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu;
  timed.faults = static_cast<double>(minor_faults() - faults);
  return timed;
}

FirstCall our_first_call(const GridField& f) {
  const NumberArray<float> costs = cost_array(f);
  NumberArray<float> path;
  int32_t cells = 0;
  FirstCall timed = timed_first_call([&] { cells = find_path(costs, path, 0.5f, f.sx, f.sy, f.gx, f.gy); });
  timed.path = path_of(path, cells);
  return timed;
}

#ifdef VESK_HAVE_BOOST_GRAPH
using Grid = boost::grid_graph<2>;
using Vertex = boost::graph_traits<Grid>::vertex_descriptor;
using Index = boost::property_map<Grid, boost::vertex_index_t>::const_type;
using Colors = boost::two_bit_color_map<Index>;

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

// Boost's graph of a grid and its vertex maps, one entry a cell, in blocks
// its caller has. The index map points at the graph: never copied.
struct BoostMaps {
  Grid grid;
  Index index = get(boost::vertex_index, grid);
  Colors color;
  Vertex* parent;
  float* distance;
  float* rank;

  BoostMaps(size_t side, Vertex* parent, float* distance, float* rank)
      : grid(boost::array<size_t, 2>{{side, side}}),
        color(side * side, index),
        parent(parent),
        distance(distance),
        rank(rank) {}
  BoostMaps(const BoostMaps&) = delete;
  BoostMaps& operator=(const BoostMaps&) = delete;
};

// One astar_search on the grid of f over the normalised costs, stopped at the
// goal, which initialises the maps; answers the goal's distance.
float boost_astar(const GridField& f, const float* cost, BoostMaps& maps, int64_t& expanded) {
  const size_t n = static_cast<size_t>(f.side);
  const Open open(maps.grid, boost::keep_all(), Passable{cost, n});
  const Index index = maps.index;
  const Vertex start{{static_cast<size_t>(f.sx), static_cast<size_t>(f.sy)}};
  const Vertex goal{{static_cast<size_t>(f.gx), static_cast<size_t>(f.gy)}};
  const struct EdgeCost {
    const float* cost;
    size_t side;
    float operator()(const Edge& e) const { return cost[e.second[1] * side + e.second[0]]; }
  } edge_cost{cost, n};
  StopAtGoal visitor;
  visitor.goal = goal;
  visitor.expanded = &expanded;
  try {
    boost::astar_search(open, start, Manhattan(goal),
                        boost::weight_map(boost::make_function_property_map<Edge, float>(edge_cost))
                            .vertex_index_map(index)
                            .predecessor_map(boost::make_iterator_property_map(maps.parent, index))
                            .distance_map(boost::make_iterator_property_map(maps.distance, index))
                            .rank_map(boost::make_iterator_property_map(maps.rank, index))
                            .color_map(maps.color)
                            .visitor(visitor));
  } catch (const GoalReached&) {
  }
  return maps.distance[get(index, goal)];
}

// The path of Boost's last search, start first; none when the goal was not
// reached.
GridPath boost_path(const GridField& f, const BoostMaps& maps) {
  const Vertex start{{static_cast<size_t>(f.sx), static_cast<size_t>(f.sy)}};
  Vertex v{{static_cast<size_t>(f.gx), static_cast<size_t>(f.gy)}};
  GridPath path;
  // A vertex the search never reached keeps the distance it was set up with.
  if (!(maps.distance[get(maps.index, v)] < std::numeric_limits<float>::max())) return path;
  for (size_t steps = 0; steps <= f.costs.size(); ++steps) {
    path.emplace_back(static_cast<int32_t>(v[0]), static_cast<int32_t>(v[1]));
    if (v == start) break;
    v = maps.parent[get(maps.index, v)];
  }
  std::reverse(path.begin(), path.end());
  return path;
}

// Tells the ratio line `name` whether our path and Boost's are the same right
// answer (path_agreement.h).
void judge_paths(const std::string& name, const GridField& f, const GridPath& ours, const GridPath& boost) {
  std::string why;
  const bool agree = paths_agree(f, ours, boost, why);
  outputs_agree(name, agree, why);
}

// Boost's timed calls on a 1024 grid, over every round: a call either finds
// the pages of its maps in place or takes them again from the kernel (its
// allocator gave them back), 1,000 faults or more, and the two kinds of call
// take times far apart.
struct BoostCall {
  double seconds;
  long faults;
};
std::map<int, std::vector<BoostCall>>& boost_calls() {
  static std::map<int, std::vector<BoostCall>> calls;
  return calls;
}

// The two modes of Boost's calls on a grid, each its count, median CPU time
// and median faults:
//   boost_modes pathfind_<grid> faulting N calls T ms F faults, other M calls T ms F faults
std::string boost_modes(int kind) {
  std::vector<BoostCall> modes[2];
  for (const BoostCall& call : boost_calls()[kind]) modes[call.faults < 1000].push_back(call);
  std::string line = std::string("boost_modes pathfind_") + grid_families[kind].name;
  for (int mode = 0; mode < 2; ++mode) {
    std::vector<BoostCall>& calls = modes[mode];
    std::sort(calls.begin(), calls.end(), [](const BoostCall& a, const BoostCall& b) { return a.seconds < b.seconds; });
    char figures[96];
    if (calls.empty()) {
      std::snprintf(figures, sizeof figures, "%s %s none", mode == 0 ? "" : ",", mode == 0 ? "faulting" : "other");
    } else {
      std::vector<long> faults;
      for (const BoostCall& call : calls) faults.push_back(call.faults);
      std::sort(faults.begin(), faults.end());
      std::snprintf(figures, sizeof figures, "%s %s %zu calls %.0f ms %ld faults", mode == 0 ? "" : ",",
                    mode == 0 ? "faulting" : "other", calls.size(), calls[calls.size() / 2].seconds * 1e3,
                    faults[faults.size() / 2]);
    }
    line += figures;
  }
  return line;
}

void boost_search(benchmark::State& state, int kind) {
  const int32_t side = static_cast<int32_t>(state.range(0));
  const GridField& f = field(kind, side);
  // The planner's own normalised grid, so both sides step on the same costs.
  AStarPlanner planner;
  planner.setup(params_for(f));
  const float* cost = planner.cost_grid;
  const size_t cells = f.costs.size();
  std::vector<Vertex> parent(cells);
  std::vector<float> distance(cells), rank(cells);
  BoostMaps maps(static_cast<size_t>(side), parent.data(), distance.data(), rank.data());

  int64_t expanded = 0;
  float path_cost = -1;
  if (side < 1024) {
    for (auto _ : state) path_cost = boost_astar(f, cost, maps, expanded);
  } else {
    // Each call timed and its faults counted too, for the modes.
    std::vector<BoostCall>& calls = boost_calls()[kind];
    for (auto _ : state) {
      const double start = cpu_seconds(CLOCK_PROCESS_CPUTIME_ID);
      const long faults = minor_faults();
      path_cost = boost_astar(f, cost, maps, expanded);
      calls.push_back({cpu_seconds(CLOCK_PROCESS_CPUTIME_ID) - start, minor_faults() - faults});
    }
    note_outputs(ratio_name("find_path", kind, side), boost_modes(kind));
  }
  state.counters["expansions"] = benchmark::Counter(static_cast<double>(expanded), benchmark::Counter::kIsRate);
  state.counters["path_cost"] = path_cost;

  // Our paths, the search's result and the cells find_path wrote, must be
  // paths as right as Boost's.
  const OurRun& ours = our_runs[{kind, side}];
  const GridPath peer = boost_path(f, maps);
  judge_paths(ratio_name("search", kind, side), f, ours.search_path, peer);
  judge_paths(ratio_name("find_path", kind, side), f, ours.find_path_path, peer);
}

// Boost's call as a program makes it once: the maps allocated (their pages
// untouched until the search initialises them) and the search.
FirstCall boost_first_call(const GridField& f) {
  const std::vector<float> cost = normalised(f);
  const size_t cells = cost.size(), side = static_cast<size_t>(f.side);
  std::unique_ptr<Vertex[]> parent;
  std::unique_ptr<float[]> distance, rank;
  std::optional<BoostMaps> maps;
  FirstCall timed = timed_first_call([&] {
    parent.reset(new Vertex[cells]);
    distance.reset(new float[cells]);
    rank.reset(new float[cells]);
    maps.emplace(side, parent.get(), distance.get(), rank.get());
    int64_t expanded = 0;
    boost_astar(f, cost.data(), *maps, expanded);
  });
  timed.path = boost_path(f, *maps);
  return timed;
}
#endif

// The variable that makes a start of this program a process timing one
// call: "<ours|boost> <grid family number> <side>".
constexpr const char* kFirstCall = "VESK_PATHFIND_FIRST_CALL";

// In a process started by first_call_in_new_process: makes the grid, times
// the call, prints "<CPU seconds> <faults> <cells> <x y of each cell>" and
// ends, before main.
void run_first_call_if_asked() {
  const char* asked = std::getenv(kFirstCall);
  if (asked == nullptr) return;
  char who[8] = {};
  int kind = -1, side = 0;
  if (std::sscanf(asked, "%7s %d %d", who, &kind, &side) != 3 || kind < 0 || kind >= kFamilies || side < 2) _exit(2);
  const GridField f = grid_families[kind].make(side);
  FirstCall timed;
  if (std::strcmp(who, "ours") == 0) timed = our_first_call(f);
#ifdef VESK_HAVE_BOOST_GRAPH
  if (std::strcmp(who, "boost") == 0) timed = boost_first_call(f);
#endif
  std::printf("%.9f %.0f %zu", timed.cpu_seconds, timed.faults, timed.path.size());
  for (const auto& [x, y] : timed.path) std::printf(" %d %d", x, y);
  std::printf("\n");
  std::fflush(stdout);
  _exit(timed.cpu_seconds >= 0 ? 0 : 1);
}

#ifdef VESK_HAVE_BOOST_GRAPH
// Starts this program anew as a process timing the first call of `who` on
// the grid, and answers its figures (a CPU time below 0 when it did not
// report).
FirstCall first_call_in_new_process(const char* who, int kind, int32_t side) {
  FirstCall reported;
  int fds[2];
  if (pipe(fds) != 0) return reported;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  std::vector<std::string> variables = {std::string(kFirstCall) + "=" + who + " " + std::to_string(kind) + " " +
                                        std::to_string(side)};
  for (char** v = environ; *v != nullptr; ++v) {
    if (std::strncmp(*v, kFirstCall, std::strlen(kFirstCall)) != 0) variables.emplace_back(*v);
  }
  std::vector<char*> envp;
  for (std::string& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);
  char name[] = "bench_pathfind";
  char* argv[] = {name, nullptr};
  pid_t pid = 0;
  const bool started = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv, envp.data()) == 0;
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string printed;
  char buffer[256];
  for (ssize_t got; started && (got = read(fds[0], buffer, sizeof buffer)) > 0;) printed.append(buffer, static_cast<size_t>(got));
  close(fds[0]);
  int status = 0;
  if (started && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    std::istringstream in(printed);
    size_t cells = 0;
    in >> reported.cpu_seconds >> reported.faults >> cells;
    for (int32_t x, y; reported.path.size() < cells && in >> x >> y;) reported.path.emplace_back(x, y);
    if (!in || reported.path.size() != cells) reported.cpu_seconds = -1;
  }
  return reported;
}

// One side's first call, in a process of its own; the peer's judges the paths.
void first_call(benchmark::State& state, int kind, bool ours) {
  const int32_t side = static_cast<int32_t>(state.range(0));
  const FirstCall call = first_call_in_new_process(ours ? "ours" : "boost", kind, side);
  if (call.cpu_seconds <= 0) {
    state.SkipWithError("the process timing the call did not report");
    return;
  }
  for (auto _ : state) state.SetIterationTime(call.cpu_seconds);
  state.counters["faults"] = call.faults;
  state.counters["path_cells"] = static_cast<double>(call.path.size());
  GridPath& our_path = our_runs[{kind, side}].first_call_path;
  if (ours) {
    our_path = call.path;
  } else {
    judge_paths(ratio_name("first_call", kind, side), field(kind, side), our_path, call.path);
  }
}

#endif

// What the first touch of a page costs this process now: 11 times, 4,096
// fresh pages of 4 KB (huge pages refused) each written once, the process's
// CPU time per page, the kernel's included, sorted:
//   first_touch us_per_page MEDIAN LOWEST HIGHEST faults_per_page F
// It follows the machine's memory state at the moment, not this program.
void first_touch(benchmark::State& state) {
  constexpr size_t kPages = 4096, kPage = 4096;
  std::vector<double> costs;
  double faults = 0;
  for (auto _ : state) {
    for (int round = 0; round < 11; ++round) {
      void* block = mmap(nullptr, kPages * kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (block == MAP_FAILED) {
        state.SkipWithError("no memory");
        return;
      }
      madvise(block, kPages * kPage, MADV_NOHUGEPAGE);
      const long faults_before = minor_faults();
      const double start = cpu_seconds(CLOCK_PROCESS_CPUTIME_ID);
      for (size_t page = 0; page < kPages; ++page) static_cast<volatile char*>(block)[page * kPage] = 1;
      costs.push_back((cpu_seconds(CLOCK_PROCESS_CPUTIME_ID) - start) / kPages);
      faults = static_cast<double>(minor_faults() - faults_before) / kPages;
      munmap(block, kPages * kPage);
    }
  }
  std::sort(costs.begin(), costs.end());
  std::printf("first_touch us_per_page %.2f %.2f %.2f faults_per_page %.2f\n", costs[costs.size() / 2] * 1e6,
              costs.front() * 1e6, costs.back() * 1e6, faults);
  std::fflush(stdout);
}

int register_all() {
  using benchmark::RegisterBenchmark;
  RegisterBenchmark("first_touch", first_touch)->Iterations(1)->Unit(benchmark::kMillisecond);
  for (int kind = 0; kind < kFamilies; ++kind) {
    const std::string grid = grid_families[kind].name;
    for (const int64_t side : {64, 256, 1024}) {
      RegisterBenchmark(("planner_setup/" + grid).c_str(), planner_setup, kind)->Arg(side)->Unit(benchmark::kMillisecond);
    }
    // Ours and Boost's in rounds, one group a size.
    for (const int64_t side : {64, 256, 1024}) {
      const std::string arg = "/" + std::to_string(side);
      std::vector<Registration> group;
      struct Timed {
        const char* name;
        void (*function)(benchmark::State&, int);
      };
      std::vector<Timed> timed = {{"planner_search/", planner_search}, {"find_path/", find_path_command}};
#ifdef VESK_HAVE_BOOST_GRAPH
      timed.push_back({"boost_astar/", boost_search});
      const std::string boost_name = "boost_astar/" + grid + arg;
      compare_with_peer(ratio_name("search", kind, static_cast<int32_t>(side)), "planner_search/" + grid + arg, boost_name);
      compare_with_peer(ratio_name("find_path", kind, static_cast<int32_t>(side)), "find_path/" + grid + arg, boost_name);
#endif
      for (const Timed& t : timed) {
        const std::string name = t.name + grid;
        const auto function = t.function;
        group.push_back([=] { return RegisterBenchmark(name.c_str(), function, kind)->Arg(side)->Unit(benchmark::kMillisecond); });
      }
#ifdef VESK_HAVE_BOOST_GRAPH
      register_in_rounds(group);
#else
      for (const Registration& registration : group) registration();
#endif
    }
#ifdef VESK_HAVE_BOOST_GRAPH
    // The first call in a new process, ours and Boost's in rounds; a single
    // call's time varies more, so more rounds.
    for (const int64_t side : {64, 256, 1024}) {
      std::vector<Registration> group;
      for (const bool ours : {true, false}) {
        const std::string name = std::string(ours ? "first_call_find_path/" : "first_call_boost_astar/") + grid;
        group.push_back([=] {
          return RegisterBenchmark(name.c_str(), first_call, kind, ours)
              ->Arg(side)
              ->Unit(benchmark::kMillisecond)
              ->UseManualTime()
              ->Iterations(1);
        });
      }
      const std::string arg = "/" + std::to_string(side);
      compare_with_peer(ratio_name("first_call", kind, static_cast<int32_t>(side)),
                        "first_call_find_path/" + grid + arg, "first_call_boost_astar/" + grid + arg);
      register_in_rounds(group, 2 * kRepetitions + 1);
    }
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
// A process started to time one call does so here and ends.
const int registered = (run_first_call_if_asked(), register_all());

}  // namespace
