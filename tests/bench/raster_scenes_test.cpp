// The rule bench_raster judges its peers by, on its own scenes: every wrong
// copy of ours (another brightness, red and blue swapped, a layer or a
// triangle missing, moved by a few pixels, a patch in one colour) disagrees in every scene it
// changes; the peers' real pictures, where the peers are installed, agree.
#include "raster_scenes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

struct SceneCase {
  std::string name;
  Picture ours;
  Scene scene;
  unsigned key;
  bool sprites;
  const PictureTolerance& same;  // the rule its peers are judged by
};

// Every scene of ours, in the order mesa_pictures answers the peers', drawn
// as bench_raster draws them: in rounds, each scene built anew in each round
// and the sprite frames opened anew after them. Every round must draw the
// same pictures as the first.
const std::vector<SceneCase>& our_scenes() {
  static const std::vector<SceneCase> scenes = [] {
    std::vector<SceneCase> first;
    for (int round = 0; round < 2; ++round) {
      std::vector<SceneCase> all;
      for (unsigned key = 0; key < ShaderConfig::COUNT; ++key) {
        for (const Scene scene : {FILL, SMALL}) {
          OurScene ours(scene, key, 0);
          ours.draw();
          all.push_back({std::string(scene == FILL ? "fill " : "small triangles ") + kConfigNames[key],
                         ours.picture(), scene, key, false, scene == FILL ? kSamePicture : kSameSmallTriangles});
        }
      }
      OurSprites sprites;
      EXPECT_TRUE(sprites.open());
      sprites.draw();
      all.push_back({"sprite frames", sprites.picture(), FILL, 0, true, kSameSprites});
      for (size_t i = 0; round > 0 && i < all.size(); ++i) {
        EXPECT_TRUE(all[i].ours == first[i].ours)
            << all[i].name << ": round " << round + 1 << " draws another picture than the first: each round must draw what the first drew";
      }
      if (round == 0) first = std::move(all);
    }
    return first;
  }();
  return scenes;
}

int channel(uint16_t value, int c) { return c == 0 ? value >> 11 : c == 1 ? (value >> 5) & 63 : value & 31; }
uint16_t rgb(const int c[3]) { return static_cast<uint16_t>(c[0] << 11 | c[1] << 5 | c[2]); }

// Ours with each drawn pixel's channels changed by `change` (channel, its
// value, the channel's brightest value in the picture).
template <class Change>
Picture changed(const Picture& ours, Change change) {
  int brightest[3] = {0, 0, 0};
  for (const uint16_t v : ours) {
    if (v == kSceneEmpty) continue;
    for (int c = 0; c < 3; ++c) brightest[c] = std::max(brightest[c], channel(v, c));
  }
  Picture out = ours;
  for (uint16_t& v : out) {
    if (v == kSceneEmpty) continue;
    const int in[3] = {channel(v, 0), channel(v, 1), channel(v, 2)};
    int c3[3];
    for (int c = 0; c < 3; ++c) c3[c] = change(c, in, brightest[c]);
    v = rgb(c3);
  }
  return out;
}

// Ours as a peer would draw it with every triangle moved `dx` pixels right
// and `dy` down: nothing comes into the strips left behind.
Picture moved(const Picture& ours, int dx, int dy) {
  Picture out(ours.size(), kSceneEmpty);
  for (int y = dy; y < kSceneHeight; ++y) {
    for (int x = dx; x < kSceneWidth; ++x) out[y * kSceneWidth + x] = ours[(y - dy) * kSceneWidth + x - dx];
  }
  return out;
}

// Ours drawn without its last `triangles` triangles.
Picture without_last(const SceneCase& scene, int32_t triangles) {
  OurScene ours(scene.scene, scene.key, 0, triangles);
  ours.draw();
  return ours.picture();
}

// Whether a copy differs visibly from ours: at least 1 % of the pixels
// either drew are drawn on one side only, or lie more than a step of 32 apart
// in a channel (2 of green's 64).
bool visibly_changed(const Picture& ours, const Picture& copy) {
  int64_t drawn = 0, changed = 0;
  for (size_t i = 0; i < ours.size(); ++i) {
    const bool mine = ours[i] != kSceneEmpty, theirs = copy[i] != kSceneEmpty;
    if (!mine && !theirs) continue;
    ++drawn;
    bool apart = mine != theirs;
    for (int c = 0; c < 3 && !apart; ++c) apart = std::abs(channel(ours[i], c) - channel(copy[i], c)) > (c == 1 ? 2 : 1);
    changed += apart;
  }
  return changed * 100 >= drawn;
}

