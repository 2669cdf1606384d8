// The rule bench_raster judges its peers by, on its own scenes: every wrong
// copy of ours (another brightness, red and blue swapped, a layer or a
// triangle missing, moved by a few pixels) disagrees in every scene it
// changes; the peers' real pictures, where the peers are installed, agree.
#include "raster_scenes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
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
      all.push_back({"sprite frames", sprites.picture(), FILL, 0, true, kSamePicture});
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

std::string described(const PictureVerdict& v) {
  return std::to_string(v.share * 100) + " % differ, brightness " + std::to_string(v.brightness) +
         ", matches best moved back by (" + std::to_string(v.moved_x) + ", " + std::to_string(v.moved_y) + ")" +
         (v.region ? ", a region differs" : "");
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

// A wrong copy that changes a scene's picture at all is refused: the scenes
// are built so that each of these changes what it changes beyond the
// tolerance or the reach of the rule.
TEST(RasterScenes, WrongCopiesDisagreeInEverySceneTheyChange) {
  const struct {
    const char* what;
    WrongCopy make;
  } wrongs[] = {{"black", black},
                {"black with white specks", speckled},
                {"half-bright", half_bright},
                {"a quarter of the range lower", quarter_lower},
                {"red and blue swapped", red_and_blue_swapped},
                {"the fill's top layer missing", top_layer_missing},
                {"the largest small triangle missing", largest_small_triangle_missing},
                {"moved 1 pixel right", shifted<1, 0>},
                {"moved 1 pixel down", shifted<0, 1>},
                {"moved 2 pixels right", shifted<2, 0>},
                {"moved 4 pixels down", shifted<0, 4>}};
  for (const SceneCase& scene : our_scenes()) {
    for (const auto& wrong : wrongs) {
      const std::optional<Picture> copy = wrong.make(scene);
      if (!copy || *copy == scene.ours) continue;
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
