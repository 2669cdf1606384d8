// The text, tile sheet and frame routines on the real runtime, headless:
// what a routine draws is compared with the canvas that the sprite, line and
// rectangle commands it is meant to call leave, and the volume keys are
// pressed through the handheld's button word.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/frame_routines.h"
#include "game/game_state.h"
#include "game/text_routines.h"
#include "game/tile_routines.h"
#include "runtime/core/build_stamp.h"
#include "runtime/core/platform_query.h"
#include "runtime/core/string_compare.h"
#include "runtime/media/draw_commands.h"
#include "runtime/media/music_commands.h"
#include "tests/game/game_fixture.h"
#include "tests/game/screen_driver.h"

namespace {

struct SpriteAt {
  int32_t sprite, x, y;
};

std::vector<int32_t> canvas_pixels() {
  std::vector<int32_t> pixels;
  for (int32_t y = 0; y < 240; ++y) {
    for (int32_t x = 0; x < 320; ++x) pixels.push_back(get_screen_pixel(x, y));
  }
  return pixels;
}

void clear_canvas(int32_t colour = 0) { draw_rect(0, 0, 320, 240, colour); }

// The canvas after `draw` and after the sprites, each on a cleared canvas.
void expect_same_as_sprites(const std::function<void()>& draw, const std::vector<SpriteAt>& sprites) {
  clear_canvas();
  const std::vector<int32_t> blank = canvas_pixels();
  draw();
  const std::vector<int32_t> drawn = canvas_pixels();
  clear_canvas();
  for (const SpriteAt& s : sprites) draw_sprite(s.sprite, s.x, s.y);
  EXPECT_TRUE(drawn == canvas_pixels());
  EXPECT_FALSE(drawn == blank);
}

// The button word bits of the music volume keys: 201 is button 8, 209 button 7.
constexpr uint32_t volume_up = 1u << 16;
constexpr uint32_t volume_down = 1u << 17;

class GameRoutinesTest : public testing::Test {
 protected:
  void SetUp() override {
    set_up_game_media();
    fresh_game_state();
    hold_buttons(0);
  }
  void TearDown() override { hold_buttons(0); }
};

TEST_F(GameRoutinesTest, TextGlyphsAdvanceWithTheirCorrections) {
  const int base = 2000 + 96 - 31;
  expect_same_as_sprites([] { draw_text(10, 50, "[Wall]", 1); },
                         {{base + '[', 10, 50}, {base + 'W', 17, 50}, {base + 'a', 26, 50},
                          {base + 'l', 33, 50}, {base + 'l', 37, 50}, {base + ']', 41, 50}});
  clear_canvas();
  const std::vector<int32_t> blank = canvas_pixels();
  draw_text(0, 0, "", 0);
  draw_small_text(0, 0, "");
  EXPECT_TRUE(canvas_pixels() == blank);
}

TEST_F(GameRoutinesTest, SmallTextAndCodesOutsideTheFont) {
  expect_same_as_sprites([] { draw_small_text(100, 7, "Mil(a"); },
                         {{'M' - 31, 100, 7}, {'i' - 31, 106, 7}, {'l' - 31, 108, 7}, {'(' - 31, 110, 7},
                          {'a' - 31, 113, 7}});
  // Below 32 and above 127 the formula's own sprite numbers: 0 (the start-up
  // grab) and 169, which the test fills first.
  clear_canvas();
  draw_rect(0, 0, 3, 5, 0x00FF00);
  grab_sprite(200 - 31, 0, 0, 3, 5);
  expect_same_as_sprites([] { draw_small_text(20, 30, "\x1f\xc8"); }, {{0, 20, 30}, {200 - 31, 25, 30}});
}

TEST_F(GameRoutinesTest, PuzzleNumberIsOutlined) {
  game.puzzle_number = 7;
  const int f2 = 2000 + 192 + '7' - 31, f3 = f2 + 96;
  expect_same_as_sprites(draw_puzzle_number, {{f2, 294, 219},
                                              {f2, 295, 219},
                                              {f2, 296, 219},
                                              {f2, 294, 221},
                                              {f2, 295, 221},
                                              {f2, 296, 221},
                                              {f3, 295, 220}});
}

// A sheet of distinct pixels, w x 30, saved as a PNG in the play folder.
void write_sheet(const std::string& name, int32_t w) {
  clear_canvas();
  for (int32_t y = 0; y < 30; ++y) {
    for (int32_t x = 0; x < w; ++x) set_pixel(x, y, ((x & 31) * 8) | ((y * 4) << 8) | (((x >> 5) * 8) << 16));
  }
  grab_sprite(1001, 0, 0, w, 30);
  ASSERT_EQ(save_sprite(String(name.c_str()), 1001), 1);
}

// Tiles of 20 x 10 are taken left to right while one still fits the sheet's
// width, then from column 0 of the next row; where a tile reaches past the
// sheet it holds the transparent colour.
TEST_F(GameRoutinesTest, TileSheetsWrapWhenTheNextTileDoesNotFit) {
  struct Case {
    const char* what;
    int32_t width;  // 0: no file
    std::vector<std::pair<int32_t, int32_t>> corners;
  };
  const Case cases[] = {
      {"three across, exactly", 60, {{0, 0}, {20, 0}, {40, 0}}},
      {"two across", 50, {{0, 0}, {20, 0}, {0, 10}}},
      {"narrower than a tile", 15, {{0, 0}, {0, 10}, {0, 20}}},
      {"no file", 0, {{0, 0}, {0, 10}, {0, 20}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "sheet" + std::to_string(c.width) + ".png";
    if (c.width > 0) write_sheet(name, c.width);
    load_tile_sheet(String(c.width > 0 ? name.c_str() : "missing.png"), 30, 3, 20, 10);
    for (int32_t k = 0; k < 3; ++k) {
      const auto [px, py] = c.corners[k];
      clear_canvas(0x0000FF);
      draw_sprite(30 + k, 0, 0);
      std::vector<int32_t> tile;
      for (int32_t y = 0; y < 10; ++y) {
        for (int32_t x = 0; x < 20; ++x) tile.push_back(get_screen_pixel(x, y));
      }
      clear_canvas(0x0000FF);
      if (c.width > 0) draw_sprite(1001, -px, -py);
      draw_rect(c.width - px, 0, 320, 240, 0x0000FF);
      std::vector<int32_t> expected;
      for (int32_t y = 0; y < 10; ++y) {
        for (int32_t x = 0; x < 20; ++x) expected.push_back(get_screen_pixel(x, y));
      }
      EXPECT_TRUE(tile == expected) << "tile " << k;
    }
  }
}

TEST_F(GameRoutinesTest, OutlineRectangle) {
  clear_canvas();
  draw_outline_rect(10, 20, 30, 40, 255, 1, 2);
  const std::vector<int32_t> drawn = canvas_pixels();
  clear_canvas();
  const int32_t c = 0x0201FF;
  draw_line(10, 20, 40, 20, c);
  draw_line(40, 20, 40, 60, c);
  draw_line(10, 20, 10, 60, c);
  draw_line(10, 60, 40, 60, c);
  EXPECT_TRUE(drawn == canvas_pixels());
}

TEST_F(GameRoutinesTest, VolumeKeysStepWithinZeroToOne) {
  struct Step {
    uint32_t buttons;
    float key_delay;
    float volume_after;
    float key_delay_after;
  };
  game.music_volume = 0.8f;
  const std::vector<Step> steps = {
      {volume_up, 0, 0.9f, 10},   {volume_up, 5, 0.9f, 5},   {volume_up, 0, 1.0f, 10},
      {volume_up, 0, 1.0f, 10},   {volume_up | volume_down, 0, 1.0f, 10},  // one step per frame, up first
      {volume_down, 0, 0.9f, 10}, {0, 0, 0.9f, 0},
  };
  for (const Step& s : steps) {
    hold_buttons(s.buttons);
    game.key_delay = s.key_delay;
    remembered_music_volume = -1;
    handle_volume_keys();
    EXPECT_NEAR(game.music_volume, s.volume_after, 1e-5);
    EXPECT_EQ(game.key_delay, s.key_delay_after);
    EXPECT_EQ(remembered_music_volume, game.music_volume) << "handed over every frame";
  }
  game.music_volume = 0.05f;
  hold_buttons(volume_down);
  game.key_delay = 0;
  handle_volume_keys();
  EXPECT_EQ(game.music_volume, 0);
  EXPECT_EQ(remembered_music_volume, 0);
}

TEST(BuildStampTest, CompiledAnswersTheStamp) {
  String stamp("old text");
  build_compile_stamp(stamp);
  EXPECT_EQ(stamp, String("Jun  2 2009-05:23:54"));
  EXPECT_EQ(stamp.get_length(), 20u);
  EXPECT_EQ(get_platform_info(String("compiled")), stamp);
}

}  // namespace
