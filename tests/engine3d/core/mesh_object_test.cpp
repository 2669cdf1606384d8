/*
 * Checks a mesh and its frames as plain storage, with nothing drawn or compiled. A helper fills a
 * mesh so that each list, flag and display list has something to lose, and the tests then clear
 * it, copy frames or resize the frame array and look at counts, capacities and block addresses.
 * Equal addresses before and after show that a block was reused or moved instead of copied. Two
 * tests build the material list and check the index written back into the stream vertices.
 * Throughout, the resize call makes room only, so the tests set the frame count themselves
 * afterwards.
 */
#include "engine3d/core/mesh_object.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Red sits in the low byte of a colour.
constexpr uint32_t RED = 0x0000FF;
constexpr uint32_t GREEN = 0x00FF00;

// The x coordinate serves as the vertex's identity, so a test can tell which vertex ended up
// where.
MeshVertex vertex(float x, uint32_t material = RED) {
  MeshVertex v{};
  v.x = x;
  v.material = material;
  return v;
}

// A mesh with `frames` frames of `vertices` stream vertices and one triangle each.
void fill(MeshObject& mesh, int32_t frames, int32_t vertices) {
  // Room first, then the count: the resize leaves the count alone, and the frames may be indexed
  // only once the room exists.
  resize_frame_array(mesh.frames, frames);
  mesh.frames.count = frames;
  for (int32_t f = 0; f < frames; ++f) {
    // Frame 1's third vertex gets x = 1 * 1000 + 2 = 1002, which no other frame shares as long as
    // a frame has at most 1000 vertices.
    for (int32_t i = 0; i < vertices; ++i) mesh.frames.data[f].stream.append(vertex(static_cast<float>(f * 1000 + i)));
    for (int32_t i = 0; i < 3; ++i) mesh.frames.data[f].triangles.append(vertex(-1.0f));
  }
  mesh.materials.append(RED);
  mesh.collision_triangles.append(vertex(0.0f));
  mesh.display_lists.append(7);
  mesh.normals_done = 1;
  mesh.uv_vectors_done = 1;
}

TEST(MeshObject, ClearWithoutFreeingKeepsEveryBufferForReuse) {
  MeshObject mesh;
  fill(mesh, 3, 10);
  MeshVertex* stream_block = mesh.frames.data[2].stream.data;
  mesh.clear(0);
  EXPECT_EQ(mesh.frames.count, 0);
  EXPECT_EQ(mesh.frames.capacity, 512);
  EXPECT_EQ(mesh.materials.count, 0);
  EXPECT_EQ(mesh.materials.capacity, 512);
  EXPECT_EQ(mesh.collision_triangles.capacity, 512);
  EXPECT_EQ(mesh.normals_done + mesh.uv_vectors_done, 0);
  // The display list outlives the clear, although the geometry it was recorded from is gone.
  EXPECT_EQ(mesh.display_lists.count, 1);

  // Taken into use again without a new block, the frames are empty.
  MeshFrame* frame_block = mesh.frames.data;
  resize_frame_array(mesh.frames, 3);
  EXPECT_EQ(mesh.frames.data, frame_block);
  mesh.frames.count = 3;
  for (int32_t f = 0; f < 3; ++f) {
    EXPECT_EQ(mesh.frames.data[f].stream.count, 0);
    EXPECT_EQ(mesh.frames.data[f].triangles.count, 0);
    EXPECT_EQ(mesh.frames.data[f].stream.capacity, 512);
  }
  // The frame's own stream block survived too: clearing resets the counts inside the frames and
  // does not destroy them.
  EXPECT_EQ(mesh.frames.data[2].stream.data, stream_block);
}

TEST(MeshObject, ClearWithFreeingReleasesAllButTheDisplayLists) {
  MeshObject mesh;
  fill(mesh, 2, 4);
  mesh.clear(1);
  EXPECT_EQ(mesh.frames.data, nullptr);
  EXPECT_EQ(mesh.frames.capacity, 0);
  EXPECT_EQ(mesh.materials.data, nullptr);
  EXPECT_EQ(mesh.collision_triangles.data, nullptr);
  // The growth settings stay after the block is freed, so the array can grow again by the same
  // rule.
  EXPECT_EQ(mesh.frames.step, 128);
  EXPECT_EQ(mesh.frames.minimum, 512);
  ASSERT_EQ(mesh.display_lists.count, 1);
  EXPECT_EQ(mesh.display_lists.data[0], 7);
  mesh.clear_forward(0x100);  // low 8 bits: 0, without freeing
  EXPECT_EQ(mesh.display_lists.count, 1);
}

