#include "ratio_lines.h"

#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace {

struct Comparison {
  std::string name, ours, peer;
  bool judged = false, agree = true;
  std::string reason, note;
};

std::vector<Comparison>& comparisons() {
  static std::vector<Comparison> all;
  return all;
}

Comparison* find(const std::string& name) {
  for (Comparison& c : comparisons()) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

// What the runs of one benchmark measured, in the order they ran: seconds
// per iteration, or the error that stopped one.
struct Measured {
  std::vector<double> seconds;
  std::string error;
};

// The value a share q of the way through `sorted` (0 the first, 1 the last),
// between two neighbours in proportion.
double quantile(const std::vector<double>& sorted, double q) {
  const double at = q * static_cast<double>(sorted.size() - 1);
  const size_t below = static_cast<size_t>(at);
  if (below + 1 >= sorted.size()) return sorted.back();
  const double part = at - static_cast<double>(below);
  return sorted[below] + part * (sorted[below + 1] - sorted[below]);
}

// The console display, taking note of every benchmark's time as it goes.
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  RecordingReporter() : ConsoleReporter(OO_None) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) record(run);
    ConsoleReporter::ReportRuns(runs);
  }

  std::map<std::string, Measured> measured;

 private:
  void record(const Run& run) {
    if (run.run_type != Run::RT_Iteration) return;
    const std::string name =
        run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
    Measured& m = measured[name];
    if (run.error_occurred) {
      m.error = run.error_message;
    } else if (run.iterations > 0) {
      const bool manual = run.run_name.time_type == "manual_time";
      m.seconds.push_back((manual ? run.real_accumulated_time : run.cpu_accumulated_time) /
                          static_cast<double>(run.iterations));
    }
  }
};

bool ran(const Comparison& c, const std::map<std::string, Measured>& measured) {
  return measured.count(c.ours) != 0 && measured.count(c.peer) != 0;
}

void print_lines(const std::map<std::string, Measured>& measured) {
  for (const Comparison& c : comparisons()) {
    if (!ran(c, measured)) continue;
    const auto ours = measured.find(c.ours), peer = measured.find(c.peer);
    std::string why;
    if (!ours->second.error.empty()) {
      why = "ours failed: " + ours->second.error;
    } else if (!peer->second.error.empty()) {
      why = "the peer failed: " + peer->second.error;
    } else if (!c.judged) {
      why = "the outputs were not compared";
    } else if (!c.agree) {
      why = c.reason;
    }
    const PairedOrReason paired = why.empty() ? paired_ratio(ours->second.seconds, peer->second.seconds)
                                              : PairedOrReason{{}, why};
    if (paired.reason.empty()) {
      std::printf("ratio %s %.2f %.2f %.2f\n", c.name.c_str(), paired.ratio.value, paired.ratio.low, paired.ratio.high);
    } else {
      std::printf("ratio %s none: %s\n", c.name.c_str(), paired.reason.c_str());
    }
  }
  for (const Comparison& c : comparisons()) {
    if (ran(c, measured) && !c.note.empty()) std::printf("%s\n", c.note.c_str());
  }
  std::fflush(stdout);
}

// The groups to run in rounds, and how many rounds each.
struct Group {
  std::vector<Registration> registrations;
  int rounds;
};

std::vector<Group>& groups() {
  static std::vector<Group> all;
  return all;
}

// Every group's first round, then every group's second, and so on.
void register_rounds() {
  for (int round = 0;; ++round) {
    bool any = false;
    for (const Group& group : groups()) {
      if (round >= group.rounds) continue;
      any = true;
      for (const Registration& registration : group.registrations) registration();
    }
    if (!any) return;
  }
}

// Keeps the program, and the peers' processes it starts, on the core it
// runs on now. A core's speed at work bound by memory moves with what the
// machine's other work does beside it (here a loop of stores ran 1.5 to 2.6
// times as long on one core as on another at the same moment, by turns), so
// ours and a peer measured on two cores compare two machines; on one core a
// round's two runs meet the same conditions, which then cancel.
void stay_on_this_core() {
  const int cpu = sched_getcpu();
  if (cpu < 0) return;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  sched_setaffinity(0, sizeof one, &one);
}

}  // namespace

PairedOrReason paired_ratio(const std::vector<double>& ours, const std::vector<double>& peer) {
  if (ours.empty() || peer.empty()) return {{}, "no round ran"};
  if (ours.size() != peer.size()) {
    return {{}, "ours ran " + std::to_string(ours.size()) + " rounds and the peer " + std::to_string(peer.size())};
  }
  std::vector<double> ratios;
  for (size_t round = 0; round < ours.size(); ++round) {
    if (!(ours[round] > 0 && peer[round] > 0)) return {{}, "no time was measured"};
    ratios.push_back(peer[round] / ours[round]);
  }
  std::sort(ratios.begin(), ratios.end());
  return {{quantile(ratios, 0.5), quantile(ratios, 0.25), quantile(ratios, 0.75)}, ""};
}

void compare_with_peer(const std::string& name, const std::string& ours, const std::string& peer) {
  if (find(name) != nullptr) return;
  Comparison c;
  c.name = name;
  c.ours = ours;
  c.peer = peer;
  comparisons().push_back(c);
}

void outputs_agree(const std::string& name, bool agree, const std::string& reason) {
  Comparison* c = find(name);
  if (c == nullptr) return;
  c->judged = true;
  if (agree || !c->agree) return;
  c->agree = false;
  c->reason = reason;
}

void note_outputs(const std::string& name, const std::string& line) {
  if (Comparison* c = find(name)) c->note = line;
}

void register_in_rounds(const std::vector<Registration>& group, int rounds) {
  groups().push_back({group, rounds});
}

int run_with_ratio_lines(int argc, char** argv) {
  stay_on_this_core();
  register_rounds();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  print_lines(reporter.measured);
  benchmark::Shutdown();
  return 0;
}
