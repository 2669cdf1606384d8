// Clipping of the vertex pipeline's batch: triangles cut into polygons and
// fanned back, lines cut from each end, points dropped outside the volume.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "recording_rasterizer.h"
#include "render/pipeline/vertex_pipeline.h"

namespace {

constexpr int32_t ONE = 0x10000;

class ClipperTest : public ::testing::Test {
 protected:
  RecordingRasterizer raster;
  std::unique_ptr<VertexPipeline> pipeline = std::make_unique<VertexPipeline>(&raster);

  void SetUp() override { raster.pipeline = pipeline.get(); }

  int32_t put(int32_t x, int32_t y, int32_t z, int32_t w, std::vector<int32_t> varyings = {}) {
    ScreenVertex* v = pipeline->new_vertex();
    *v = {x, y, z, w, {}};
    for (int32_t& s : v->varyings) s = 0x5A5A5A5A;
    for (size_t k = 0; k < varyings.size(); ++k) v->varyings[k] = varyings[k];
    return static_cast<int32_t>(v - pipeline->vertices);
  }
  // Batch entries without the flush that push_index would start.
  void batch(const std::vector<int32_t>& entries) {
    for (int32_t e : entries) pipeline->indices[pipeline->index_count++] = e;
  }
  std::vector<int32_t> entries() const {
    return std::vector<int32_t>(pipeline->indices, pipeline->indices + pipeline->index_count);
  }
  const ScreenVertex& slot(int32_t s) const { return pipeline->vertices[s]; }
};

TEST_F(ClipperTest, HexagonFromTheFourSidePlanes) {
  batch({put(-3 * ONE, -3 * ONE, 0, ONE), put(3 * ONE, -3 * ONE, 0, ONE), put(0, 3 * ONE, 0, ONE)});
  pipeline->clip_triangles();
  // Slots 3 to 10 are new; 3 and 5 are cut away again by later planes.
  EXPECT_EQ(entries(), (std::vector<int32_t>{9, 4, 7, 9, 7, 8, 9, 8, 6, 9, 6, 10}));
  EXPECT_EQ(pipeline->vertex_count, 11);
  // The reciprocal's error leaves the corner a few units outside.
  EXPECT_EQ(slot(9).x, 0x10005);
  EXPECT_EQ(slot(9).y, -0x1000A);
  EXPECT_EQ(slot(9).w, ONE);
}

TEST_F(ClipperTest, TrianglesAgainstOnePlane) {
  struct Case {
    const char* what;
    std::vector<std::vector<int32_t>> triangles;  // x, y per corner; w = 1.0
    std::vector<int32_t> entries;
    int32_t slots;
  };
  const int32_t h = ONE / 2;
  const Case cases[] = {
      {"all inside", {{-h, -h, h, 0, -h, h}}, {0, 1, 2}, 3},
      {"on the planes is inside", {{-ONE, -ONE, ONE, -ONE, 0, ONE}}, {0, 1, 2}, 3},
      {"one corner beyond the right plane", {{-h, -h, 2 * ONE, 0, -h, h}}, {0, 3, 4, 0, 4, 2}, 5},
      {"beyond the right plane", {{2 * ONE, 0, 3 * ONE, ONE, 3 * ONE, -ONE}}, {-1, -1, -1}, 3},
      // A corner on the plane stays and each of its edges adds a copy of it:
      // the fan holds zero-area triangles. The second triangle, beyond the
      // plane, brings the plane into the batch's mask.
      {"a corner on the plane",
       {{-h, -h, ONE, 0, -h, h}, {2 * ONE, 0, 3 * ONE, ONE, 3 * ONE, -ONE}},
       {0, 6, 1, -1, -1, -1, 0, 1, 7, 0, 7, 2},
       8},
  };
  for (const Case& c : cases) {
    pipeline->index_count = pipeline->vertex_count = 0;
    for (const std::vector<int32_t>& t : c.triangles) {
      for (int k = 0; k < 3; ++k) batch({put(t[2 * k], t[2 * k + 1], 0, ONE)});
    }
    pipeline->clip_triangles();
    EXPECT_EQ(entries(), c.entries) << c.what;
    EXPECT_EQ(pipeline->vertex_count, c.slots) << c.what;
    for (int32_t s = 3; s < pipeline->vertex_count && c.triangles.size() == 1; ++s)
      EXPECT_NEAR(slot(s).x, ONE, 4) << c.what << ", slot " << s;  // new corners lie on x = w
  }
  // The copies of the corner on the plane: one from t = 1.0 toward it, one at t = 0.
  EXPECT_NEAR(slot(6).x, ONE, 4);
  EXPECT_NEAR(slot(6).y, 0, 4);
  EXPECT_EQ(slot(7).x, ONE);
}

TEST_F(ClipperTest, TriangleIsDroppedWhenTheBatchHasNoRoom) {
  // One corner beyond the right plane needs two new slots and three entries.
  const std::vector<int32_t> cut_triangle{put(-ONE / 2, -ONE / 2, 0, ONE), put(2 * ONE, 0, 0, ONE),
                                          put(-ONE / 2, ONE / 2, 0, ONE)};
  const int32_t inside = put(0, 0, 0, ONE);
  batch(cut_triangle);
  while (pipeline->vertex_count < VertexPipeline::VERTEX_CAPACITY - 1) put(0, 0, 0, ONE);
  pipeline->clip_triangles();
  EXPECT_EQ(entries(), (std::vector<int32_t>{-1, -1, -1}));  // one slot left: not enough
  EXPECT_EQ(pipeline->vertex_count, VertexPipeline::VERTEX_CAPACITY);

  pipeline->index_count = 0;
  pipeline->vertex_count = 4;
  batch(cut_triangle);
  while (pipeline->index_count < VertexPipeline::INDEX_CAPACITY) batch({inside});
  pipeline->clip_triangles();
  EXPECT_EQ(pipeline->index_count, VertexPipeline::INDEX_CAPACITY);
  EXPECT_EQ(std::vector<int32_t>(pipeline->indices, pipeline->indices + 4), (std::vector<int32_t>{-1, -1, -1, inside}));
}

TEST_F(ClipperTest, Lines) {
  raster.varyings = 3;
  // From x = 2w to the centre, with colours: cut at x = w, halfway.
  const int32_t a = put(2 * ONE, 0, 0, ONE, {ONE, 0, ONE / 2});
  const int32_t b = put(0, 0, 0, ONE, {0, ONE, ONE / 2});
  // Past the top right corner: about 0.58 from each end, more than the whole.
  const int32_t c = put(ONE / 2, ONE * 17 / 10, 0, ONE);
  const int32_t d = put(ONE * 17 / 10, ONE / 2, 0, ONE);
  // Both ends beyond the right plane.
  const int32_t e = put(2 * ONE, 0, 0, ONE);
  const int32_t f = put(3 * ONE, 0, 0, ONE);
  const int32_t g = put(-ONE / 2, 0, 0, ONE);
  const int32_t k = put(ONE / 2, ONE / 4, 0, ONE);
  batch({a, b, c, d, e, f, g, k, g});  // the last entry is no whole line
  for (int32_t& v : pipeline->vertices[8].varyings) v = 0x5A5A5A5A;
  pipeline->clip_lines();
  EXPECT_EQ(entries(), (std::vector<int32_t>{8, b, -1, -1, -1, -1, g, k, g}));
  ASSERT_EQ(pipeline->vertex_count, 9);
  const ScreenVertex& cut = slot(8);
  EXPECT_EQ(std::vector<int32_t>({cut.x, cut.y, cut.w}), std::vector<int32_t>({ONE, 0, ONE}));
  EXPECT_EQ(std::vector<int32_t>(cut.varyings, cut.varyings + 4),
            std::vector<int32_t>({ONE / 2, ONE / 2, ONE / 2, 0x5A5A5A5A}));
}

TEST_F(ClipperTest, Points) {
  const int32_t big = 0x60000000;  // 24576.0: w + x and w - x leave 32 bits
  batch({put(ONE, 0, 0, ONE), put(ONE + 1, 0, 0, ONE), put(0, 0, 0, 0), put(-big, big, -big, big),
         put(INT32_MAX, 0, 0, -INT32_MAX), put(-INT32_MAX, 0, 0, INT32_MAX), put(0, 0, -ONE - 1, ONE)});
  pipeline->cull_points();
  EXPECT_EQ(entries(), (std::vector<int32_t>{0, -1, 2, 3, -1, 5, -1}));
}

// Random batches of 32 triangles, many corners on planes and some at the
// ends of the int32 range: the clipper stays inside its arrays, keeps the
// fields around them, and every corner it keeps lies in the volume.
TEST_F(ClipperTest, RandomBatchesStayInsideTheirArrays) {
  std::mt19937 random(14);
  const auto pick = [&random](int32_t lo, int32_t hi) {
    return std::uniform_int_distribution<int32_t>(lo, hi)(random);
  };
  for (int round = 0; round < 400; ++round) {
    const bool extreme = round % 5 == 4;
    raster.varyings = pick(0, 6);
    pipeline->index_count = pipeline->vertex_count = 0;
    int32_t largest = 0;
    for (int32_t corner = 0; corner < VertexPipeline::TRIANGLE_BATCH; ++corner) {
      const int32_t w = extreme ? pick(-INT32_MAX, INT32_MAX) : pick(ONE / 8, 4 * ONE);
      int32_t c[3];
      for (int32_t& v : c) {
        switch (pick(0, 3)) {
          case 0: v = w; break;  // on a plane
          case 1: v = -w; break;
          default: v = extreme ? pick(-INT32_MAX, INT32_MAX) : pick(-4 * w, 4 * w);
        }
        largest = std::max(largest, std::abs(v));
      }
      largest = std::max(largest, std::abs(w));
      std::vector<int32_t> varyings(8);
      for (int32_t& v : varyings) v = pick(-ONE, ONE);
      batch({put(c[0], c[1], c[2], w, varyings)});
    }
    const VertexPipeline& p = *pipeline;
    const int32_t centre = p.centre_x, depth = p.depth_half, cull = p.cull_mode;
    pipeline->clip_triangles();

    ASSERT_LE(p.vertex_count, VertexPipeline::VERTEX_CAPACITY);
    ASSERT_LE(p.index_count, VertexPipeline::INDEX_CAPACITY);
    ASSERT_EQ(p.index_count % 3, 0);
    ASSERT_EQ(p.rasterizer, &raster);
    ASSERT_EQ(std::vector<int32_t>({p.centre_x, p.depth_half, p.cull_mode}), std::vector<int32_t>({centre, depth, cull}));
    // The 16.16 reciprocal of a long edge's distance keeps about 12 bits.
    const int64_t tolerance = 16 + largest / 2048;
    for (int32_t i = 0; i < p.index_count; i += 3) {
      if (p.indices[i] < 0) continue;
      for (int k = 0; k < 3; ++k) {
        const int32_t s = p.indices[i + k];
        ASSERT_GE(s, 0);
        ASSERT_LT(s, p.vertex_count);
        if (extreme) continue;
        const ScreenVertex& v = p.vertices[s];
        for (int32_t axis : {v.x, v.y, v.z})
          ASSERT_LE(std::abs(int64_t{axis}), int64_t{v.w} + tolerance) << "round " << round << ", slot " << s;
      }
    }
  }
}

}  // namespace
