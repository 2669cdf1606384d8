// The rule bench_raster judges its peers by, on its own scenes: a peer that
// draws black, half as bright or with every colour a quarter of its range
// lower, with ours' coverage, disagrees in every scene; the peers' real
// pictures, where the peers are installed, agree.
#include "raster_scenes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct SceneCase {
  std::string name;
  Picture ours;
};

// Every scene of ours, in the order mesa_pictures answers the peers'.
const std::vector<SceneCase>& our_scenes() {
  static const std::vector<SceneCase> scenes = [] {
    std::vector<SceneCase> all;
    for (unsigned key = 0; key < ShaderConfig::COUNT; ++key) {
      for (const Scene scene : {FILL, SMALL}) {
        OurScene ours(scene, key, 0);
        ours.draw();
        all.push_back({std::string(scene == FILL ? "fill " : "small triangles ") + kConfigNames[key], ours.picture()});
      }
    }
    OurSprites sprites;
    EXPECT_TRUE(sprites.open());
    sprites.draw();
    all.push_back({"sprite frames", sprites.picture()});
    return all;
  }();
  return scenes;
}

int channel(uint16_t value, int c) { return c == 0 ? value >> 11 : c == 1 ? (value >> 5) & 63 : value & 31; }
uint16_t rgb(const int c[3]) { return static_cast<uint16_t>(c[0] << 11 | c[1] << 5 | c[2]); }

// Ours with each drawn pixel's channels changed by `change` (value, the
// channel's brightest value in the picture).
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
    int c3[3];
    for (int c = 0; c < 3; ++c) c3[c] = change(channel(v, c), brightest[c]);
    v = rgb(c3);
  }
  return out;
}

Picture black(const Picture& ours) {
  return changed(ours, [](int, int) { return 0; });
}
Picture half_bright(const Picture& ours) {
  return changed(ours, [](int value, int) { return value / 2; });
}
// Black but for a white pixel in every 60 drawn, which must not widen the
// tolerance the rest is judged by.
Picture speckled(const Picture& ours) {
  Picture out = black(ours);
  int drawn = 0;
  for (uint16_t& v : out) {
    if (v != kSceneEmpty && drawn++ % 60 == 0) v = 0xFFFF;
  }
  return out;
}
Picture shifted(const Picture& ours) {
  return changed(ours, [](int value, int brightest) { return std::max(0, value - (brightest + 3) / 4); });
}

TEST(RasterScenes, WrongPicturesDisagreeInEveryScene) {
  struct Wrong {
    const char* what;
    Picture (*make)(const Picture&);
  };
  const Wrong wrongs[] = {{"black", black},
                          {"black with white specks", speckled},
                          {"half-bright", half_bright},
                          {"a quarter of the range lower", shifted}};
  for (const SceneCase& scene : our_scenes()) {
    for (const Wrong& wrong : wrongs) {
      const PictureVerdict verdict =
          judge_pictures("test", scene.ours, wrong.make(scene.ours), kSceneWidth, kSamePicture);
      EXPECT_FALSE(verdict.agree) << scene.name << ", " << wrong.what << ": " << verdict.share * 100
                                  << " % differ, brightness " << verdict.brightness;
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
      const PictureVerdict verdict = judge_pictures("test", ours[i].ours, pictures[i], kSceneWidth, kSamePicture);
      EXPECT_TRUE(verdict.agree) << driver << ", " << ours[i].name << ": " << verdict.share * 100
                                 << " % differ, brightness " << verdict.brightness;
    }
  }
  if (have_sdl_gfx()) {
    ++peers;
    SdlGfxSprites sdl_gfx;
    sdl_gfx.draw();
    const PictureVerdict verdict =
        judge_pictures("test", ours.back().ours, sdl_gfx.picture(), kSceneWidth, kSamePicture);
    EXPECT_TRUE(verdict.agree) << "SDL_gfx, sprite frames: " << verdict.share * 100 << " % differ, brightness "
                               << verdict.brightness;
  } else {
    std::printf("SDL_gfx is not installed: skipped\n");
  }
  if (peers == 0) GTEST_SKIP() << "no peer is installed";
}

}  // namespace
