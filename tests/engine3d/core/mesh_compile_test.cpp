// What compiling a mesh takes: its storage against the mesh's size.
#include <gtest/gtest.h>

#include <cstdint>

#include "engine3d/core/rainbows3d.h"
#include "render/pipeline/render_state.h"
#include "tests/runtime/core/counting_allocator.h"

namespace {

// A compile holds a frame's triangle list and its collision copy, one block
// of floats handed to the pipeline and the display list recorded from it,
// each of the mesh's size, and nothing beyond them: no scratch copy of the
// list that stays behind, however large the mesh.
TEST(MeshCompile, StorageInProportionToTheMesh) {
  constexpr int32_t VERTICES = 30000;
  reset_render_state(nullptr, nullptr, 0, 0);
  MeshObjectX mesh;
  resize_frame_array(mesh.frames, 1);
  mesh.frames.count = 1;
  GrowableArray<MeshVertex>& stream = mesh.frames.data[0].stream;
  MeshVertex v{};
  v.material = MATERIAL_STRIP;
  stream.append(v);
  v.material = 0x0000FF;
  for (int32_t i = 0; i < VERTICES; ++i) {
    v.x = static_cast<float>(i / 2);
    v.y = static_cast<float>(i % 2);
    stream.append(v);
  }
  mesh.build_material_list();

  const int64_t corners = 3 * int64_t{VERTICES - 2};
  const int64_t per_corner = 2 * sizeof(MeshVertex) + 12 * sizeof(float) + sizeof(FixedVertex) + sizeof(int32_t);
  const int64_t before = allocation_log.bytes;
  ASSERT_EQ(mesh.try_compile(), 1);
  EXPECT_LE(allocation_log.bytes - before, corners * per_corner + (64 << 10));
  ASSERT_EQ(mesh.display_lists.count, 1);
  const MeshBuffer& list = render_state.lists[mesh.display_lists.data[0]];
  EXPECT_EQ(list.vertex_count, corners);
  EXPECT_EQ(list.index_count, corners);
  EXPECT_EQ(mesh.collision_triangles.count, corners);
  reset_render_state(nullptr, nullptr, 0, 0);
}

}  // namespace
