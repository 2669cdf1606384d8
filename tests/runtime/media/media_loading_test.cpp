// Sprites, fonts and backgrounds loaded by name, and pictures saved back.
#include "runtime/media/media_loading.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <utility>

#include "backend_fixture.h"
#include "bmp_fixture.h"
#include "runtime/media/rgba_buffer.h"
#include "tests/runtime/files/temp_folder.h"

namespace {

// Four pixels, 0x00RRGGBB: magenta, the default key 0x8000FF, green, blue.
constexpr uint32_t strip_colours[4] = {0xFF00FF, 0xFF0080, 0x00FF00, 0x0000FF};

class MediaLoading : public BackendTestOn<TempFolderTest> {
 protected:
  static void write_strip(const std::string& name) {
    write_bmp_file(name, 4, 1, [](int32_t x, int32_t) { return strip_colours[x]; });
  }
  // Which of the strip's four pixels a sprite drawn at (0, 0) left alone.
  static std::string keyed_pixels(int32_t sprite) {
    canvas.clear();
    draw_sprite(sprite, 0, 0);
    std::string keyed;
    for (int x = 0; x < 4; ++x) keyed += get_screen_pixel(x, 0) == 0 ? 'k' : '.';
    return keyed;
  }
};

TEST_F(MediaLoading, SpritesAreKeyedWithTheTransparentColour) {
  write_strip("Strip.BMP");
  load_sprite("strip.bmp", 20);
  EXPECT_EQ(keyed_pixels(20), ".k..");  // the default 0x8000FF
  set_transparent_colour(0xFF00FF);
  load_sprite("strip.bmp", 20);
  load_sprite_from_string("strip.bmp", 21);
  EXPECT_EQ(keyed_pixels(20), "k...");
  EXPECT_EQ(keyed_pixels(21), ".k..");  // always 0x8000FF
  const SpriteInfo& info = backend().sprite_infos[20];
  EXPECT_EQ(std::tuple(info.width, info.height, info.texture_width, info.texture_height), std::tuple(4, 1, 4, 1));
}

// A failed load leaves the slot empty and says which file and why, once,
// whichever loader it is: a sprite, a background or a font.
TEST_F(MediaLoading, FailedLoadsLeaveTheSlotEmpty) {
  write_strip("strip.bmp");
  std::ofstream("junk.png") << "neither BMP nor PNG";
  BmpFixture large;
  large.width = 4096;
  large.height = 1025;
  large.bits = 1;
  large.palette = {0, 0xFFFFFF};
  large.pixel = [](int32_t, int32_t) -> uint32_t { return 0; };
  std::ofstream("large.bmp", std::ios::binary) << large.bytes();
  BmpFixture whole;
  whole.width = 4;
  whole.height = 4;
  whole.pixel = [](int32_t, int32_t) -> uint32_t { return 0x123456; };
  const std::string bytes = whole.bytes();
  std::ofstream("cut.bmp", std::ios::binary) << bytes.substr(0, bytes.size() - 7);
  const std::pair<const char*, const char*> cases[] = {
      {"missing.png", "can't load \"missing.png\": no such file\n"},
      {"junk.png", "can't load \"junk.png\": Not a PNG file\n"},
      {"cut.bmp", "can't load \"cut.bmp\": the file ends before its pixel rows do\n"},
      {"large.bmp", "can't load \"large.bmp\": its 4096 x 1025 pixels pass the limit of 4194304\n"},
      {"", ""}};
  for (const auto& [name, line] : cases) {
    load_sprite("strip.bmp", 22);
    testing::internal::CaptureStdout();
    load_sprite(name, 22);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), line);
    int32_t w = 9, h = 9;
    get_sprite_size_int(22, w, h);
    EXPECT_EQ(w + h, 0) << name;
    EXPECT_EQ(backend().sprite_infos[22].texture_width, -1);

    load_background("strip.bmp");
    testing::internal::CaptureStdout();
    load_background(name);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), line);
    EXPECT_TRUE(backend().screen_images[0].empty()) << name;

    testing::internal::CaptureStdout();
    load_font(name, 3);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), line);
  }
  load_sprite("strip.bmp", 70000);
  load_sprite("strip.bmp", -1);
  load_animation("strip.bmp", -5, 2, 1);
}

TEST_F(MediaLoading, AnimationsGetTheirFrameSize) {
  write_strip("strip.bmp");
  load_animation("strip.bmp", 23, 2, 1);
  EXPECT_EQ(backend().sprite_infos[23].frame_width, 2);
  EXPECT_EQ(backend().sprite_infos[23].frame_height, 1);
  load_animation("missing.bmp", 24, 2, 1);
  EXPECT_EQ(backend().sprite_infos[24].frame_width, 0);
}

