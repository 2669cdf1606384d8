// The comparison that decides whether a peer drew our picture.
#include "picture_agreement.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace {

constexpr int W = 40, H = 30;
constexpr uint16_t EMPTY = 0xF81F;

uint16_t rgb(int r, int g, int b) { return static_cast<uint16_t>(r << 11 | g << 5 | b); }

// A square of a colour gradient at (x0, y0) on an empty picture.
Picture square(int x0, int y0, int side) {
  Picture p(W * H, EMPTY);
  for (int y = y0; y < y0 + side; ++y) {
    for (int x = x0; x < x0 + side; ++x) p[y * W + x] = rgb(x % 32, 2 * y % 64, 10);
  }
  return p;
}

TEST(PictureAgreement, SharesOfPixelsThatFindNoMatchNearby) {
  const Picture ours = square(5, 5, 20);
  Picture shifted = square(6, 5, 20);  // every edge a pixel to the right
  Picture tinted = ours;
  for (uint16_t& v : tinted) {
    if (v != EMPTY) v = static_cast<uint16_t>(v + 5);  // blue 5 steps up
  }
  Picture one_off = ours;
  one_off[10 * W + 10] = rgb(31, 0, 31);
  Picture noise(W * H);
  std::mt19937 random(5);
  for (uint16_t& v : noise) v = static_cast<uint16_t>(random());
  struct Case {
    const char* what;
    Picture peer;
    PictureTolerance tolerance;
    double share;
  };
  const PictureTolerance exact{std::nullopt, 0, 0, 0.0}, near{EMPTY, 4, 1, 0.10};
  const Case cases[] = {
      {"the same picture", ours, exact, 0.0},
      {"one pixel off, exactly", one_off, exact, 1.0 / (W * H)},
      {"one pixel off, nearby", one_off, near, 1.0 / 400},
      {"edges a pixel apart, nearby", shifted, near, 0.0},
      {"edges a pixel apart, exactly", shifted, PictureTolerance{EMPTY, 4, 0, 0.1}, 40.0 / 420},
      {"five steps of blue off", tinted, near, 1.0},
      {"noise", noise, near, 1.0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(judge_pictures("test", ours, c.peer, W, c.tolerance).share, c.share, 0.02) << c.what;
  }
}

// Each channel may lie `steps` of its full scale apart (4 of red's 32 steps,
// 4 of green's 64), scaled to the range that channel takes in ours, and at
// least a step; 0 steps ask for equal values. The pictures: `base`
// everywhere but a pixel of the brightest and one of the darkest colour, the
// peer's base moved by `delta`.
TEST(PictureAgreement, ChannelTolerancesFollowTheRange) {
  struct Case {
    const char* what;
    int brightest[3], darkest[3], base[3], delta[3];
    int steps;
    bool agree;
    bool peer_only = false;  // the brightest pixel is the peer's alone
  };
  const Case cases[] = {
      {"full range, red 4 apart", {31, 63, 31}, {0, 0, 0}, {10, 20, 10}, {4, 0, 0}, 4, true},
      {"full range, red 5 apart", {31, 63, 31}, {0, 0, 0}, {10, 20, 10}, {5, 0, 0}, 4, false},
      {"full range, green 4 of its 64 apart", {31, 63, 31}, {0, 0, 0}, {10, 20, 10}, {0, 4, 0}, 4, true},
      {"full range, green 5 of its 64 apart", {31, 63, 31}, {0, 0, 0}, {10, 20, 10}, {0, -5, 0}, 4, false},
      {"red from 16 to 31, red 2 apart", {31, 63, 31}, {16, 0, 0}, {20, 20, 10}, {-2, 0, 0}, 4, true},
      {"red from 16 to 31, red 3 apart", {31, 63, 31}, {16, 0, 0}, {20, 20, 10}, {-3, 0, 0}, 4, false},
      {"bright but narrow, red from 19 to 23, a step apart", {23, 63, 31}, {19, 0, 0}, {21, 20, 10}, {1, 0, 0}, 4, true},
      {"bright but narrow, red from 19 to 23, 2 apart", {23, 63, 31}, {19, 0, 0}, {21, 20, 10}, {2, 0, 0}, 4, false},
      {"dim, every channel a step apart", {3, 6, 3}, {0, 0, 0}, {2, 4, 2}, {1, 1, -1}, 4, true},
      {"dim, red 2 apart", {3, 6, 3}, {0, 0, 0}, {2, 4, 2}, {-2, 0, 0}, 4, false},
      {"dim, green 2 apart", {3, 6, 3}, {0, 0, 0}, {2, 4, 2}, {0, 2, 0}, 4, false},
      {"0 steps, equal", {31, 63, 31}, {0, 0, 0}, {10, 20, 10}, {0, 0, 0}, 0, true},
      {"0 steps, blue a step apart", {31, 63, 31}, {0, 0, 0}, {10, 20, 10}, {0, 0, 1}, 0, false},
      {"dim, only the peer bright, red 2 apart", {31, 63, 31}, {2, 4, 2}, {2, 4, 2}, {-2, 0, 0}, 4, false, true},
  };
  for (const Case& c : cases) {
    Picture ours(W * H, rgb(c.base[0], c.base[1], c.base[2]));
    Picture peer(W * H, rgb(c.base[0] + c.delta[0], c.base[1] + c.delta[1], c.base[2] + c.delta[2]));
    peer[0] = rgb(c.brightest[0], c.brightest[1], c.brightest[2]);
    peer[1] = ours[1] = rgb(c.darkest[0], c.darkest[1], c.darkest[2]);
    if (!c.peer_only) ours[0] = peer[0];
    // The peer's lone bright pixel may differ; the rest must match.
    const double share = c.peer_only ? 0.1 : 0.0;
    EXPECT_EQ(judge_pictures("test", ours, peer, W, PictureTolerance{std::nullopt, c.steps, 0, share}).agree, c.agree)
        << c.what;
  }
}

// A dim picture (1 step in each channel, a few pixels at 3, 6 and 3) is
// within a step of a black or half-bright copy at most of its pixels: only
// its light tells them apart. A peer up to twice as bright may agree.
TEST(PictureAgreement, BrightnessHoldsADimPictureToItsOwnLight) {
  const auto dim = [](uint16_t most, uint16_t few) {
    Picture p(W * H, most);
    for (int i = 0; i < W * H; i += 20) p[i] = few;  // 5 %
    return p;
  };
  const Picture ours = dim(rgb(1, 1, 1), rgb(3, 6, 3));
  struct Case {
    const char* what;
    Picture ours, peer;
    bool agree;
  };
  const Case cases[] = {
      {"black", ours, dim(rgb(0, 0, 0), rgb(0, 0, 0)), false},
      {"half-bright", ours, dim(rgb(0, 0, 0), rgb(1, 3, 1)), false},
      {"1.84 times as bright", ours, dim(rgb(2, 2, 2), rgb(3, 6, 3)), true},
      {"the same", ours, ours, true},
      {"both black", Picture(W * H, rgb(0, 0, 0)), Picture(W * H, rgb(0, 0, 0)), true},
  };
  for (const Case& c : cases) {
    const PictureVerdict verdict = judge_pictures("test", c.ours, c.peer, W, PictureTolerance{EMPTY, 4, 1, 0.10});
    EXPECT_LE(verdict.share, 0.10) << c.what;
    EXPECT_EQ(verdict.agree, c.agree) << c.what << ": brightness " << verdict.brightness;
  }
}

// The reach lets an edge fall a pixel apart, not the whole picture: a peer
// whose picture matches ours better moved back by a pixel put it elsewhere.
// And with a region rule, a small square that differs throughout refuses a
// picture that differs in few pixels, while lines of differing pixels do not.
TEST(PictureAgreement, PlacementAndRegions) {
  const Picture ours = square(5, 5, 20);
  const auto with_hole = [&](int side) {
    Picture p = ours;
    for (int y = 10; y < 10 + side; ++y) {
      for (int x = 10; x < 10 + side; ++x) p[y * W + x] = EMPTY;
    }
    return p;
  };
  Picture lines = ours;  // two lines of other colours, a pixel apart
  for (int x = 6; x < 24; ++x) lines[8 * W + x] = lines[10 * W + x] = rgb(31, 0, 31);
  struct Case {
    const char* what;
    Picture peer;
    int region;
    bool agree;
    int moved_x, moved_y;
  };
  const Case cases[] = {
      {"the same", ours, 4, true, 0, 0},
      {"moved a pixel right", square(6, 5, 20), 0, false, 1, 0},
      {"moved a pixel up and left", square(4, 4, 20), 0, false, -1, -1},
      {"a 4 x 4 hole, regions refused", with_hole(4), 4, false, 0, 0},
      {"a 4 x 4 hole, no region rule", with_hole(4), 0, true, 0, 0},
      {"a 3 x 3 hole", with_hole(3), 4, true, 0, 0},
      {"lines of other colours", lines, 4, true, 0, 0},
  };
  for (const Case& c : cases) {
    const PictureVerdict verdict =
        judge_pictures("test", ours, c.peer, W, PictureTolerance{EMPTY, 4, 1, 0.10, 2.0, c.region});
    EXPECT_EQ(verdict.agree, c.agree) << c.what;
    EXPECT_EQ(verdict.moved_x, c.moved_x) << c.what;
    EXPECT_EQ(verdict.moved_y, c.moved_y) << c.what;
  }
}

TEST(PictureAgreement, PicturesOfTwoSizesDisagree) {
  const PictureVerdict verdict =
      judge_pictures("test", Picture(W * H), Picture(W * H - 1), W, PictureTolerance{std::nullopt, 2, 0, 0.0});
  EXPECT_FALSE(verdict.agree);
  EXPECT_EQ(verdict.share, 1.0);
}

}  // namespace
