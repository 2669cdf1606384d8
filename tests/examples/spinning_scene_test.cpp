// The example program headless: its own entry runs on SDL's dummy drivers
// until a frame well into the spin, which is checked against
// tests/examples/golden/spinning_scene.png. The test program lies beside the
// example, so start-up makes the example's folder, with its media, the
// current one.
#include "examples/spinning_scene.h"

#include <gtest/gtest.h>

#include <string>

#include "app/frame_step.h"
#include "runtime/platform/platform_clock.h"
#include "runtime/platform/platform_process.h"
#include "tests/runtime/media/golden_pictures.h"

namespace {

constexpr int CHECKED_STEP = 20;  // start-up's own step is the first
int steps = 0;
std::string verdict = "not reached";

struct LeaveScene {};

void before_step() {
  if (++steps < CHECKED_STEP) return;
  verdict = check_canvas(std::string(VESK_PICTURE_DIR) + "/spinning_scene.png",
                         std::string(VESK_GOLDEN_DIR) + "/spinning_scene.png");
  throw LeaveScene{};
}

TEST(SpinningScene, DrawsTheSceneOfTheGolden) {
  platform_set_dry_run(true);
  platform_use_fake_clock(1000, 10);
  frame_step_hooks = {before_step, nullptr};
  try {
    spinning_scene("spinning_scene ");
  } catch (const LeaveScene&) {
  }
  frame_step_hooks = {nullptr, nullptr};
  EXPECT_EQ(verdict, "");
}

}  // namespace
