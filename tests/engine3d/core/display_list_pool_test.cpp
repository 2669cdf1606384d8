#include "engine3d/core/display_list_pool.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine3d/core/rainbows3d.h"
#include "render/pipeline/render_state.h"
#include "tests/runtime/core/counting_allocator.h"

namespace {

// One frame of `triangles` red triangles, each covering a corner of the view.
void fill(MeshObjectX& mesh, int32_t triangles) {
  resize_frame_array(mesh.frames, 1);
  mesh.frames.count = 1;
  MeshVertex v{};
  v.material = MATERIAL_TRIANGLES;
  mesh.frames.data[0].stream.append(v);
  v.material = 0x0000FF;
  const float corners[3][2] = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {-1.0f, 1.0f}};
  for (int32_t i = 0; i < 3 * triangles; ++i) {
    v.x = corners[i % 3][0];
    v.y = corners[i % 3][1];
    mesh.frames.data[0].stream.append(v);
  }
  mesh.build_material_list();
}

// The pipeline cannot add a list for one mesh, whose compile then fails and
// leaves it empty; the next mesh gets the numbers the pipeline hands out
// next. The first must neither keep those numbers nor record into a list
// another mesh owns.
TEST(DisplayListPool, AMeshKeepsOnlyTheListsItReceived) {
  std::vector<uint16_t> colour(64 * 64, 0x1234);
  std::vector<int16_t> depth(64 * 64, 0x7F7F);
  reset_render_state(colour.data(), depth.data(), 64, 64);
  set_viewport(0, 0, 64, 64);
  set_cull_face(0);
  set_ortho(-1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f);
  render_state.stack_top = 0;
  load_identity();
  MeshObjectX owner;
  fill(owner, 1);
  owner.compile();
  ASSERT_EQ(owner.display_lists.count, 1);
  const int32_t owned = owner.display_lists.data[0];
  ASSERT_EQ(render_state.lists[owned].vertex_count, 3);
  // Every list the block holds is taken: the next one needs a new block.
  alloc_display_lists(render_state.list_capacity - render_state.list_count);

  // Room everywhere else (a fresh list of numbers is zero-filled), so the
  // pipeline's block is the one allocation that fails.
  MeshObjectX refused;
  fill(refused, 2);
  refused.frames.data[0].triangles.reserve(6);
  refused.collision_triangles.reserve(6);
  refused.display_lists.reserve(1);
  // The compile takes its vertex block first, then asks the pipeline.
  allocation_log.fail_in = 2;
  EXPECT_EQ(refused.try_compile(), 0);
  allocation_log.fail_in = 0;
  allocation_log.fail_next = false;
  EXPECT_EQ(refused.frames.count, 0);
  EXPECT_EQ(refused.display_lists.count, 0);  // so drawing it draws nothing
  EXPECT_EQ(render_state.lists[owned].vertex_count, 3);
  // Nor did the compile draw it at once for want of a list to record into.
  EXPECT_EQ(colour, std::vector<uint16_t>(64 * 64, 0x1234));

  MeshObjectX next;
  fill(next, 3);
  next.compile();
  ASSERT_EQ(next.display_lists.count, 1);
  EXPECT_EQ(render_state.lists[next.display_lists.data[0]].vertex_count, 9);

  // Filled and compiled again, it gets a list of its own.
  fill(refused, 2);
  refused.compile();
  ASSERT_EQ(refused.display_lists.count, 1);
  const int32_t own = refused.display_lists.data[0];
  EXPECT_NE(own, owned);
  EXPECT_NE(own, next.display_lists.data[0]);
  EXPECT_EQ(render_state.lists[own].vertex_count, 6);
  EXPECT_EQ(render_state.lists[next.display_lists.data[0]].vertex_count, 9);
  reset_render_state(nullptr, nullptr, 0, 0);
}

}  // namespace
