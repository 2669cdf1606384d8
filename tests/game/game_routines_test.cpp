// The text, tile sheet and frame routines against a recording stand-in for
// the runtime's drawing, key and music commands (linked in place of the real
// ones with the linker's symbol wrapping, see CMakeLists.txt).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "game/frame_routines.h"
#include "game/game_state.h"
#include "game/text_routines.h"
#include "game/tile_routines.h"
#include "runtime/core/build_stamp.h"
#include "runtime/core/platform_query.h"
#include "runtime/core/string_compare.h"
#include "tests/game/game_fixture.h"

namespace {

std::vector<std::string> calls;
std::set<int32_t> keys_down;
float sheet_width = 0;
std::vector<float> volumes;

void note(const std::string& text) { calls.push_back(text); }
std::string at_xy(int32_t a, int32_t x, int32_t y) {
  return std::to_string(a) + "@" + std::to_string(x) + "," + std::to_string(y);
}

}  // namespace

extern "C" {
void __wrap__Z11draw_spriteiii(int32_t sprite, int32_t x, int32_t y) { note("sprite " + at_xy(sprite, x, y)); }
void __wrap__Z11grab_spriteiiiii(int32_t sprite, int32_t x, int32_t y, int32_t w, int32_t h) {
  note("grab " + at_xy(sprite, x, y) + " " + std::to_string(w) + "x" + std::to_string(h));
}
void __wrap__Z11load_spriteRK6Stringi(const String& name, int32_t sprite) {
  note("load " + std::string(name.c_str()) + " " + std::to_string(sprite));
}
void __wrap__Z9draw_rectiiiii(int32_t x, int32_t y, int32_t w, int32_t h, int32_t colour) {
  note("rect " + at_xy(w * 10000 + h, x, y) + " " + std::to_string(colour));
}
void __wrap__Z9draw_lineiiiii(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t colour) {
  note("line " + at_xy(colour, x1, y1) + "-" + std::to_string(x2) + "," + std::to_string(y2));
}
void __wrap__Z15get_sprite_sizefRfS_(float, float& w, float& h) {
  w = sheet_width;
  h = sheet_width;
}
int32_t __wrap__Z14is_key_pressedi(int32_t code) { return keys_down.count(code) ? 1 : 0; }
void __wrap__Z16set_music_volumef(float volume) { volumes.push_back(volume); }
}