std::string described(const PictureVerdict& v) {
  return std::to_string(v.share * 100) + " % differ, brightness " + std::to_string(v.brightness) +
         ", matches best moved back by (" + std::to_string(v.moved_x) + ", " + std::to_string(v.moved_y) + ")" +
         (v.region ? ", a region differs" : "") + ", a window differs in " + std::to_string(v.window_peak * 100) + " %" + ", in place " + std::to_string(v.in_place * 100) + " %" +
         " (" + std::to_string(v.in_place / v.self_moved) + " times as many as ours moved by a pixel)";
}

// A wrong copy of a scene; none where it does not apply.
using WrongCopy = std::optional<Picture> (*)(const SceneCase&);

std::optional<Picture> black(const SceneCase& s) {
  return changed(s.ours, [](int, const int*, int) { return 0; });
}
std::optional<Picture> half_bright(const SceneCase& s) {
  return changed(s.ours, [](int c, const int* in, int) { return in[c] / 2; });
}
// Black but for a white pixel in every 60 drawn, which must not widen the
// tolerance the rest is judged by.
std::optional<Picture> speckled(const SceneCase& s) {
  Picture out = *black(s);
  int drawn = 0;
  for (uint16_t& v : out) {
    if (v != kSceneEmpty && drawn++ % 60 == 0) v = 0xFFFF;
  }
  return out;
}
std::optional<Picture> quarter_lower(const SceneCase& s) {
  return changed(s.ours, [](int c, const int* in, int brightest) { return std::max(0, in[c] - (brightest + 3) / 4); });
}
// Red 5 of its 32 steps higher (or as high as it goes): beyond the widest
// tolerance, 4 steps where red spans its whole range.
std::optional<Picture> redder(const SceneCase& s) {
  return changed(s.ours, [](int c, const int* in, int) { return c == 0 ? std::min(31, in[0] + 5) : in[c]; });
}
std::optional<Picture> red_and_blue_swapped(const SceneCase& s) {
  return changed(s.ours, [](int c, const int* in, int) { return c == 1 ? in[1] : in[2 - c]; });
}
std::optional<Picture> top_layer_missing(const SceneCase& s) {
  if (s.sprites || s.scene != FILL) return std::nullopt;
  return without_last(s, 2);
}
std::optional<Picture> largest_small_triangle_missing(const SceneCase& s) {
  if (s.sprites || s.scene != SMALL) return std::nullopt;
  return without_last(s, 1);
}
template <int dx, int dy>
std::optional<Picture> shifted(const SceneCase& s) {
  return moved(s.ours, dx, dy);
}
std::optional<Picture> mirrored(const SceneCase& s) {
  Picture out = s.ours;
  for (int y = 0; y < kSceneHeight; ++y) {
    for (int x = 0; x < kSceneWidth; ++x) out[y * kSceneWidth + x] = s.ours[y * kSceneWidth + kSceneWidth - 1 - x];
  }
  return out;
}
// Every drawn pixel one colour: ours' mean.
std::optional<Picture> one_flat_colour(const SceneCase& s) {
  double sum[3] = {0, 0, 0};
  int drawn = 0;
  for (const uint16_t v : s.ours) {
    if (v == kSceneEmpty) continue;
    for (int c = 0; c < 3; ++c) sum[c] += channel(v, c);
    ++drawn;
  }
  return changed(s.ours, [&](int c, const int*, int) { return static_cast<int>(sum[c] / drawn + 0.5); });
}
std::optional<Picture> posterised(const SceneCase& s) {
  return changed(s.ours, [](int c, const int* in, int) { return in[c] & (c == 1 ? 0x30 : 0x18); });
}
// At 1 / `n` of the resolution: each square of `n` pixels a side takes ours
// at its middle, where ours drew anything.
template <int n>
std::optional<Picture> blocks(const SceneCase& s) {
  Picture out = s.ours;
  for (int y = 0; y < kSceneHeight; ++y) {
    for (int x = 0; x < kSceneWidth; ++x) {
      const int my = std::min(kSceneHeight - 1, y / n * n + n / 2), mx = std::min(kSceneWidth - 1, x / n * n + n / 2);
      if (out[y * kSceneWidth + x] != kSceneEmpty) out[y * kSceneWidth + x] = s.ours[my * kSceneWidth + mx];
    }
  }
  return out;
}
// Each pixel taken from a neighbour at random, one pixel away at most.
std::optional<Picture> jittered(const SceneCase& s) {
  Picture out = s.ours;
  std::mt19937 rng(7);
  for (int y = 1; y < kSceneHeight - 1; ++y) {
    for (int x = 1; x < kSceneWidth - 1; ++x) {
      const int dx = static_cast<int>(rng() % 3) - 1, dy = static_cast<int>(rng() % 3) - 1;
      out[y * kSceneWidth + x] = s.ours[(y + dy) * kSceneWidth + x + dx];
    }
  }
  return out;
}
std::optional<Picture> texels_one_across(const SceneCase& s) {
  if (s.sprites || !ShaderConfig{s.key}.texture()) return std::nullopt;
  OurScene ours(s.scene, s.key, 0, 0, 1.0f / 63);
  ours.draw();
  return ours.picture();
}
// A part of the picture moved by a pixel: from column or row `at` on, moved
// by `by` (the column or row there dropped or drawn twice).
template <int at, int by>
std::optional<Picture> columns_moved(const SceneCase& s) {
  Picture out = s.ours;
  for (int y = 0; y < kSceneHeight; ++y) {
    for (int x = at; x < kSceneWidth; ++x) {
      out[y * kSceneWidth + x] = s.ours[y * kSceneWidth + std::clamp(x - by, at, kSceneWidth - 1)];
    }
  }
  return out;
}
template <int at, int by>
std::optional<Picture> rows_moved(const SceneCase& s) {
  Picture out = s.ours;
  for (int y = at; y < kSceneHeight; ++y) {
    const int from = std::clamp(y - by, at, kSceneHeight - 1);
    for (int x = 0; x < kSceneWidth; ++x) out[y * kSceneWidth + x] = s.ours[from * kSceneWidth + x];
  }
  return out;
}

