/*
 * Checks drawing into offscreen screens, which borrow the top left corner of the one canvas.
 * create_screen ties a screen number to a sprite, and use_screen puts that sprite's content in the
 * corner and narrows the clip to its size. Leaving with use_screen(-1) captures the corner into
 * the sprite and puts the canvas's earlier pixels back. Backend and canvas are global and shared
 * by the tests, so each test has to end with no screen active.
 */
#include <gtest/gtest.h>

#include <vector>

#include "runtime/media/canvas.h"
#include "runtime/media/graphics_backend.h"
#include "runtime/platform/platform_clock.h"

namespace {

class Screens : public ::testing::Test {
 protected:
  // Video is set up once for the suite, so sprites and screens made by one test are still there in
  // the next; SetUp renews only the canvas pixels.
  static void SetUpTestSuite() {
    graphics_backend = new OpenGLRainbows;
    graphics_backend->init_video(nullptr, 320, 240, 0, 60, 0);
  }
  static void TearDownTestSuite() {
    delete graphics_backend;
    graphics_backend = nullptr;
    SDL_Quit();
  }
  void SetUp() override {
    // A corner with a pattern, one pixel of it in the transparent colour.
    for (int32_t y = 0; y < 240; ++y)
      for (int32_t x = 0; x < 320; ++x) canvas.color_buffer[y * 320 + x] = static_cast<uint16_t>(x * 7 + y * 131);
    // The pattern reaches at most 319 * 7 + 239 * 131 = 33542, below 0xF810 (63504), so this is
    // the only key pixel on the canvas.
    canvas.color_buffer[3 * 320 + 4] = 0xF810;
  }
  // 120 x 60 is larger than the screens used here, so the comparison also catches damage just
  // outside them.
  static std::vector<uint16_t> corner() {
    std::vector<uint16_t> pixels;
    for (int32_t y = 0; y < 60; ++y)
      for (int32_t x = 0; x < 120; ++x) pixels.push_back(canvas.color_buffer[y * 320 + x]);
    return pixels;
  }
  static const SpriteInfo& info(int32_t sprite) { return graphics_backend->sprite_infos[sprite]; }
};

TEST_F(Screens, CreatedScreensArePowerOfTwoImagesOfKeyPixels) {
  create_screen(0, 40, 100, 50);
  const Image16& image = graphics_backend->sprites[40];
  EXPECT_EQ(std::tuple(image.width, image.height, image.has_key), std::tuple(128, 64, 1));
  EXPECT_EQ(image.pixels[0], image.key_color);
  EXPECT_EQ(std::tuple(info(40).texture_width, info(40).texture_height, info(40).width, info(40).height),
            std::tuple(128, 64, 100, 50));
  // A side of 1 becomes 2, although 1 is itself a power of two.
  create_screen(1, 41, 1, 1);
  EXPECT_EQ(std::tuple(graphics_backend->sprites[41].width, graphics_backend->sprites[41].height), std::tuple(2, 2));
}

TEST_F(Screens, RoundTripGivesTheCornerBackAndKeepsTheDrawing) {
  create_screen(0, 40, 100, 50);
  const std::vector<uint16_t> before = corner();
  use_screen(0);
  EXPECT_EQ(std::tuple(canvas.clip_width, canvas.clip_height), std::tuple(100, 50));
  graphics_backend->fill_rect(10, 10, 5, 5, 0x0000FF);
  // Columns 90 to 139 are asked for and 90 to 99 drawn; a spill past 99 would show up in corner().
  graphics_backend->fill_rect(90, 0, 50, 5, 0x00FF00);  // cut at the screen's edge
  use_screen(-1);
  EXPECT_EQ(corner(), before);
  EXPECT_EQ(canvas.clip_width, 320);
  // The capture replaces the 128 x 64 image with one of exactly 100 x 50, so rows are now 100
  // pixels apart.
  const Image16& image = graphics_backend->sprites[40];
  EXPECT_EQ(std::tuple(image.width, image.height, info(40).texture_width, info(40).texture_height),
            std::tuple(100, 50, 100, 50));
  // The low byte of a drawing colour is red, which lands in the top five bits of the stored pixel.
  EXPECT_EQ(image.pixels[12 * 100 + 12], 0xF800);
  EXPECT_EQ(image.pixels[2 * 100 + 95], 0x07E0);
  EXPECT_EQ(image.pixels[30 * 100 + 50], image.key_color);  // undrawn: transparent
  EXPECT_EQ(image.row_flags[30], 1);

  // Used again, the screen shows its earlier content.
  use_screen(0);
  EXPECT_EQ(canvas.get_pixel(12, 12), 0xF800);
  // Undrawn pixels stand on the canvas as 0xF810 while the screen is active, which lets the next
  // capture find them again.
  EXPECT_EQ(canvas.get_pixel(50, 30), 0xF810);
  use_screen(-1);
  EXPECT_EQ(corner(), before);
}

// No key pixels in the corner nor, once drawn over, in the screen.
TEST_F(Screens, RoundTripOfAWhollyDrawnScreenOverAKeylessCorner) {
  canvas.color_buffer[3 * 320 + 4] = 0x1234;
  create_screen(3, 43, 100, 50);
  const std::vector<uint16_t> before = corner();
  use_screen(3);
  graphics_backend->fill_rect(0, 0, 100, 50, 0x0000FF);
  graphics_backend->fill_rect(10, 10, 5, 5, 0x00FF00);
  use_screen(-1);
  EXPECT_EQ(corner(), before);

  use_screen(3);
  EXPECT_EQ(std::tuple(canvas.get_pixel(0, 0), canvas.get_pixel(12, 12), canvas.get_pixel(99, 49)),
            std::tuple(0xF800, 0x07E0, 0xF800));
  graphics_backend->fill_rect(50, 20, 5, 5, 0xFFFFFF);
  use_screen(-1);
  EXPECT_EQ(corner(), before);
  // The first fill covered all 100 x 50 pixels, so no key pixel is left and the white square has
  // to be ordinary colour.
  const Image16& image = graphics_backend->sprites[43];
  EXPECT_EQ(std::tuple(image.pixels[22 * 100 + 52], image.pixels[12 * 100 + 12], image.has_key),
            std::tuple(0xFFFF, 0x07E0, 0));
}

TEST_F(Screens, UnknownScreensChangeNothing) {
  const std::vector<uint16_t> before = corner();
  // Sprite 0 is emptied first so that any drawing wrongly sent to it would be noticed.
  graphics_backend->sprites[0].free_pixels();
  create_screen(32, 5, 10, 10);
  create_screen(-1, 5, 10, 10);
  EXPECT_EQ(info(5).texture_width, -1);
  use_screen(32);
  use_screen(7);  // never created: it must not draw into sprite 0
  EXPECT_EQ(graphics_backend->current_target, -1);
  // With no screen active the fill goes to the canvas itself, and use_screen(-1) must then restore
  // nothing over it.
  graphics_backend->fill_rect(0, 0, 10, 10, 0xFFFFFF);
  use_screen(-1);
  EXPECT_TRUE(graphics_backend->sprites[0].empty());
  EXPECT_EQ(canvas.get_pixel(0, 0), 0xFFFF);
  (void)before;
}

TEST_F(Screens, AScreenStillActiveIsCapturedBeforeThePresent) {
  create_screen(2, 42, 64, 32);
  const std::vector<uint16_t> before = corner();
  use_screen(2);
  graphics_backend->fill_rect(0, 0, 64, 32, 0xFFFFFF);
  platform_use_fake_clock(1000, 100);
  // Time 0 lies before the fake clock's 1000 ms, so the frame is already due.
  graphics_backend->next_frame_ms = 0.0;
  graphics_backend->show_frame();
  platform_use_real_clock();
  EXPECT_EQ(graphics_backend->current_target, -1);
  EXPECT_EQ(graphics_backend->sprites[42].pixels[0], 0xFFFF);
  const SDL_Surface* surface = SDL_GetVideoSurface();
  const uint16_t* shown = static_cast<const uint16_t*>(surface->pixels);
  // The window shows the old corner, not the white fill, so show_frame must capture and restore
  // before it copies the canvas out.
  EXPECT_EQ(shown[0], before[0]);
  // pitch counts bytes, hence the division by 2 for 16-bit pixels; (63, 31) is the screen's last
  // pixel, and rows of before are 120 apart.
  EXPECT_EQ(shown[31 * surface->pitch / 2 + 63], before[31 * 120 + 63]);
}

}  // namespace
