// The pixel stage of every configuration: depth test, texel address and
// colour key, and the colour formulas with their carries.
#include "render/pipeline/pixel_stage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <tuple>
#include <vector>

namespace {

using Stage = void (*)(ptrdiff_t, int32_t, const int32_t*);
#define VESK_STAGE_ENTRY(name, key) &shade_pixel_##name,
const Stage STAGES[] = {VESK_SHADER_CONFIGS(VESK_STAGE_ENTRY)};
#undef VESK_STAGE_ENTRY

// The same stages with the depth test and colour key taken by selects, as
// short rows of the triangle fill run them.
template <unsigned K>
void select_stage(ptrdiff_t i, int32_t z, const int32_t* varyings) {
  PixelTarget target;
  if (target.bind(ShaderConfig{K})) shade_pixel<K, PixelTests::SELECT>(target, i, z, varyings);
}
#define VESK_SELECT_ENTRY(name, key) &select_stage<key>,
const Stage SELECT_STAGES[] = {VESK_SHADER_CONFIGS(VESK_SELECT_ENTRY)};
#undef VESK_SELECT_ENTRY

constexpr uint16_t rgb(uint32_t r, uint32_t g, uint32_t b) { return static_cast<uint16_t>((r << 11) | (g << 5) | b); }

constexpr int32_t ONE = 0x10000;
constexpr uint16_t BEFORE = 0x1111;  // the colour before the stage runs
constexpr uint16_t WHITE = 0xFFFF;
constexpr uint16_t KEY = 0xF810;
constexpr int UNCHANGED = -1;

struct Case {
  unsigned key;
  std::vector<int32_t> varyings;
  int32_t z;
  int16_t stored_depth;
  uint16_t texel;
  bool key_on;
  int expected_color;  // or UNCHANGED
  int16_t expected_depth;
};

const Case CASES[] = {
    // plain and z: white; depth passes when equal, the low 16 bits are stored.
    {0, {}, 9 << 16, 5, 0, false, WHITE, 5},
    {1, {}, 5 << 16, 5, 0, false, WHITE, 5},
    {1, {}, 6 << 16, 5, 0, false, UNCHANGED, 5},
    {1, {}, -3 << 16, -2, 0, false, WHITE, -3},
    {1, {}, (4 << 16) + 0xFFFF, 5, 0, false, WHITE, 4},
    // l: grey from the light level, clamped to 0..255.
    {2, {255 << 16}, 0, 0, 0, false, rgb(31, 63, 31), 0},
    {2, {128 << 16}, 0, 0, 0, false, rgb(15, 31, 15), 0},
    {2, {31 << 16}, 0, 0, 0, false, rgb(3, 7, 3), 0},
    {2, {0xFFFF}, 0, 0, 0, false, 0, 0},
    {2, {-ONE}, 0, 0, 0, false, 0, 0},
    {2, {300 << 16}, 0, 0, 0, false, rgb(31, 63, 31), 0},
    {3, {128 << 16}, 7 << 16, 8, 0, false, rgb(15, 31, 15), 7},
    // c: fields carry into the one above; below 0 counts as 0.
    {4, {ONE, ONE, ONE}, 0, 0, 0, false, rgb(31, 63, 31), 0},
    {4, {ONE / 2, ONE / 2, ONE / 2}, 0, 0, 0, false, rgb(15, 31, 15), 0},
    {4, {ONE, 0, 0}, 0, 0, 0, false, rgb(31, 0, 0), 0},
    {4, {0, ONE + ONE / 2, 0}, 0, 0, 0, false, rgb(1, 31, 0), 0},
    {4, {ONE + ONE / 2, 0, 0}, 0, 0, 0, false, rgb(15, 0, 0), 0},
    {4, {-1, 0, 0}, 0, 0, 0, false, 0, 0},
    {4, {ONE, -ONE / 2, ONE}, 0, 0, 0, false, rgb(31, 0, 31), 0},
    {5, {ONE, ONE, -1}, 2 << 16, 3, 0, false, rgb(31, 63, 0), 2},
    // cl: colour times light.
    {6, {ONE, ONE, ONE, 255 << 16}, 0, 0, 0, false, rgb(31, 63, 31), 0},
    {6, {ONE, ONE, ONE, 31 << 16}, 0, 0, 0, false, rgb(3, 7, 3), 0},
    {7, {-ONE, ONE, ONE, 255 << 16}, 0, 0, 0, false, rgb(0, 63, 31), 0},
    // t: the texel; a keyed texel leaves the colour, and under Z writes depth.
    {8, {0, 0}, 0, 0, 0xABCD, false, 0xABCD, 0},
    {8, {0, 0}, 0, 0, KEY, true, UNCHANGED, 0},
    {8, {0, 0}, 0, 0, KEY, false, KEY, 0},
    {9, {0, 0}, 3 << 16, 4, KEY, true, UNCHANGED, 3},
    {9, {0, 0}, 5 << 16, 4, 0xABCD, true, UNCHANGED, 4},
    // tl: the light does not change the texel.
    {10, {0, 0, 0}, 0, 0, 0x1357, false, 0x1357, 0},
    {10, {0, 0, 300 << 16}, 0, 0, 0x1357, false, 0x1357, 0},
    {11, {0, 0, -5 << 16}, 1 << 16, 1, 0x1357, false, 0x1357, 1},
    // tc: texel times colour, floor per channel, carries past 1.0.
    {12, {0, 0, ONE, ONE, ONE}, 0, 0, rgb(2, 17, 20), false, rgb(2, 17, 20), 0},
    {12, {0, 0, ONE / 2, ONE / 2, ONE / 2}, 0, 0, WHITE, false, rgb(15, 31, 15), 0},
    {12, {0, 0, ONE - 1, ONE - 1, ONE - 1}, 0, 0, WHITE, false, rgb(30, 62, 30), 0},
    {12, {0, 0, ONE / 2, ONE, ONE}, 0, 0, rgb(31, 0, 0), false, rgb(15, 0, 0), 0},
    {12, {0, 0, ONE + ONE / 4, ONE, ONE}, 0, 0, WHITE, false, 6 * 2048 + 63 * 32 + 31, 0},
    {12, {0, 0, ONE, ONE + ONE / 4, ONE}, 0, 0, WHITE, false, 14 * 32 + 31, 0},
    {12, {0, 0, ONE, ONE, ONE + ONE / 4}, 0, 0, WHITE, false, 6, 0},
    {12, {0, 0, 0, 0, 0}, 0, 0, WHITE, false, 0, 0},
    {12, {0, 0, -1, ONE, ONE}, 0, 0, WHITE, false, rgb(0, 63, 31), 0},
    {12, {0, 0, ONE, ONE, ONE}, 0, 0, KEY, true, UNCHANGED, 0},
    {12, {0, 0, ONE / 2, ONE / 2, ONE / 2}, 0, 0, KEY, false, rgb(15, 0, 8), 0},
    {13, {0, 0, ONE, ONE, ONE}, 2 << 16, 2, KEY, true, UNCHANGED, 2},
    // tcl: texel times colour times light; full light lowers each field a step.
    {14, {0, 0, ONE, ONE, ONE, 255 << 16}, 0, 0, WHITE, false, rgb(30, 62, 30), 0},
    {14, {0, 0, ONE, ONE, ONE, 255 << 16}, 0, 0, rgb(2, 17, 20), false, rgb(1, 16, 19), 0},
    {14, {0, 0, ONE / 2, ONE / 2, ONE / 2, 128 << 16}, 0, 0, WHITE, false, rgb(7, 15, 7), 0},
    {14, {0, 0, ONE, ONE, ONE, 300 << 16}, 0, 0, WHITE, false, rgb(30, 62, 30), 0},
    {14, {0, 0, ONE, ONE, ONE, 0xFD70}, 0, 0, WHITE, false, 0, 0},
    {14, {0, 0, ONE, ONE, ONE, -ONE / 2}, 0, 0, WHITE, false, 0, 0},
    {14, {0, 0, 68812, ONE, ONE, 255 << 16}, 0, 0, WHITE, false, 62 * 32 + 30, 0},
    {14, {0, 0, ONE, -ONE, ONE, 255 << 16}, 0, 0, WHITE, false, rgb(30, 0, 30), 0},
    {15, {0, 0, ONE, ONE, ONE, 255 << 16}, 6 << 16, 9, KEY, true, UNCHANGED, 6},
    {15, {0, 0, ONE, ONE, ONE, -ONE / 2}, 6 << 16, 9, WHITE, true, 0, 6},
    {15, {0, 0, ONE, ONE, ONE, 255 << 16}, 10 << 16, 9, WHITE, true, UNCHANGED, 9},
};

TEST(PixelStage, EveryConfigurationByTheTable) {
  for (const Stage* stages : {STAGES, SELECT_STAGES}) {
    const bool selects = stages == SELECT_STAGES;
    for (const Case& k : CASES) {
      uint16_t color = BEFORE;
      int16_t depth = k.stored_depth;
      uint16_t texel = k.texel;
      render_state.color_buffer = &color;
      render_state.depth_buffer = &depth;
      render_state.pitch = 1;
      bind_texture(&texel, 1, 1);
      set_color_key(KEY, k.key_on);
      int32_t varyings[8] = {};
      for (size_t i = 0; i < k.varyings.size(); ++i) varyings[i] = k.varyings[i];
      stages[k.key](0, k.z, varyings);
      const uint16_t expected = k.expected_color == UNCHANGED ? BEFORE : static_cast<uint16_t>(k.expected_color);
      EXPECT_EQ(color, expected) << "key " << k.key << " texel " << k.texel << " selects " << selects;
      EXPECT_EQ(depth, ShaderConfig{k.key}.depth() ? k.expected_depth : k.stored_depth)
          << "key " << k.key << " selects " << selects;
    }
  }
}

// Only the fraction of u and v counts; the scale is W - 1 and H - 1, and
// v = 0 is the last stored row.
TEST(PixelStage, TexelAddress) {
  std::vector<uint16_t> texels(64 * 32);
  for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<uint16_t>(i);
  struct Case {
    int32_t u, v;
    int column, row;
  };
  const Case cases[] = {
      {0, 0, 0, 31},           {ONE / 2, ONE / 2, 31, 16},     {ONE, ONE, 0, 31},
      {-ONE / 4, 0, 47, 31},   {0xFFFF, 0xFFFF, 62, 1},         {-ONE / 2, 0, 31, 31},
      {ONE * 7 + 0xFFFF, 0, 62, 31}, {INT32_MAX, INT32_MIN, 62, 31}, {INT32_MIN, INT32_MAX, 0, 1},
  };
  uint16_t color = 0;
  render_state.color_buffer = &color;
  render_state.pitch = 1;
  bind_texture(texels.data(), 64, 32);
  set_color_key(0, 0);
  for (const Case& k : cases) {
    const int32_t uv[2] = {k.u, k.v};
    shade_pixel_t(0, 0, uv);
    EXPECT_EQ(color, k.row * 64 + k.column) << "u " << k.u << " v " << k.v;
  }
  // A one-texel texture answers that texel for every u and v.
  uint16_t one = 0x4242;
  bind_texture(&one, 1, 1);
  for (const Case& k : cases) {
    const int32_t uv[2] = {k.u, k.v};
    color = 0;
    shade_pixel_t(0, 0, uv);
    EXPECT_EQ(color, 0x4242);
  }
}

// A texture without texels, width or height counts as none: the textured
// stages draw nothing and read nothing.
TEST(PixelStage, TexturedStagesNeedATexture) {
  uint16_t color = BEFORE;
  int16_t depth = 5;
  uint16_t texel = 0;
  render_state.color_buffer = &color;
  render_state.depth_buffer = &depth;
  render_state.pitch = 1;
  const int32_t varyings[8] = {};
  for (auto [texels, width, height] : {std::tuple{&texel, 0, 1}, std::tuple{&texel, 1, 0}, std::tuple{&texel, -3, 4},
                                       std::tuple{static_cast<uint16_t*>(nullptr), 1, 1}}) {
    render_state.texture = texels;
    render_state.texture_width = width;
    render_state.texture_height = height;
    for (unsigned key = 8; key < 16; ++key) STAGES[key](0, 0, varyings);
    EXPECT_EQ(color, BEFORE);
    EXPECT_EQ(depth, 5);
  }
}

}  // namespace
