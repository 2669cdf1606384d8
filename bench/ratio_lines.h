// The lines a benchmark against a peer ends its run with, one per comparison:
//
//   ratio NAME VALUE LOW HIGH
//
// NAME is one word. Ours and the peer run in rounds (see register_in_rounds),
// each round one run of ours and then one of the peer, and each run gives its
// CPU time per iteration; a round's ratio is the peer's time over ours (above
// 1, ours is faster). VALUE is the median of the rounds' ratios, LOW and HIGH
// their lower and upper quartiles: a change in the machine's load between
// rounds falls on both times of a round and cancels, and LOW .. HIGH shows how
// much the rounds still differ. A benchmark whose work runs in another process
// reports that process's CPU time as its manual time, and that is its time
// here. The program, and every process it starts, stays on the core it
// starts on, so the two runs of a round meet one core's conditions. A line gives values only when the program found that both sides
// produced the same output; otherwise it says why not:
//
//   ratio NAME none: REASON
//
// A program using these lines links `bench_peers_main`, whose main runs the
// benchmarks and then prints them (run_with_ratio_lines). A comparison whose
// benchmarks did not run (a filter left them out) prints nothing.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

// Each side of a comparison runs this many times, unless its group asks
// for more (a short benchmark is cheap to run more often, and the median of
// more runs moves less with the machine's load).
constexpr int kRepetitions = 5;

// Comparison NAME between two benchmarks, named as the run names them (the
// function name and its arguments).
void compare_with_peer(const std::string& name, const std::string& ours, const std::string& peer);

// The verdict on the outputs of comparison NAME: a disagreement holds
// against any later agreement, and its reason is the one its line gives.
void outputs_agree(const std::string& name, bool agree, const std::string& reason);

// A line saying how close comparison NAME's outputs came; after the ratio
// lines, the comparisons that ran print their last note, in their order.
void note_outputs(const std::string& name, const std::string& line);

// Registers one group of benchmarks (ours and the peers compared with it;
// each function registers one) `rounds` times over, in rounds of one run of
// each, in order: a change in the machine's load during the run falls on
// every side alike, and a peer runs right after ours, whose output it
// compares with its own. The groups' rounds take turns, registered when the
// program runs (run_with_ratio_lines): the first round of every group, then
// the second, and so on, so a comparison's rounds are spread over the whole
// run and meet the machine at as many moments, not at one.
using Registration = std::function<benchmark::internal::Benchmark*()>;
void register_in_rounds(const std::vector<Registration>& group, int rounds = kRepetitions);

// The rounds' ratios of one comparison: median and quartiles.
struct PairedRatio {
  double value, low, high;
};
// Pairs the i-th time of the peer with the i-th of ours, each pair a round:
// the median and quartiles (interpolated between neighbours in sorted order)
// of peer / ours. An empty answer carries the reason: no rounds, sides that
// ran a different number of rounds, or a time that is not above 0.
struct PairedOrReason {
  PairedRatio ratio;
  std::string reason;  // empty when `ratio` holds
};
PairedOrReason paired_ratio(const std::vector<double>& ours, const std::vector<double>& peer);

// Runs the benchmarks the command line selects, showing them on the console,
// then prints the ratio lines; the answer is main's.
int run_with_ratio_lines(int argc, char** argv);