// A square of `side` pixels about (`x`, `y`) in one colour where ours drew
// anything: a patch drawn otherwise, or left dark.
template <int side, uint16_t colour, int x, int y>
std::optional<Picture> patch(const SceneCase& s) {
  Picture out = s.ours;
  for (int v = y - side / 2; v < y - side / 2 + side; ++v) {
    for (int u = x - side / 2; u < x - side / 2 + side; ++u) {
      if (out[v * kSceneWidth + u] != kSceneEmpty) out[v * kSceneWidth + u] = colour;
    }
  }
  return out;
}

// Lines of `colour` a pixel wide, every `gap` rows, where ours drew anything.
template <int gap, uint16_t colour>
std::optional<Picture> thin_lines(const SceneCase& s) {
  Picture out = s.ours;
  for (int y = gap / 2; y < kSceneHeight; y += gap) {
    for (int x = 0; x < kSceneWidth; ++x) {
      if (out[y * kSceneWidth + x] != kSceneEmpty) out[y * kSceneWidth + x] = colour;
    }
  }
  return out;
}
// A white stripe `width` pixels wide from the top left to the bottom right.
template <int width>
std::optional<Picture> diagonal_stripe(const SceneCase& s) {
  Picture out = s.ours;
  for (int y = 0; y < kSceneHeight; ++y) {
    const int at = y * kSceneWidth / kSceneHeight;
    for (int x = at; x < std::min(kSceneWidth, at + width); ++x) {
      if (out[y * kSceneWidth + x] != kSceneEmpty) out[y * kSceneWidth + x] = 0xFFFF;
    }
  }
  return out;
}
bool textured(const SceneCase& s) { return !s.sprites && ShaderConfig{s.key}.texture(); }
bool textured_fill(const SceneCase& s) { return textured(s) && s.scene == FILL; }
bool textured_small(const SceneCase& s) { return textured(s) && s.scene == SMALL; }
bool sprite_frames(const SceneCase& s) { return s.sprites; }
bool nowhere(const SceneCase&) { return false; }

