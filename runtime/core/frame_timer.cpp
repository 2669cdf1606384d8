/*
 * Turns the platform's tick count into elapsed and frame times, measured from globals set
 * elsewhere, and waits by sleeping or spinning.
 */
#include "runtime/core/frame_timer.h"

#include "runtime/platform/platform_clock.h"

double timer_base_ms = 0.0;
double last_frame_ms = 0.0;
double previous_frame_ms = 0.0;

double get_ticks_ms() { return static_cast<double>(platform_ticks_ms()); }

float get_elapsed_ms() { return static_cast<float>(get_ticks_ms() - timer_base_ms); }

float get_frame_delta_ms() {
  const float delta = static_cast<float>(last_frame_ms - previous_frame_ms);
  return delta > 0.0f ? delta : 1.0f;
}

// Widened before multiplying: 5000 ms is 5,000,000,000 ns, past 32 bits.
void sleep_ms(uint32_t ms) { platform_sleep_ns(static_cast<uint64_t>(ms) * 1000000u); }

void busy_wait_ms(float ms) {
  const float target = get_elapsed_ms() + ms;
  while (get_elapsed_ms() < target) {
  }
}
