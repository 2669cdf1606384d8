// The runtime's clock and sleeps.
//
// Ticks are milliseconds since the timer started, as a wrapping uint32, the
// way SDL_GetTicks counts them: the runtime asks this clock and never SDL or
// the C library directly, so tests can swap in a fake clock. The fake clock
// never sleeps: a sleep advances it by exactly the time asked for, and each
// reading may advance it by a fixed step (so a loop that polls the clock
// until a deadline ends). Time is kept in nanoseconds.
#pragma once

#include <cstdint>
#include <vector>

// The timer's zero point: ticks count from here (the SDL timer's start).
void platform_clock_start();

// Milliseconds since the timer started.
uint32_t platform_ticks_ms();

// Sleeps (nanosleep); an interrupted sleep is not resumed.
void platform_sleep_ns(uint64_t ns);

// Test hooks. The fake clock starts at `start_ms`; every ticks reading
// advances it by `step_us_per_read` microseconds after it answers.
void platform_use_fake_clock(uint32_t start_ms, uint32_t step_us_per_read);
void platform_use_real_clock();
// Fake clock only: moves it on, and the sleeps asked of it so far.
void platform_advance_fake_clock_us(uint64_t us);
const std::vector<uint64_t>& platform_fake_sleeps_ns();