// A wrong copy that changes a scene's picture visibly is refused: the scenes
// are built so that each of these changes what it changes beyond the
// tolerance or the reach of the rule, or scatters it wider than the peers'
// own pictures do. Where a copy cannot be told from the peers' own
// differences (`missed`; bench/README.md says which and why), it is not judged.
TEST(RasterScenes, WrongCopiesDisagreeInEverySceneTheyChange) {
  const struct {
    const char* what;
    WrongCopy make;
    bool (*missed)(const SceneCase&) = nowhere;
  } wrongs[] = {{"black", black},
                {"black with white specks", speckled},
                {"half-bright", half_bright},
                {"a quarter of the range lower", quarter_lower},
                {"red 5 steps higher", redder},
                {"red and blue swapped", red_and_blue_swapped},
                {"the fill's top layer missing", top_layer_missing},
                {"the largest small triangle missing", largest_small_triangle_missing},
                {"moved 1 pixel right", shifted<1, 0>},
                {"moved 1 pixel down", shifted<0, 1>},
                {"moved 2 pixels right", shifted<2, 0>},
                {"moved 4 pixels down", shifted<0, 4>},
                {"mirrored left to right", mirrored},
                {"one flat colour, ours' mean", one_flat_colour},
                {"posterised to 2 bits a channel", posterised},
                {"in squares of 2 x 2", blocks<2>, sprite_frames},
                {"in squares of 3 x 3", blocks<3>, sprite_frames},
                {"in squares of 4 x 4", blocks<4>},
                {"each pixel from a random neighbour", jittered, sprite_frames},
                {"texture coordinates a texel across", texels_one_across, textured_small},
                {"column 160 dropped", columns_moved<160, -1>, textured_fill},
                {"column 160 drawn twice", columns_moved<160, 1>, textured_fill},
                {"row 120 dropped", rows_moved<120, -1>, textured_fill},
                {"row 120 drawn twice", rows_moved<120, 1>, textured_fill},
                {"a white 50 x 50 patch in the middle", patch<50, 0xFFFF, 160, 120>},
                {"a black 80 x 80 patch in the middle", patch<80, 0x0000, 160, 120>},
                {"a white 32 x 32 patch top left", patch<32, 0xFFFF, 60, 60>},
                {"a black 32 x 32 patch bottom right", patch<32, 0x0000, 260, 180>},
                {"a grey 32 x 32 patch in the middle", patch<32, 0x8410, 160, 120>},
                {"a white 15 x 15 patch in the middle", patch<15, 0xFFFF, 160, 120>},
                {"a black 15 x 15 patch top left", patch<15, 0x0000, 60, 60>},
                {"white lines a pixel wide every 8 rows", thin_lines<8, 0xFFFF>},
                {"a white diagonal stripe 3 pixels wide", diagonal_stripe<3>}};
  for (const SceneCase& scene : our_scenes()) {
    for (const auto& wrong : wrongs) {
      if (wrong.missed(scene)) continue;
      const std::optional<Picture> copy = wrong.make(scene);
      if (!copy || !visibly_changed(scene.ours, *copy)) continue;
      const PictureVerdict verdict = judge_pictures("test", scene.ours, *copy, kSceneWidth, scene.same);
      EXPECT_FALSE(verdict.agree) << scene.name << ", " << wrong.what << " passes: " << described(verdict);
    }
  }
}

TEST(RasterScenes, PeersPicturesAgreeWithOurs) {
  const std::vector<SceneCase>& ours = our_scenes();
  int peers = 0;
  for (const char* driver : {"llvmpipe", "softpipe"}) {
    if (!have_mesa()) {
      std::printf("OSMesa is not installed: %s skipped\n", driver);
      continue;
    }
    ++peers;
    const std::vector<Picture> pictures = mesa_pictures(driver);
    ASSERT_EQ(pictures.size(), ours.size()) << driver << " did not draw every scene";
    for (size_t i = 0; i < ours.size(); ++i) {
      const PictureVerdict verdict = judge_pictures("test", ours[i].ours, pictures[i], kSceneWidth, ours[i].same);
      EXPECT_TRUE(verdict.agree) << driver << ", " << ours[i].name << ": " << described(verdict);
    }
  }
  if (have_sdl_gfx()) {
    ++peers;
    SdlGfxSprites sdl_gfx;
    sdl_gfx.draw();
    const PictureVerdict verdict =
        judge_pictures("test", ours.back().ours, sdl_gfx.picture(), kSceneWidth, ours.back().same);
    EXPECT_TRUE(verdict.agree) << "SDL_gfx, sprite frames: " << described(verdict);
  } else {
    std::printf("SDL_gfx is not installed: skipped\n");
  }
  if (peers == 0) GTEST_SKIP() << "no peer is installed";
}

}  // namespace
