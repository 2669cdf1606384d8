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
    EXPECT_NEAR(judge_pictures("test", ours, c.peer, W, c.tolerance), c.share, 0.02) << c.what;
  }
}

// Green counts 64 steps, red and blue 32: a step is a step in each.
TEST(PictureAgreement, ChannelsCountTheirOwnSteps) {
  const Picture ours(W * H, rgb(10, 20, 10));
  const PictureTolerance two{std::nullopt, 2, 0, 0.0};
  EXPECT_EQ(judge_pictures("test", ours, Picture(W * H, rgb(12, 22, 8)), W, two), 0.0);
  EXPECT_EQ(judge_pictures("test", ours, Picture(W * H, rgb(10, 23, 10)), W, two), 1.0);
  EXPECT_EQ(judge_pictures("test", ours, Picture(W * H - 1), W, two), 1.0);  // not of one size
}

}  // namespace
