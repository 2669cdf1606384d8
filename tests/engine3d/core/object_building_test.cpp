/*
 * Follows objects from single vertices to recorded display lists. Most tests open a slot with
 * begin_object, add vertices and markers, close it with end_object and inspect the resulting mesh,
 * while a few fill a mesh by hand to reach compiling, bounding spheres or array growth directly.
 * An observer on the pipeline's vertex-array call copies what compiling submits into a shared list
 * that is emptied before each test. The render state is global as well, so it is reset there too.
 * The last test swaps the allocator behind the growable lists to count how often a stream moves.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/core/display_list_pool.h"
#include "engine3d/core/rainbows3d.h"
#include "render/pipeline/render_state.h"

namespace {

constexpr uint32_t RED = 0x0000FF;

// What compiling handed to the pipeline, one entry per draw_vertex_array.
struct Recorded {
  // Counted in vertices; the data holds 12 floats for each.
  int32_t count;
  int32_t has_colour;
  std::vector<float> data;
};
// Shared by the observer and the tests, because the observer is a plain function and has no access
// to the fixture.
std::vector<Recorded> recorded;

// Copies the floats, so a test can look at them after the draw call has returned. With 12 floats
// per vertex, x is at offset 0 and r at offset 8.
void record(int32_t primitive, int32_t count, const float* data, int32_t has_z, int32_t has_normal, int32_t has_uv,
            int32_t has_colour, int32_t colour_slots) {
  EXPECT_EQ(primitive, 4);
  EXPECT_EQ(has_z + has_normal + has_uv + colour_slots, 4);
  recorded.push_back({count, has_colour, std::vector<float>(data, data + 12 * count)});
}

// Gives each test its own scene, a reset pipeline and an empty record.
class ObjectBuilding : public testing::Test {
 protected:
  void SetUp() override {
    reset_render_state(nullptr, nullptr, 0, 0);
    recorded.clear();
    draw_vertex_array_observer = record;
  }
  // Without this, draws made by later tests would still run the checks in record.
  void TearDown() override { draw_vertex_array_observer = nullptr; }

  ObjectSlot& slot(int32_t n) { return scene->slots.data[n]; }
  // Valid only while the slot holds an object; a test that has emptied the slot must look at the
  // object count instead.
  MeshObjectX& mesh(int32_t n) { return slot(n).objects.data[0]; }

  std::unique_ptr<Rainbows3D> scene = std::make_unique<Rainbows3D>(nullptr);
};

using Triangle = std::array<int, 3>;

// The triangles of a frame as the x coordinates of their corners.
std::vector<Triangle> corners_of(const GrowableArray<MeshVertex>& triangles) {
  std::vector<Triangle> out;
  // Stops before an incomplete triple, so the last corners of a broken list are not read past its
  // end.
  for (int32_t i = 0; i + 2 < triangles.count; i += 3) {
    out.push_back({static_cast<int>(triangles.data[i].x), static_cast<int>(triangles.data[i + 1].x),
                   static_cast<int>(triangles.data[i + 2].x)});
  }
  return out;
}

TEST_F(ObjectBuilding, StreamsBecomeTriangles) {
  // Steps: a number is a red vertex at x = that number, "m<k>" a marker of
  // kind k, "c<hex>" a vertex of that colour at x = 9.
  struct Case {
    const char* what;
    int32_t kind;
    std::vector<std::string> steps;
    std::vector<Triangle> triangles;
    int32_t frames;
  };
  // In a strip every second triangle swaps its first two corners to keep the facing: vertices 1,
  // 2, 3 become {2, 1, 3}. A fan repeats its first vertex, and a list drops what does not fill a
  // triple, such as the seventh vertex of seven. A marker starts afresh, so no triangle joins
  // vertices from both sides of it. A lone vertex leaves no frame at all, while two leave a frame
  // without triangles.
  const Case cases[] = {
      {"strip of 6", 1, {"0", "1", "2", "3", "4", "5"}, {{0, 1, 2}, {2, 1, 3}, {2, 3, 4}, {4, 3, 5}}, 1},
      {"fan of 5", 2, {"0", "1", "2", "3", "4"}, {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}}, 1},
      {"list of 7", 0, {"0", "1", "2", "3", "4", "5", "6"}, {{0, 1, 2}, {3, 4, 5}}, 1},
      {"new strip mid-strip", 1, {"0", "1", "2", "3", "m1", "4", "5", "6"}, {{0, 1, 2}, {2, 1, 3}, {4, 5, 6}}, 1},
      {"list marker in a fan", 2, {"0", "1", "2", "3", "m0", "4", "5", "6"}, {{0, 1, 2}, {0, 2, 3}, {4, 5, 6}}, 1},
      {"colour as a list marker", 1, {"0", "1", "2", "cFFFFFFFF", "3", "4", "5", "6"}, {{0, 1, 2}, {3, 4, 5}}, 1},
      {"colour as a fan marker", 0, {"cFFFFFFFD", "0", "1", "2", "3"}, {{0, 1, 2}, {0, 2, 3}}, 1},
      {"plain white is a vertex", 0, {"0", "cFFFFFFFC", "2"}, {{0, 9, 2}}, 1},
      {"three vertices", 1, {"0", "1", "2"}, {{0, 1, 2}}, 1},
      {"two vertices", 1, {"0", "1"}, {}, 1},
      {"one vertex", 1, {"0"}, {}, 0},
  };
  scene->smoothing_mode = 0;
  for (const Case& c : cases) {
    // The slot is the same for all cases, so leftovers from the case before would show in the
    // counts below.
    scene->begin_object(7, c.kind);
    for (const std::string& step : c.steps) {
      if (step[0] == 'm') {
        scene->add_marker(std::stoi(step.substr(1)));
      } else if (step[0] == 'c') {
        // The colour goes in as an ordinary vertex; whether it acts as a marker depends on its
        // value alone.
        scene->add_vertex(9, 0, 0, 0, 0, static_cast<uint32_t>(std::stoul(step.substr(1), nullptr, 16)));
      } else {
        scene->add_vertex(std::stof(step), 0, 0, 0, 0, RED);
      }
    }
    scene->end_object();
    EXPECT_EQ(slot(7).loaded, 1) << c.what;
    EXPECT_EQ(slot(7).objects.count, 1);
    ASSERT_EQ(mesh(7).frames.count, c.frames) << c.what;
    // Without a frame there is no element 0 to read.
    if (c.frames == 0) continue;
    // The extra entry is the marker for the object's kind, which begin_object puts ahead of the
    // first vertex. Markers added later count as steps themselves.
    EXPECT_EQ(mesh(7).frames.data[0].stream.count, static_cast<int32_t>(c.steps.size()) + 1) << c.what;
    EXPECT_EQ(corners_of(mesh(7).frames.data[0].triangles), c.triangles) << c.what;
    EXPECT_EQ(corners_of(mesh(7).collision_triangles), c.triangles) << c.what;
  }
  EXPECT_EQ(scene->object_under_construction, -1);
}

TEST_F(ObjectBuilding, ColoursAndTextureCoordinates) {
  struct Case {
    uint32_t colour;
    float r, g, b;
    int32_t has_colours;
  };
  for (const Case c : {Case{0xFFFFFFFC, 1, 1, 1, 0}, Case{0x00FFFFFF, 1, 1, 1, 0}, Case{0x000000FF, 1, 0, 0, 1}}) {
    // The record would otherwise grow from case to case and break the count of two.
    recorded.clear();
    scene->begin_object(0, 0);
    // Raising the third point to y = 1 keeps the triangle from being flat, so it has a normal.
    for (int i = 0; i < 3; ++i) scene->add_vertex(static_cast<float>(i), static_cast<float>(i == 2), 0, 0.5f, 0.25f, c.colour);
    scene->end_object();
    // Entry 0 is the marker, so this is the second of the added vertices.
    const MeshVertex& v = mesh(0).frames.data[0].stream.data[1];
    EXPECT_EQ(v.r, c.r) << std::hex << c.colour;
    EXPECT_EQ(v.g, c.g);
    EXPECT_EQ(v.b, c.b);
    EXPECT_EQ(v.u, 0.5f);
    // The v coordinate is stored with its sign flipped: 0.25 becomes -0.25.
    EXPECT_EQ(v.v, -0.25f);
    // White in either spelling counts as no colour, so only the red object is flagged as having
    // colours.
    EXPECT_EQ(mesh(0).has_colours, c.has_colours);
    // Smoothing mode 2 compiles twice.
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorded[1].has_colour, c.has_colours);
    EXPECT_EQ(recorded[1].data[8], c.r);  // r of the first vertex
    EXPECT_EQ(recorded[1].data[11], 1.0f);
  }
}

TEST_F(ObjectBuilding, SmoothingModes) {
  for (const int32_t mode : {0, 1, 2}) {
    scene->smoothing_mode = mode;
    scene->begin_object(1, 0);
    scene->add_vertex(0, 0, 0, 0, 0, RED);
    scene->add_vertex(1, 0, 0, 0, 0, RED);
    scene->add_vertex(0, 1, 0, 0, 0, RED);
    scene->end_object();
    // Read from the triangle list, not the stream, so this also shows that the triangles were
    // built again after the normals were made. A single triangle cannot tell modes 1 and 2 apart,
    // since it shares no corner with another.
    const MeshVertex& v = mesh(1).frames.data[0].triangles.data[0];
    EXPECT_EQ(v.nz, mode == 0 ? 0.0f : -1.0f) << mode;
    EXPECT_EQ(mesh(1).normals_done, mode == 0 ? 0 : 1);
  }
}

// Every frame gets its own list, recorded from its own triangles; the
// second frame is longer than the first.
TEST_F(ObjectBuilding, OneDisplayListPerFrame) {
  MeshObjectX mesh;
  resize_frame_array(mesh.frames, 2);
  mesh.frames.count = 2;
  MeshVertex v{};
  v.material = MATERIAL_TRIANGLES;
  mesh.frames.data[0].stream.append(v);
  v.material = MATERIAL_STRIP;
  mesh.frames.data[1].stream.append(v);
  v.material = RED;
  for (int i = 0; i < 3; ++i) mesh.frames.data[0].stream.append(v);
  for (int i = 0; i < 12; ++i) {
    v.x = static_cast<float>(i);
    mesh.frames.data[1].stream.append(v);
  }
  mesh.build_material_list();
  mesh.compile();
  ASSERT_EQ(mesh.display_lists.count, 2);
  ASSERT_EQ(recorded.size(), 2u);
  EXPECT_EQ(recorded[0].count, 3);
  // A strip of 12 vertices has 10 triangles, hence 30 corners.
  EXPECT_EQ(recorded[1].count, 30);
  // Corner 29 starts at float 29 * 12 = 348, and the last triangle ends with the last vertex, at x
  // = 11.
  EXPECT_EQ(recorded[1].data[29 * 12], 11.0f);  // x of the last corner
  for (int f = 0; f < 2; ++f) {
    const int32_t id = mesh.display_lists.data[f];
    // The id is used as an index into the render state's lists, so it has to be in range before
    // the next line reads through it.
    ASSERT_TRUE(id >= 0 && id < render_state.list_count);
    EXPECT_EQ(render_state.lists[id].vertex_count, recorded[f].count);
  }
  EXPECT_NE(mesh.display_lists.data[0], mesh.display_lists.data[1]);
}

TEST_F(ObjectBuilding, RebuildsReuseTheirDisplayLists) {
  // A strip of four vertices makes two triangles, or 6 recorded corners.
  auto build = [&](int32_t s) {
    scene->begin_object(s, 1);
    for (int i = 0; i < 4; ++i) scene->add_vertex(static_cast<float>(i), static_cast<float>(i % 2), 0, 0, 0, RED);
    scene->end_object();
  };
  build(3);
  const int32_t lists = render_state.list_count;
  // If rebuilding asked for new lists, the count would rise with the repeats.
  for (int i = 0; i < 100; ++i) build(3);
  EXPECT_EQ(render_state.list_count, lists);

  // An emptied slot gives its lists back for the next mesh.
  const int32_t waiting = given_back_display_list_count();
  slot(3).empty_with_freeing();
  EXPECT_EQ(given_back_display_list_count(), waiting + 1);
  // The new mesh takes the waiting list: the number waiting falls back and the pipeline's total
  // stays the same.
  build(4);
  EXPECT_EQ(render_state.list_count, lists);
  EXPECT_EQ(given_back_display_list_count(), waiting);

  // After the pipeline dropped every list, compiling asks for new ones.
  reset_render_state(nullptr, nullptr, 0, 0);
  // Slot 4 still holds an id from before the reset. Compiling has to notice that the list behind
  // it no longer exists and request another, which is then the only one.
  build(4);
  EXPECT_EQ(render_state.list_count, 1);
  EXPECT_EQ(render_state.lists[mesh(4).display_lists.data[0]].vertex_count, 6);
}

TEST_F(ObjectBuilding, ConstructionEndsWhenTheSlotGoes) {
  scene->begin_object(5, 0);
  scene->add_vertex(1, 0, 0, 0, 0, RED);
  // Emptying the slot also ends the construction, so the three calls that follow find nothing to
  // work on and must not bring the object back.
  slot(5).empty_with_freeing();
  scene->add_vertex(2, 0, 0, 0, 0, RED);
  scene->add_marker(1);
  scene->end_object();
  EXPECT_EQ(slot(5).objects.count, 0);
  EXPECT_EQ(slot(5).loaded, 0);
  EXPECT_EQ(scene->object_under_construction, -1);

  // Slots outside the table start nothing and end nothing.
  scene->begin_object(6, 0);
  // Both numbers lie just outside the table, one on either side. Neither call may disturb object
  // 6, which still receives the next vertex: its marker plus that vertex make 2 entries.
  scene->begin_object(-1, 0);
  scene->begin_object(OBJECT_SLOT_COUNT, 0);
  scene->add_vertex(1, 0, 0, 0, 0, RED);
  EXPECT_EQ(mesh(6).frames.data[0].stream.count, 2);

  // A new object elsewhere leaves this one unfinished.
  scene->begin_object(8, 0);
  scene->add_vertex(1, 0, 0, 0, 0, RED);
  // Only one object is under construction at a time, so the vertex went to slot 8. Object 6 keeps
  // its entries but was never ended, so it does not count as loaded.
  EXPECT_EQ(mesh(6).frames.data[0].stream.count, 2);
  EXPECT_EQ(slot(6).loaded, 0);
  EXPECT_EQ(mesh(8).frames.data[0].stream.count, 2);
}

TEST_F(ObjectBuilding, BoundingSpheres) {
  MeshObjectX mesh;
  resize_frame_array(mesh.frames, 3);
  mesh.frames.count = 3;
  // The mean of these corners is (1, 1, 0). The farthest are (3, 0, 0) and (0, 3, 0), both at a
  // distance of sqrt(2 * 2 + 1 * 1) = sqrt(5).
  const float corners[3][3] = {{0, 0, 0}, {3, 0, 0}, {0, 3, 0}};
  for (int f = 0; f < 2; ++f) {
    for (const auto& p : corners) {
      MeshVertex v{};
      v.x = f == 0 ? p[0] : 5;
      // The second frame puts all three corners on one point, which gives a sphere of radius 0
      // around it.
      v.y = f == 0 ? p[1] : 5;
      v.z = f == 0 ? p[2] : 5;
      mesh.frames.data[f].triangles.append(v);
    }
  }
  mesh.compute_bounding_spheres();
  EXPECT_EQ(mesh.frames.data[0].centre[0], 1.0f);
  EXPECT_EQ(mesh.frames.data[0].centre[1], 1.0f);
  EXPECT_FLOAT_EQ(mesh.frames.data[0].radius, std::sqrt(5.0f));
  EXPECT_EQ(mesh.frames.data[1].radius, 0.0f);
  EXPECT_EQ(mesh.frames.data[1].centre[2], 5.0f);
  EXPECT_EQ(mesh.frames.data[2].radius, 0.0f);
  // The third frame has no triangles, so its centre is NaN while its radius is a plain 0. Code
  // that uses the centre must allow for an empty frame.
  EXPECT_TRUE(std::isnan(mesh.frames.data[2].centre[0]));
}

TEST_F(ObjectBuilding, MeshArrayGrowsByTheRule) {
  GrowableArray<MeshObjectX> objects;
  resize_mesh_object_array(objects, 1);
  EXPECT_EQ(objects.capacity, 512);
  objects.count = 1;
  // A recognisable value, to show below that the object's fields travel to the new block.
  objects.data[0].texture_a = 3;
  MeshObjectX* block = objects.data;
  resize_mesh_object_array(objects, 511);
  EXPECT_EQ(objects.data, block);
  // As with frames, the capacity must exceed the request, so asking for exactly 512 moves the
  // objects without gaining room.
  resize_mesh_object_array(objects, 512);
  EXPECT_NE(objects.data, block);
  EXPECT_EQ(objects.capacity, 512);
  EXPECT_EQ(objects.count, 1);
  EXPECT_EQ(objects.data[0].texture_a, 3);
}

}  // namespace

namespace {

int64_t list_blocks = 0;

// Does the real work through realloc, so the lists behave as usual while their block requests are
// counted.
void* counted_realloc(void* block, size_t bytes) {
  ++list_blocks;
  return std::realloc(block, bytes);
}

// A program adds vertices one at a time: the stream takes a new block a
// number of times that grows with the logarithm of its length, not in
// proportion to it, so no vertex is moved more than a few times.
TEST_F(ObjectBuilding, AddingVerticesTakesFewBlocks) {
  constexpr int32_t VERTICES = 200000;
  scene->smoothing_mode = 0;
  scene->begin_object(9, 1);
  // The allocator hook is global. It is put back before the first check, so a failing assertion
  // cannot leave the counter in place for other tests.
  const auto kept = growable_realloc;
  growable_realloc = counted_realloc;
  list_blocks = 0;
  for (int32_t i = 0; i < VERTICES; ++i) scene->add_vertex(static_cast<float>(i % 100), static_cast<float>(i / 100), 0, 0, 0, RED);
  growable_realloc = kept;
  // Growing by a quarter takes about 27 blocks from 512 entries to 200000, well within the limit.
  // Fixed steps of 128 would take more than 1500.
  EXPECT_LE(list_blocks, 48);
  const GrowableArray<MeshVertex>& stream = mesh(9).frames.data[0].stream;
  ASSERT_EQ(stream.count, VERTICES + 1);
  // Bounds the other side of the bargain: spare room may reach about a quarter of the length, but
  // not a doubling.
  EXPECT_LE(stream.capacity, VERTICES + VERTICES / 4 + 128);
  // The marker shifts the vertices by one, so the last one added is at index VERTICES, with y =
  // 199999 / 100 = 1999 after integer division.
  EXPECT_EQ(stream.data[VERTICES].y, static_cast<float>((VERTICES - 1) / 100));
  slot(9).empty_with_freeing();
}

}  // namespace
