#include "engine3d/display_list_pool.h"

#include <gtest/gtest.h>

#include "engine3d/rainbows3d.h"
#include "render/pipeline/render_state.h"
#include "tests/runtime/core/counting_allocator.h"

namespace {

// One frame of `triangles` red triangles.
void fill(MeshObjectX& mesh, int32_t triangles) {
  resize_frame_array(mesh.frames, 1);
  mesh.frames.count = 1;
  MeshVertex v{};
  v.material = MATERIAL_TRIANGLES;
  mesh.frames.data[0].stream.append(v);
  v.material = 0x0000FF;
  for (int32_t i = 0; i < 3 * triangles; ++i) {
    v.x = static_cast<float>(i);
    mesh.frames.data[0].stream.append(v);
  }
  mesh.build_material_list();
}

// The pipeline cannot add a list for one mesh; the next mesh then gets the
// numbers the pipeline hands out next. The first must neither keep those
// numbers nor record into a list another mesh owns.
TEST(DisplayListPool, AMeshKeepsOnlyTheListsItReceived) {
  reset_render_state(nullptr, nullptr, 0, 0);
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
  allocation_log.fail_next = true;
  refused.compile();
  allocation_log.fail_next = false;
  EXPECT_EQ(refused.display_lists.count, 0);  // so drawing it draws nothing
  EXPECT_EQ(render_state.lists[owned].vertex_count, 3);

  MeshObjectX next;
  fill(next, 3);
  next.compile();
  ASSERT_EQ(next.display_lists.count, 1);
  EXPECT_EQ(render_state.lists[next.display_lists.data[0]].vertex_count, 9);

  // Compiled again, it gets a list of its own.
  refused.compile();
  ASSERT_EQ(refused.display_lists.count, 1);
  const int32_t own = refused.display_lists.data[0];
  EXPECT_NE(own, owned);
  EXPECT_NE(own, next.display_lists.data[0]);
  EXPECT_EQ(render_state.lists[own].vertex_count, 6);
  EXPECT_EQ(render_state.lists[next.display_lists.data[0]].vertex_count, 9);
}

}  // namespace
