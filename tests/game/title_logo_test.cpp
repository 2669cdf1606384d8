// The title's falling blocks and the celebration stars as game state: where
// blocks land and when, the logo rebuilt from the DATA table, and where stars
// come back. Nothing is drawn: the runtime is not started.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "game/game_state.h"
#include "game/title_logo.h"
#include "game/title_stars.h"
#include "runtime/core/isaac_random.h"

namespace {

class TitleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game.title_bitmap.dimension(31, 31);
    game.title_block_list.resize(0);
    game.star_list.resize(0);
    isaac_seed(11);
  }
};

// Every block comes to rest exactly 300 pixels below the place it was
// spawned for, after (delay + 300) / speed frames: 50 (speed 6, no delay)
// to 110 (speed 3, the longest delay of ten steps).
TEST_F(TitleTest, BlocksLandInPlaceAfterTheirDelay) {
  for (int i = 0; i < 200; ++i) spawn_title_block(40, -100);
  std::vector<int> frames_to_land(200, -1);
  std::set<float> delays;
  for (int i = 0; i < 200; ++i) {
    const TitleBlock& b = at(game.title_block_list, static_cast<float>(i));
    EXPECT_GE(b.speed, 3);
    EXPECT_LE(b.speed, 6);
    EXPECT_GE(b.sprite, 201);
    EXPECT_LE(b.sprite, 205);
    delays.insert(b.remaining - 300);
  }
  EXPECT_GT(delays.size(), 10u);  // the delay staggers the arrivals
  for (int frame = 1; frame <= 120; ++frame) {
    update_title_blocks();
    for (int i = 0; i < 200; ++i) {
      const TitleBlock& b = at(game.title_block_list, static_cast<float>(i));
      if (frames_to_land[i] < 0 && b.remaining == 0) frames_to_land[i] = frame;
    }
  }
  for (int i = 0; i < 200; ++i) {
    const TitleBlock& b = at(game.title_block_list, static_cast<float>(i));
    EXPECT_EQ(b.x, 40);
    EXPECT_EQ(b.y, 200);
    EXPECT_GE(frames_to_land[i], 50);
    EXPECT_LE(frames_to_land[i], 110);
  }
}

TEST_F(TitleTest, LogoHasOneBlockPerSetPixelInDrawingOrder) {
  std::vector<std::pair<float, float>> expected;  // landing places, rows 0..6, columns 30..0
  for (int row = 0; row < 7; ++row) {
    for (int col = 30; col >= 0; --col) {
      if (data_table[row * 31 + col].number == 1) expected.push_back({8.0f * (col + row) + 7, 4.0f * (row - col) + 126});
    }
  }
  ASSERT_FALSE(expected.empty());
  for (int run = 0; run < 2; ++run) {  // a second build starts from scratch
    game.key_delay = 0;
    build_title_logo();
    EXPECT_EQ(game.key_delay, 30);
    ASSERT_EQ(game.title_block_list.size1, static_cast<int32_t>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
      const TitleBlock& b = at(game.title_block_list, static_cast<float>(i));
      EXPECT_EQ(b.x, expected[i].first);
      EXPECT_EQ(b.y + b.remaining, expected[i].second);
    }
  }
  for (const auto& [x, y] : expected) {
    EXPECT_GE(x, 7);
    EXPECT_LE(x, 295);
    EXPECT_GE(y, 6);
    EXPECT_LE(y, 150);
  }
}

// Only an item of exactly 1 places a block.
TEST_F(TitleTest, OnlyOnesInTheDataMakeBlocks) {
  DataItem items[title_data_count];
  for (DataItem& item : items) item = {0, nullptr};
  items[0] = {1, nullptr};    // row 0, column 0
  items[40] = {2, nullptr};   // row 1, column 9
  items[41] = {0.5f, nullptr};
  items[216] = {1, nullptr};  // row 6, column 30
  const DataBlock shipped = data_block;
  data_block = {items, title_data_count, 0};
  build_title_logo();
  data_block = shipped;
  ASSERT_EQ(game.title_block_list.size1, 2);
  EXPECT_EQ(at(game.title_block_list, 0).x, 7);
  EXPECT_EQ(at(game.title_block_list, 0).y + at(game.title_block_list, 0).remaining, 126);
  EXPECT_EQ(at(game.title_block_list, 1).x, 8 * 36 + 7);
  EXPECT_EQ(at(game.title_block_list, 1).y + at(game.title_block_list, 1).remaining, 4 * (6 - 30) + 126);
}

TEST_F(TitleTest, StarsStartAboveTheScreen) {
  for (int i = 0; i < 300; ++i) spawn_star();
  std::set<float> kinds;
  for (int i = 0; i < 300; ++i) {
    const StarParticle& s = at(game.star_list, static_cast<float>(i));
    EXPECT_GE(s.x, 0);
    EXPECT_LE(s.x, 340);
    EXPECT_GE(s.y, -260);
    EXPECT_LE(s.y, -20);
    EXPECT_GE(s.speed, 2);
    EXPECT_LE(s.speed, 5);
    EXPECT_GE(s.angle, 0);
    EXPECT_LE(s.angle, 360);
    EXPECT_GE(s.spin, 0);
    EXPECT_LE(s.spin, 10);
    kinds.insert(s.kind);
  }
  EXPECT_EQ(kinds, (std::set<float>{0, 1, 2, 3, 4, 5}));  // the six star frames 500..505
}

// A star leaving on the left comes back at x 320 in the same frame; one
// leaving at the bottom starts again at y -20 with a new x, spin and kind,
// keeping its speed and angle.
TEST_F(TitleTest, StarsComeBackAtTheEdges) {
  struct Case {
    StarParticle before;
    float x, y;    // after one frame
    bool renewed;  // a new random x, spin and kind
  };
  const Case cases[] = {
      {{-19, 100, 2, 3, 10, 4}, 320, 102, false},
      {{-18, 100, 2, 3, 10, 4}, -20, 102, false},
      {{150, 239, 2, 3, 10, 4}, 0, -20, true},
      {{150, 238, 2, 3, 10, 4}, 148, 240, false},
      {{-19, 239, 2, 3, 10, 4}, 0, -20, true},
  };
  for (const Case& c : cases) {
    game.star_list.resize(0);
    game.star_list.append(c.before);
    update_stars();
    const StarParticle& s = at(game.star_list, 0);
    EXPECT_EQ(s.y, c.y);
    EXPECT_EQ(s.speed, 2);
    EXPECT_EQ(s.angle, 14);  // the old spin was added before any renewal
    if (c.renewed) {
      EXPECT_GE(s.x, 0);
      EXPECT_LE(s.x, 340);
      EXPECT_LE(s.kind, 5);
      EXPECT_LE(s.spin, 10);
    } else {
      EXPECT_EQ(s.x, c.x);
      EXPECT_EQ(s.kind, 3);
      EXPECT_EQ(s.spin, 4);
    }
  }
}

}  // namespace
