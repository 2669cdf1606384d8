// The fade to a background, run on the fake clock: 1.5 seconds of frames.
#include "app/background_fade.h"

#include <gtest/gtest.h>

#include "runtime/platform/platform_clock.h"
#include "runtime/platform/platform_input.h"
#include "tests/runtime/files/temp_folder.h"
#include "tests/runtime/media/backend_fixture.h"
#include "tests/runtime/media/bmp_fixture.h"

namespace {

class BackgroundFade : public BackendTestOn<TempFolderTest> {
 protected:
  void SetUp() override {
    BackendTestOn::SetUp();
    platform_use_fake_clock(1000, 100);
    graphics_backend->next_frame_ms = 1000.0;
    write_bmp_file("back.bmp", 320, 240, [](int32_t, int32_t) { return 0x0000FFu; });
    draw_rect(0, 0, 320, 240, 0x0000FF);  // red: the screen the fade starts from
  }
  void TearDown() override {
    platform_use_real_clock();
    BackendTestOn::TearDown();
  }
};

TEST_F(BackgroundFade, FadesForOneAndAHalfSecondsThenKeepsThePicture) {
  const uint32_t first_frame = platform_frame_count();
  fade_to_background("back.bmp");
  // 1500 ms at 60 frames per second, and the frame that shows the result.
  const uint32_t frames = platform_frame_count() - first_frame;
  EXPECT_GE(frames, 89u);
  EXPECT_LE(frames, 92u);
  EXPECT_EQ(get_screen_pixel(0, 0), 0xF80000);
  EXPECT_EQ(get_screen_pixel(319, 239), 0xF80000);
  EXPECT_FALSE(graphics_backend->screen_images[0].empty());
  EXPECT_TRUE(graphics_backend->screen_images[1].empty());
  EXPECT_TRUE(graphics_backend->screen_images[2].empty());
  EXPECT_EQ(canvas.alpha, 0);
  EXPECT_EQ(graphics_backend->alpha_factor, 1.0f);
}

TEST_F(BackgroundFade, ANameThatDoesNotResolveDoesNothing) {
  const uint32_t first_frame = platform_frame_count();
  fade_to_background("missing.bmp");
  EXPECT_EQ(platform_frame_count(), first_frame);
  EXPECT_EQ(get_screen_pixel(5, 5), 0x0000F8);
}

}  // namespace