TEST(MeshObject, MaterialListInFirstMetOrderWithMarkers) {
  MeshObject mesh;
  resize_frame_array(mesh.frames, 1);
  mesh.frames.count = 1;
  auto& stream = mesh.frames.data[0].stream;
  // The marker takes entry 0 like a colour, the two reds share entry 1 and green gets 2.
  for (uint32_t material : {MATERIAL_FAN, RED, RED, GREEN}) stream.append(vertex(0.0f, material));
  mesh.materials.append(0x123456);  // stale entries go
  mesh.build_material_list();
  EXPECT_EQ(std::vector<uint32_t>(mesh.materials.data, mesh.materials.data + mesh.materials.count),
            (std::vector<uint32_t>{MATERIAL_FAN, RED, GREEN}));
  std::vector<int> indices;
  for (int32_t i = 0; i < stream.count; ++i) indices.push_back(stream.data[i].material_index);
  EXPECT_EQ(indices, (std::vector<int>{0, 1, 1, 2}));
}

TEST(MeshObject, The257thMaterialKeepsItsOwnIndex) {
  MeshObject mesh;
  resize_frame_array(mesh.frames, 2);
  mesh.frames.count = 2;
  // The materials 0 to 256 are spread over two frames, so the numbering has to run on from one
  // frame to the next. Material 256 is at position 256 - 200 = 56 of the second stream. An index
  // cut to 8 bits would turn 256 into 0, the index of the first material.
  for (uint32_t m = 0; m < 200; ++m) mesh.frames.data[0].stream.append(vertex(0.0f, m));
  for (uint32_t m = 200; m < 257; ++m) mesh.frames.data[1].stream.append(vertex(0.0f, m));
  mesh.build_material_list();
  ASSERT_EQ(mesh.materials.count, 257);
  EXPECT_EQ(mesh.materials.data[256], 256u);
  EXPECT_EQ(mesh.frames.data[1].stream.data[56].material_index, 256u);
  EXPECT_EQ(mesh.frames.data[1].stream.data[55].material_index, 255u);
}

TEST(MeshFrame, AssignCopiesBothListsIntoExactRoomAndKeepsItsSphere) {
  MeshFrame source;
  for (int i = 0; i < 512; ++i) source.stream.append(vertex(static_cast<float>(i)));
  source.triangles.append(vertex(9.0f));
  source.radius = 5.0f;
  MeshFrame target;
  // Values unlike the source's show that the sphere is left as it was and is not copied with the
  // lists.
  target.radius = 2.0f;
  target.centre[1] = 3.0f;
  target.assign(source);
  EXPECT_EQ(target.stream.count, 512);
  EXPECT_EQ(target.stream.capacity, 512);
  EXPECT_EQ(target.stream.data[511].x, 511.0f);
  EXPECT_EQ(target.triangles.count, 1);
  EXPECT_EQ(target.radius, 2.0f);
  EXPECT_EQ(target.centre[1], 3.0f);

  // Into a frame that already has room: no new block.
  MeshVertex* block = target.stream.data;
  MeshFrame small;
  small.stream.append(vertex(1.0f));
  // The second assignment goes from 512 vertices to 1: the larger block stays, only the count
  // drops, and the target's old triangle goes because the source has none.
  target.assign(small);
  EXPECT_EQ(target.stream.data, block);
  EXPECT_EQ(target.stream.count, 1);
  EXPECT_EQ(target.triangles.count, 0);
}

TEST(MeshFrame, FrameArrayGrowsByTheRuleAndCarriesItsFrames) {
  struct Case {
    int32_t n;
    int32_t capacity;
  };
  // Starting from an empty array, capacity is 512 at first and then rises in steps of 128: 513
  // needs one step, 512 + 128 = 640, and 1000 needs four, 512 + 4 * 128 = 1024.
  for (Case c : {Case{1, 512}, Case{512, 512}, Case{513, 640}, Case{1000, 1024}}) {
    GrowableArray<MeshFrame> frames;
    resize_frame_array(frames, c.n);
    EXPECT_EQ(frames.capacity, c.capacity) << c.n;
    EXPECT_EQ(frames.count, 0);
  }

  MeshObject mesh;
  fill(mesh, 2, 3);
  mesh.frames.data[1].radius = 4.5f;
  mesh.frames.data[1].centre[2] = -1.0f;
  MeshFrame* old_block = mesh.frames.data;
  const MeshVertex* stream_block = mesh.frames.data[1].stream.data;
  resize_frame_array(mesh.frames, 511);  // below the capacity: nothing
  EXPECT_EQ(mesh.frames.data, old_block);
  // Only a capacity above the request counts as enough, so a request equal to it moves the frames
  // even though the capacity stays 512. Pointers to frames taken before such a call are stale
  // after it.
  resize_frame_array(mesh.frames, 512);  // exactly the capacity: a new block
  EXPECT_NE(mesh.frames.data, old_block);
  EXPECT_EQ(mesh.frames.capacity, 512);
  ASSERT_EQ(mesh.frames.count, 2);
  EXPECT_EQ(mesh.frames.data[1].stream.count, 3);
  EXPECT_EQ(mesh.frames.data[1].stream.data, stream_block);  // moved, not copied
  EXPECT_EQ(mesh.frames.data[1].stream.data[2].x, 1002.0f);
  EXPECT_EQ(mesh.frames.data[1].triangles.count, 3);
  EXPECT_EQ(mesh.frames.data[1].radius, 4.5f);
  EXPECT_EQ(mesh.frames.data[1].centre[2], -1.0f);
}

}  // namespace