namespace {

class GameRoutinesTest : public testing::Test {
 protected:
  void SetUp() override {
    fresh_game_state();
    calls.clear();
    keys_down.clear();
    volumes.clear();
  }
};

TEST_F(GameRoutinesTest, TextGlyphsAdvanceWithTheirCorrections) {
  draw_text(10, 50, "[Wall]", 1);
  const int base = 2000 + 96 - 31;
  EXPECT_EQ(calls,
            (std::vector<std::string>{"sprite " + at_xy(base + '[', 10, 50), "sprite " + at_xy(base + 'W', 17, 50),
                                      "sprite " + at_xy(base + 'a', 26, 50), "sprite " + at_xy(base + 'l', 33, 50),
                                      "sprite " + at_xy(base + 'l', 37, 50), "sprite " + at_xy(base + ']', 41, 50)}));
  calls.clear();
  draw_text(0, 0, "", 0);
  draw_small_text(0, 0, "");
  EXPECT_TRUE(calls.empty());
}

TEST_F(GameRoutinesTest, SmallTextAndCodesOutsideTheFont) {
  draw_small_text(100, 7, "Mil(a");
  EXPECT_EQ(calls, (std::vector<std::string>{"sprite " + at_xy('M' - 31, 100, 7), "sprite " + at_xy('i' - 31, 106, 7),
                                             "sprite " + at_xy('l' - 31, 108, 7), "sprite " + at_xy('(' - 31, 110, 7),
                                             "sprite " + at_xy('a' - 31, 113, 7)}));
  calls.clear();
  draw_small_text(0, 0, "\x1f\xc8");  // below 32 and above 127: the formula's own sprite numbers
  EXPECT_EQ(calls, (std::vector<std::string>{"sprite " + at_xy(0, 0, 0), "sprite " + at_xy(200 - 31, 5, 0)}));
}

TEST_F(GameRoutinesTest, PuzzleNumberIsOutlined) {
  game.puzzle_number = 7;
  draw_puzzle_number();
  const int f2 = 2000 + 192 + '7' - 31, f3 = f2 + 96;
  EXPECT_EQ(calls, (std::vector<std::string>{"sprite " + at_xy(f2, 294, 219), "sprite " + at_xy(f2, 295, 219),
                                             "sprite " + at_xy(f2, 296, 219), "sprite " + at_xy(f2, 294, 221),
                                             "sprite " + at_xy(f2, 295, 221), "sprite " + at_xy(f2, 296, 221),
                                             "sprite " + at_xy(f3, 295, 220)}));
}

TEST_F(GameRoutinesTest, TileSheetsWrapWhenTheNextTileDoesNotFit) {
  struct Case {
    float width;
    std::vector<std::string> grabs;
  };
  const std::vector<Case> cases = {
      {50,
       {"grab " + at_xy(30, 0, 0) + " 20x10", "grab " + at_xy(31, 20, 0) + " 20x10",
        "grab " + at_xy(32, 0, 10) + " 20x10"}},
      {15,
       {"grab " + at_xy(30, 0, 0) + " 20x10", "grab " + at_xy(31, 0, 10) + " 20x10",
        "grab " + at_xy(32, 0, 20) + " 20x10"}},  // narrower than a tile, or unreadable (0)
      {0,
       {"grab " + at_xy(30, 0, 0) + " 20x10", "grab " + at_xy(31, 0, 10) + " 20x10",
        "grab " + at_xy(32, 0, 20) + " 20x10"}},
  };
  for (const Case& c : cases) {
    calls.clear();
    sheet_width = c.width;
    load_tile_sheet("media/sheet.png", 30, 3, 20, 10);
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[0], "load media/sheet.png 1000");
    EXPECT_EQ(calls[1], "rect " + at_xy(640 * 10000 + 480, 0, 0) + " " + std::to_string(0x8000FF));
    EXPECT_EQ(calls[2], "sprite " + at_xy(1000, 0, 0));
    EXPECT_EQ(std::vector<std::string>(calls.begin() + 3, calls.end()), c.grabs) << c.width;
  }
}

TEST_F(GameRoutinesTest, OutlineRectangle) {
  draw_outline_rect(10, 20, 30, 40, 255, 1, 2);
  const int c = 0x0201FF;
  EXPECT_EQ(calls,
            (std::vector<std::string>{"line " + at_xy(c, 10, 20) + "-40,20", "line " + at_xy(c, 40, 20) + "-40,60",
                                      "line " + at_xy(c, 10, 20) + "-10,60", "line " + at_xy(c, 10, 60) + "-40,60"}));
}

TEST_F(GameRoutinesTest, VolumeKeysStepWithinZeroToOne) {
  struct Step {
    std::set<int32_t> keys;
    float key_delay;
    float volume_after;
    float key_delay_after;
  };
  game.music_volume = 0.8f;
  const std::vector<Step> steps = {
      {{201}, 0, 0.9f, 10}, {{201}, 5, 0.9f, 5},       {{201}, 0, 1.0f, 10},
      {{201}, 0, 1.0f, 10}, {{201, 209}, 0, 1.0f, 10},  // one step per frame, up first
      {{209}, 0, 0.9f, 10}, {{}, 0, 0.9f, 0},
  };
  for (const Step& s : steps) {
    keys_down = s.keys;
    game.key_delay = s.key_delay;
    handle_volume_keys();
    EXPECT_NEAR(game.music_volume, s.volume_after, 1e-5);
    EXPECT_EQ(game.key_delay, s.key_delay_after);
  }
  game.music_volume = 0.05f;
  keys_down = {209};
  game.key_delay = 0;
  handle_volume_keys();
  EXPECT_EQ(game.music_volume, 0);
  EXPECT_EQ(volumes.size(), steps.size() + 1);  // handed over every frame
  EXPECT_EQ(volumes.back(), 0);
}

TEST(BuildStampTest, CompiledAnswersTheStamp) {
  String stamp("old text");
  build_compile_stamp(stamp);
  EXPECT_EQ(stamp, String("Jun  2 2009-05:23:54"));
  EXPECT_EQ(stamp.get_length(), 20u);
  EXPECT_EQ(get_platform_info(String("compiled")), stamp);
}

}  // namespace