TEST_F(MediaLoading, FontsFallBackToTheBuiltInFont) {
  // 256 x 64: 16 x 8 cells of 16 x 8 pixels.
  write_bmp_file("wide.bmp", 256, 64, [](int32_t x, int32_t y) { return (x + y) % 3 ? 0xFFFFFFu : 0u; });
  const struct {
    const char* name;
    int32_t slot, current, w, h;
  } cases[] = {{"wide.bmp", 2, 2, 16, 8}, {"missing.png", 2, 2, 8, 8}, {"missing.png", 5, 5, 8, 8},
               {"wide.bmp", 40, 31, 16, 8}, {"", -7, 0, 8, 8}};
  for (const auto& c : cases) {
    load_font(c.name, c.slot);
    EXPECT_EQ(current_font, c.current) << c.name << " " << c.slot;
    int32_t w = 0, h = 0;
    get_font_size_int(w, h);
    EXPECT_EQ(std::pair(w, h), std::pair(c.w, c.h)) << c.name << " " << c.slot;
  }
}

TEST_F(MediaLoading, BackgroundsShowAtOnce) {
  write_bmp_file("back.bmp", 320, 240, [](int32_t, int32_t) { return 0x0000FFu; });
  load_background("back.bmp");
  EXPECT_EQ(get_screen_pixel(319, 239), 0xF80000);
  EXPECT_FALSE(backend().screen_images[0].empty());
  draw_rect(0, 0, 10, 10, 0xFFFFFF);
  load_background("missing.bmp");
  EXPECT_TRUE(backend().screen_images[0].empty());
  EXPECT_EQ(get_screen_pixel(319, 239), 0);
  EXPECT_EQ(get_screen_pixel(0, 0), 0);
}

TEST_F(MediaLoading, SavedPicturesLoadBack) {
  write_strip("strip.bmp");
  load_sprite("strip.bmp", 25);
  for (const char* name : {"copy.bmp", "copy.PNG"}) {
    ASSERT_EQ(save_sprite(name, 25), 1) << name;
    load_sprite(name, 26);
    EXPECT_EQ(keyed_pixels(26), ".k..") << name;
    canvas.clear();
    draw_sprite(25, 0, 0);
    const int32_t blue = get_screen_pixel(3, 0);
    canvas.clear();
    draw_sprite(26, 0, 0);
    EXPECT_EQ(get_screen_pixel(3, 0), blue) << name;
  }
  EXPECT_EQ(save_sprite("empty.bmp", 27), 0);
  EXPECT_EQ(save_sprite("far.bmp", 70000), 0);

  // The whole canvas, upright: a white pixel at the top left, the rest black.
  canvas.clear();
  set_pixel(0, 0, 0xFFFFFF);
  ASSERT_EQ(save_screen("shot.png"), 1);
  RgbaBuffer shot;
  ASSERT_EQ(shot.load_png("shot.png", kNoKeyColour), 1);
  EXPECT_EQ(std::pair(shot.width, shot.height), std::pair(320, 240));
  EXPECT_EQ(shot.pixel(0, 0)[0], 248);
  EXPECT_EQ(shot.pixel(0, 239)[0], 0);
  EXPECT_EQ(shot.pixel(0, 239)[3], 255);
  EXPECT_EQ(save_screen("mem://00000000.00000010"), 0);
}

// After the screen size shrinks below the canvas, a saved screen is the
// screen's corner of the canvas in either format, every row from its own
// canvas row (not the canvas's rows read at the screen's width, which would
// shear the picture, nor the canvas's bottom rows).
TEST_F(MediaLoading, SavedScreenAfterASmallerScreenSizeIsItsCorner) {
  canvas.clear();
  const int32_t probes[][2] = {{0, 0}, {199, 0}, {0, 99}, {199, 99}, {57, 31}, {123, 80}};
  auto colour = [](int32_t x, int32_t y) { return ((x * 37 + y * 11) & 0xF8) | ((y * 13 & 0xFC) << 8) | 0x400000; };
  for (const auto& p : probes) set_pixel(p[0], p[1], colour(p[0], p[1]));
  set_pixel(200, 0, 0xFFFFFF);  // beside the screen: left out
  backend().set_screen_size(200, 100);
  for (const char* name : {"corner.bmp", "corner.png"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(save_screen(name), 1);
    RgbaBuffer shot;
    ASSERT_EQ(shot.load_bmp(name, kNoKeyColour) || shot.load_png(name, kNoKeyColour), true);
    ASSERT_EQ(std::pair(shot.width, shot.height), std::pair(200, 100));
    for (const auto& p : probes) {
      const uint8_t* q = shot.pixel(p[0], p[1]);
      EXPECT_EQ(q[0] | q[1] << 8 | q[2] << 16, get_screen_pixel(p[0], p[1])) << p[0] << "," << p[1];
    }
    EXPECT_EQ(shot.pixel(1, 0)[1], 0);  // black where nothing was drawn
  }
  backend().set_screen_size(320, 240);
}

}  // namespace
