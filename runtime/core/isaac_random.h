// The runtime's random numbers: one process-wide ISAAC generator with its own
// seeding.
//
// Every draw runs a whole ISAAC batch of 256 steps and answers the batch's
// first result. Seeding adds the seed to the first mixing word of each of the
// 32 groups, scrambles, then mixes in the results of the previous batch
// (`randrsl`, which seeding does not clear) and the state. The first seeding
// of a process therefore starts from zeros and always gives the same sequence
// for the same seed; seeding again with that seed gives another sequence.
// Start-up seeds the generator with its elapsed milliseconds. All words are
// uint32 and wrap; the generator is an unlocked global of the main thread.
#pragma once

#include <cstdint>

struct IsaacContext {
  uint32_t randcnt;
  uint32_t randrsl[256];
  uint32_t mem[256];
  uint32_t randa;
  uint32_t randb;
  uint32_t randc;
};

extern IsaacContext isaac_context;

void isaac_seed(uint32_t seed);
uint32_t isaac_next();

void seed_random(uint32_t seed);

// A whole number from 0 to n inclusive; 0 without drawing when n <= 0.
int32_t random_int(int32_t n);
