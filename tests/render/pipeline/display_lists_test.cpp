// Display lists and the meshes draw_vertex_array builds: recorded into an
// open list, a mesh can be read back whole.
#include <gtest/gtest.h>

#include <vector>

#include "render/pipeline/render_state.h"
#include "tests/runtime/core/counting_allocator.h"

namespace {

class DisplayLists : public ::testing::Test {
 protected:
  std::vector<uint16_t> colour = std::vector<uint16_t>(64 * 64, 0x1234);
  std::vector<int16_t> depth = std::vector<int16_t>(64 * 64, 0x7F7F);

  void SetUp() override { reset_render_state(colour.data(), depth.data(), 64, 64); }
  void TearDown() override { reset_render_state(nullptr, nullptr, 0, 0); }

  // Records one draw_vertex_array call into a fresh list and returns it.
  const MeshBuffer& record(int32_t primitive, int32_t count, const std::vector<float>& data, int32_t has_z,
                           int32_t has_normal, int32_t has_uv, int32_t has_color, int32_t color_slots) {
    const int32_t list = alloc_display_lists(1);
    begin_display_list(list);
    draw_vertex_array(primitive, count, data.data(), has_z, has_normal, has_uv, has_color, color_slots);
    end_display_list();
    return render_state.lists[list];
  }
};

std::vector<int32_t> indices_of(const MeshBuffer& mesh) {
  return std::vector<int32_t>(mesh.indices, mesh.indices + mesh.index_count);
}

// x, y, u, v per vertex: vertex i at (i, 2i), uv (i / 4, 1 - i / 4).
std::vector<float> plain_vertices(int32_t count) {
  std::vector<float> data;
  for (int32_t i = 0; i < count; ++i) data.insert(data.end(), {float(i), float(2 * i), i / 4.0f, 1 - i / 4.0f});
  return data;
}

TEST_F(DisplayLists, IndicesOfEachPrimitive) {
  struct Case {
    int32_t primitive, count;
    std::vector<int32_t> indices;
  };
  const Case cases[] = {
      {6, 4, {0, 1, 2, 0, 2, 3}},
      {6, 5, {0, 1, 2, 0, 2, 3, 0, 3, 4}},
      {5, 4, {0, 1, 2, 2, 1, 3}},
      {5, 6, {0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5}},
      {4, 4, {0, 1, 2}},  // the fourth vertex is converted, not drawn
      {4, 6, {0, 1, 2, 3, 4, 5}},
      {6, 2, {}},
      {4, 0, {}},
      {7, 5, {}},  // not a primitive: vertices only
  };
  for (const Case& c : cases) {
    const MeshBuffer& mesh = record(c.primitive, c.count, plain_vertices(c.count), 0, 0, 1, 0, 0);
    EXPECT_EQ(indices_of(mesh), c.indices) << c.primitive << " x " << c.count;
    ASSERT_EQ(mesh.vertex_count, c.count);
    for (int32_t i = 0; i < c.count; ++i) EXPECT_EQ(mesh.vertices[i].y, i * 0x20000);
  }
}

TEST_F(DisplayLists, VertexLayouts) {
  struct Case {
    const char* what;
    int32_t has_z, has_normal, has_uv, has_color, color_slots;
    std::vector<float> floats;  // one vertex
    FixedVertex expected;       // x, y, z, nx, ny, nz, r, g, b, u, v
  };
  const Case cases[] = {
      {"x y u v", 0, 0, 1, 0, 0, {1.5f, -2, 0.25f, 0.75f}, {0x18000, -0x20000, 0, 0, 0, 0, 0x10000, 0x10000, 0x10000, 0x4000, 0xC000}},
      {"uv places without texture coordinates", 0, 0, 0, 0, 0, {1, 2, 9, 9}, {0x10000, 0x20000, 0, 0, 0, 0, 0x10000, 0x10000, 0x10000, 0, 0}},
      {"colour", 0, 0, 1, 1, 1, {1, 2, 0.5f, 0.5f, 0.5f, 0.25f, 1, 7},
       {0x10000, 0x20000, 0, 0, 0, 0, 0x8000, 0x4000, 0x10000, 0x8000, 0x8000}},
      {"colour slots without colour are white", 0, 0, 1, 0, 1, {1, 2, 0.5f, 0.5f, 0.1f, 0.2f, 0.3f, 7},
       {0x10000, 0x20000, 0, 0, 0, 0, 0x10000, 0x10000, 0x10000, 0x8000, 0x8000}},
      {"colour without colour slots", 0, 0, 1, 1, 0, {1, 2, 0.5f, 0.5f, 0, 1, 0, 7}, {0x10000, 0x20000, 0, 0, 0, 0, 0, 0x10000, 0, 0x8000, 0x8000}},
      {"no z, normals", 0, 1, 1, 0, 1, {1, 2, 0.5f, -1, 0.25f, 0.5f, 3, 3, 3, 3},
       {0x10000, 0x20000, 0, 0x8000, -0x10000, 0, 0x10000, 0x10000, 0x10000, 0x4000, 0x8000}},
      {"the 3D engine's layout", 1, 1, 1, 1, 1, {1, 2, 3, 0, 0, 1, 0.5f, 0.25f, 1, 0, 0, 1},
       {0x10000, 0x20000, 0x30000, 0, 0, 0x10000, 0x10000, 0, 0, 0x8000, 0x4000}},
  };
  for (const Case& c : cases) {
    // Two vertices, so the second shows the stride of the layout.
    std::vector<float> data = c.floats;
    data.insert(data.end(), c.floats.begin(), c.floats.end());
    data[c.floats.size()] += 1;  // second vertex: x + 1.0
    const MeshBuffer& mesh = record(4, 2, data, c.has_z, c.has_normal, c.has_uv, c.has_color, c.color_slots);
    ASSERT_EQ(mesh.vertex_count, 2) << c.what;
    for (int32_t i = 0; i < 2; ++i) {
      FixedVertex e = c.expected;
      e.x += i * 0x10000;
      const FixedVertex& v = mesh.vertices[i];
      EXPECT_EQ(std::vector<int32_t>({v.x, v.y, v.z, v.nx, v.ny, v.nz, v.r, v.g, v.b, v.u, v.v}),
                std::vector<int32_t>({e.x, e.y, e.z, e.nx, e.ny, e.nz, e.r, e.g, e.b, e.u, e.v}))
          << c.what << ", vertex " << i;
    }
    EXPECT_EQ(mesh.has_normals, c.has_normal) << c.what;
    EXPECT_EQ(mesh.has_colors, c.has_color) << c.what;
    EXPECT_EQ(mesh.has_texcoords, c.has_uv) << c.what;
  }
}

TEST_F(DisplayLists, CapacitiesAndContentsThroughGrowth) {
  EXPECT_EQ(alloc_display_lists(3), 0);
  EXPECT_EQ(render_state.list_capacity, 512);
  begin_display_list(1);
  draw_vertex_array(6, 5, plain_vertices(5).data(), 0, 0, 1, 0, 0);
  end_display_list();

  EXPECT_EQ(alloc_display_lists(509), 3);  // 512 needed: not below the capacity
  EXPECT_EQ(render_state.list_capacity, 512);
  EXPECT_EQ(render_state.list_count, 512);
  EXPECT_EQ(alloc_display_lists(1), 512);
  EXPECT_EQ(render_state.list_capacity, 640);
  EXPECT_EQ(alloc_display_lists(0), 513);
  EXPECT_EQ(render_state.list_count, 513);

  const MeshBuffer& kept = render_state.lists[1];
  EXPECT_EQ(indices_of(kept), (std::vector<int32_t>{0, 1, 2, 0, 2, 3, 0, 3, 4}));
  ASSERT_EQ(kept.vertex_count, 5);
  EXPECT_EQ(kept.vertices[4].x, 0x40000);
  EXPECT_EQ(kept.has_texcoords, 1);
  EXPECT_EQ(render_state.lists[0].vertex_count, 0);

  EXPECT_EQ(alloc_display_lists(-1), 513);  // nothing to make room for
  EXPECT_EQ(render_state.list_count, 513);
}

// The table grows as its callers add lists one at a time, as a world of
// many meshes does: each growth takes one block and moves the lists into it
// with their storage, and the blocks grow by a quarter or more at a time, so
// adding n lists moves each a bounded number of times.
TEST_F(DisplayLists, GrowingTheTableMovesItsListsAndCostsInProportion) {
  constexpr int32_t LISTS = 20000;
  std::vector<const FixedVertex*> storage;
  for (int32_t i = 0; i < 600; ++i) storage.push_back(record(6, 3 + i % 5, plain_vertices(3 + i % 5), 0, 0, 1, 0, 0).vertices);
  const int64_t allocations = allocation_log.count;
  const int64_t bytes = allocation_log.bytes;
  while (render_state.list_count < LISTS) alloc_display_lists(1);
  // The table's blocks alone, and all of them together a few times the last.
  EXPECT_LE(allocation_log.count - allocations, 32);
  EXPECT_LE(allocation_log.bytes - bytes, int64_t{8} * LISTS * static_cast<int64_t>(sizeof(MeshBuffer)));
  for (int32_t i = 0; i < 600; ++i) {
    const MeshBuffer& list = render_state.lists[i];
    ASSERT_EQ(list.vertices, storage[static_cast<size_t>(i)]) << i;
    ASSERT_EQ(list.vertex_count, 3 + i % 5) << i;
    ASSERT_EQ(list.vertices[2].x, 0x20000) << i;
  }
}

// When memory refuses a growth, whichever allocation it is, the table keeps
// every list as it was and adds none.
TEST_F(DisplayLists, AGrowthWithoutMemoryLeavesEveryList) {
  for (int64_t refused = 1; refused <= 3; ++refused) {
    reset_render_state(colour.data(), depth.data(), 64, 64);
    record(6, 4, plain_vertices(4), 0, 0, 1, 0, 0);
    alloc_display_lists(render_state.list_capacity - render_state.list_count);
    allocation_log.fail_in = refused;
    const int32_t first = alloc_display_lists(1);
    allocation_log.fail_in = 0;
    allocation_log.fail_next = false;
    EXPECT_EQ(first, 512) << refused;
    EXPECT_TRUE(render_state.list_count == 512 || render_state.list_count == 513) << refused;
    EXPECT_EQ(indices_of(render_state.lists[0]), (std::vector<int32_t>{0, 1, 2, 0, 2, 3})) << refused;
    EXPECT_EQ(render_state.lists[0].vertex_count, 4) << refused;
  }
}

// A list holds room for what was recorded into it, however large the
// meshes drawn before it were.
TEST_F(DisplayLists, AListTakesRoomForWhatItHolds) {
  draw_vertex_array(6, 20000, plain_vertices(20000).data(), 0, 0, 1, 0, 0);
  const MeshBuffer& small = record(6, 3, plain_vertices(3), 0, 0, 1, 0, 0);
  EXPECT_EQ(small.vertex_count, 3);
  EXPECT_LE(small.vertex_capacity, 4);
  EXPECT_LE(small.index_capacity, 4);
  const MeshBuffer& empty = record(6, 0, plain_vertices(0), 0, 0, 1, 0, 0);
  EXPECT_EQ(empty.vertices, nullptr);
  EXPECT_EQ(empty.indices, nullptr);
}

TEST_F(DisplayLists, RecordingKeepsTheLastMeshAndDrawsNothing) {
  const int32_t list = alloc_display_lists(2);
  begin_display_list(list + 1);
  draw_vertex_array(6, 6, plain_vertices(6).data(), 0, 0, 1, 0, 0);
  const std::vector<float> coloured(3 * 8, 0.5f);  // x, y, u, v, r, g, b, a
  draw_vertex_array(4, 3, coloured.data(), 0, 0, 0, 1, 1);
  end_display_list();
  const MeshBuffer& mesh = render_state.lists[list + 1];
  EXPECT_EQ(indices_of(mesh), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(mesh.vertex_count, 3);
  EXPECT_EQ(mesh.has_texcoords, 0);
  EXPECT_EQ(mesh.has_colors, 1);

  // Beginning a list again empties it; its storage stays.
  const FixedVertex* storage = mesh.vertices;
  begin_display_list(list + 1);
  EXPECT_EQ(render_state.open_list, list + 1);
  EXPECT_EQ(mesh.vertex_count, 0);
  EXPECT_EQ(mesh.index_count, 0);
  EXPECT_EQ(mesh.vertices, storage);
  end_display_list();
  EXPECT_EQ(render_state.open_list, -1);
  for (uint16_t p : colour) ASSERT_EQ(p, 0x1234);
}

TEST_F(DisplayLists, NumbersOutsideTheListsAreIgnored) {
  const int32_t first = alloc_display_lists(2);
  begin_display_list(first);
  draw_vertex_array(6, 4, plain_vertices(4).data(), 0, 0, 1, 0, 0);
  end_display_list();

  for (int32_t bad : {-1, -7, 2, 1000, INT32_MIN, INT32_MAX}) {
    begin_display_list(bad);
    EXPECT_EQ(render_state.open_list, -1) << bad;
  }
  // A list open while a bad number is asked for stays the target.
  begin_display_list(first);
  begin_display_list(5);
  EXPECT_EQ(render_state.open_list, first);
  end_display_list();

  // Calls with bad numbers, an empty range, or one that a reset dropped.
  call_display_lists(first, 0);
  call_display_lists(first, -3);
  call_display_lists(-5, 3);
  call_display_lists(INT32_MAX, INT32_MAX);
  call_display_lists(INT32_MIN, 2);
  reset_render_state(colour.data(), depth.data(), 64, 64);
  call_display_lists(first, 2);
  begin_display_list(first);
  EXPECT_EQ(render_state.open_list, -1);
  EXPECT_EQ(render_state.list_count, 0);

  // A negative vertex count, or a missing array, records nothing.
  const int32_t list = alloc_display_lists(1);
  begin_display_list(list);
  draw_vertex_array(6, 4, plain_vertices(4).data(), 0, 0, 1, 0, 0);
  draw_vertex_array(6, -4, plain_vertices(4).data(), 0, 0, 1, 0, 0);
  draw_vertex_array(6, 4, nullptr, 0, 0, 1, 0, 0);
  end_display_list();
  EXPECT_EQ(render_state.lists[list].index_count, 6);
}

}  // namespace
