// The runtime's time: milliseconds since the SDL timer started, held as
// doubles, and the frame times of the frame step. Every reading goes through
// the handheld layer's clock (runtime/platform/platform_clock.h).
#pragma once

#include <cstdint>

// Start-up sets the base twice (before the first frame and at its end);
// get_elapsed_ms counts from it.
extern double timer_base_ms;
// Times of the starts of the latest two frame steps.
extern double last_frame_ms;
extern double previous_frame_ms;

// The timer's milliseconds as an unsigned 32-bit count.
double get_ticks_ms();
// get_ticks_ms - timer_base_ms.
float get_elapsed_ms();
// Time between the starts of the latest two frame steps; 1.0 when that is not above 0.
float get_frame_delta_ms();
// Sleeps ms milliseconds; an interrupted sleep is not resumed.
void sleep_ms(uint32_t ms);
// Spins, without sleeping, until ms milliseconds have passed.
void busy_wait_ms(float ms);
