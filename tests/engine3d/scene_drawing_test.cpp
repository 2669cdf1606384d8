// Camera, projection, loading and saving slots through the scene object, on
// the graphics back-end of SDL's dummy driver.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "engine3d/rainbows3d.h"
#include "render/pipeline/render_state.h"
#include "runtime/files/memory_files.h"
#include "tests/runtime/files/resolver_fixture.h"
#include "tests/runtime/media/backend_fixture.h"

namespace {

// A new scene is made for each test, while render_state is shared by the whole program, so SetUp
// resets it to keep one test's matrices and switches from reaching the next.
class SceneDrawing : public BackendTestOn<ResolverFolderTest> {
 protected:
  void SetUp() override {
    BackendTestOn<ResolverFolderTest>::SetUp();
    reset_render_state(canvas.color_buffer, canvas.depth_buffer, canvas.width, canvas.height);
    scene = std::make_unique<Rainbows3D>(graphics_backend);
    scene->smoothing_mode = 0;
  }
  // set_perspective writes its matrix into the shared render_state, so the current projection is
  // kept aside and put back. A test can thus work out an expected matrix without disturbing the
  // one it is checking.
  static FixedMatrix projection_of(float fov, float aspect, float near, float far) {
    const FixedMatrix kept = render_state.projection;
    set_perspective(fov, aspect, near, far);
    const FixedMatrix made = render_state.projection;
    render_state.projection = kept;
    return made;
  }
  static bool same(const FixedMatrix& a, const FixedMatrix& b) { return std::memcmp(a.m, b.m, sizeof a.m) == 0; }

  // Loads with the printed lines caught.
  int32_t load(const char* path, int32_t slot, std::string* printed = nullptr) {
    testing::internal::CaptureStdout();
    const int32_t answer = scene->load_object(path, slot);
    const std::string out = testing::internal::GetCapturedStdout();
    if (printed) *printed = out;
    return answer;
  }

  std::unique_ptr<Rainbows3D> scene;
};

TEST_F(SceneDrawing, ProjectionForTheViewport) {
  struct Case {
    float fov, tangent_degrees;
  };
  // The tangent belongs to the field of view plus 5 degrees, held at 89: 60 gives 65, 84 gives 89,
  // and 100 gives 89 instead of 105. Each round first upsets the scene's state, so the checks
  // after set_projection prove that it was restored.
  for (Case c : {Case{60, 65}, Case{84, 89}, Case{100, 89}}) {
    scene->set_up_vector(0, 0, 1);
    scene->set_translation(3, 0, 0);
    scene->set_cull_mode(1);
    scene->set_pointer_pair(this, 7);
    scene->spare_flag = 1;
    set_depth_test(0);
    scene->set_projection(1, 1000, c.fov);

    EXPECT_TRUE(same(render_state.projection, projection_of(c.fov, 1.3333334f, 1, 1000))) << c.fov;
    // The 5 extra degrees go into fov_tangent alone; the projection matrix keeps the angle as
    // given.
    EXPECT_FALSE(same(render_state.projection, projection_of(c.fov + 5, 1.3333334f, 1, 1000))) << c.fov;
    // The angle in radians through the single-precision factor, its tangent
    // in double precision.
    const float radians = c.tangent_degrees * 0.017453292f;
    EXPECT_EQ(scene->fov_tangent, static_cast<float>(std::tan(static_cast<double>(radians)))) << c.fov;
    // Both planes in one number: 1 * 10000 + 1000 = 11000, while swapped planes would give
    // 10000001.
    EXPECT_EQ(scene->near_plane * 10000 + scene->far_plane, 10000 + 1000);
    EXPECT_EQ(get_depth_test(), 1);
    EXPECT_EQ(render_state.pipeline.cull_mode, 0);
    EXPECT_EQ(scene->cull_mode, 0);
    EXPECT_EQ(scene->up[0] + scene->up[2], 0);
    EXPECT_EQ(scene->up[1], 1);
    EXPECT_EQ(scene->depth, 0);
    EXPECT_EQ(scene->transform_stack[0].translation[0], 0);
    EXPECT_EQ(scene->transform_stack[0].composed_valid, 1);
    EXPECT_EQ(scene->user_pointer, nullptr);
    EXPECT_EQ(scene->user_value + scene->spare_flag, 0);
    EXPECT_EQ(render_state.texture, nullptr);
  }
  // A narrower viewport changes the aspect.
  graphics_backend->apply_viewport(0, 0, 100, 200);
  scene->set_projection(1, 1000, 60);
  EXPECT_TRUE(same(render_state.projection, projection_of(60, 0.5f, 1, 1000)));
}

// look_at replaces the pipeline's current matrix: the camera is the view
// alone, whatever the matrix held.
TEST_F(SceneDrawing, CameraUsesTheUpVectorUntilTheNextProjection) {
  // The camera will look along y, from (0, -10, 0) to the origin, so the default up vector (0, 1,
  // 0) would be parallel to the line of sight; z is a usable choice.
  scene->set_up_vector(0, 0, 1);
  // A move by (5, 5, 5), held in elements 12 to 14. Were set_camera to multiply onto the current
  // matrix instead of replacing it, this move would show up in the comparison.
  const float shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 5, 5, 1};
  multiply_matrix(shift);
  scene->set_translation(1, 2, 3);
  EXPECT_EQ(scene->set_camera(0, -10, 0, 0, 0, 0), 1);
  const FixedMatrix seen = render_state.modelview_stack[render_state.stack_top];
  look_at(0, -10, 0, 0, 0, 0, 0, 0, 1);
  EXPECT_TRUE(same(seen, render_state.modelview_stack[render_state.stack_top]));
  look_at(0, -10, 0, 0, 0, 0, 0, 1, 0);
  EXPECT_FALSE(same(seen, render_state.modelview_stack[render_state.stack_top]));
  EXPECT_EQ(scene->eye[1] * 100 + scene->target[2], -1000);
  EXPECT_EQ(scene->depth, 0);
  EXPECT_EQ(scene->transform_stack[0].translation[2], 0);

  scene->set_projection(1, 100, 60);
  EXPECT_EQ(scene->up[1] * 10 + scene->up[2], 10);
  EXPECT_EQ(scene->target[2], -1);
}

// A model written in the binary form, one frame holding one triangle.
std::string binary_model() {
  // Building and saving need no graphics back-end, so none is given. save_object writes into the
  // current folder; the file is removed again, and the caller places the bytes itself.
  auto building = std::make_unique<Rainbows3D>(nullptr);
  building->smoothing_mode = 0;
  building->begin_object(0, 0);
  building->add_vertex(0, 0, 0, 0, 0, 0x0000FF);
  building->add_vertex(1, 0, 0, 0, 0, 0x0000FF);
  building->add_vertex(0, 1, 0, 0, 0, 0x0000FF);
  building->end_object();
  building->save_object("binary.ddd", 0);
  std::string bytes = TempFolderTest::read("binary.ddd");
  std::filesystem::remove("binary.ddd");
  return bytes;
}

// The last nine numbers are the corners (0, 0, 0), (1, 0, 0) and (0, 1, 0).
const char* const TEXT_MODEL = "DDDA 1.0 0 1 255 0 0 3 0 0 1 0 2 0 1 3 0 0 0 1 0 0 0 1 0";

TEST_F(SceneDrawing, LoadingReadsWorldsAndModels) {
  write("binary.ddd", binary_model());
  write("text.ddd", TEXT_MODEL);
  write("short.ddd", ";DD");
  write("world.ddw", ";DDW\n[objects]\ncount=2\n1=text.ddd\n2=binary.ddd\n");
  const std::string missing_line = "request: fopen(\"missing.ddd\", \"rb\") failed\n";
  struct Case {
    const char* path;
    int32_t answer, meshes, multi_object, loaded;
    std::string printed;
  };
  // A failed load still leaves one mesh in the slot, without frames and with loaded at 0; a world
  // gives one mesh for each listed model and sets multi_object.
  const Case cases[] = {
      {"binary.ddd", 1, 1, 0, 1, ""},
      {"text.ddd", 1, 1, 0, 1, ""},
      {"world.ddw", 1, 2, 1, 1, ""},
      {"short.ddd", 0, 1, 0, 0, "# read error\nshort.ddd\n"},
      {"missing.ddd", 0, 1, 0, 0, missing_line + missing_line},
  };
  for (const Case& c : cases) {
    scene->begin_object(7, 1);  // a slot under construction is emptied first
    std::string printed;
    EXPECT_EQ(load(c.path, 7, &printed), c.answer) << c.path;
    EXPECT_EQ(printed, c.printed) << c.path;
    const ObjectSlot& slot = scene->slots.data[7];
    EXPECT_EQ(slot.objects.count, c.meshes) << c.path;
    EXPECT_EQ(slot.multi_object, c.multi_object) << c.path;
    EXPECT_EQ(slot.loaded, c.loaded) << c.path;
    EXPECT_EQ(slot.under_construction, 0) << c.path;
    if (c.answer == 0) {
      EXPECT_EQ(slot.objects.data[0].frames.count, 0) << c.path;
    }
  }
  scene->add_vertex(5, 5, 5, 0, 0, 0);  // construction ended with the load
  EXPECT_EQ(scene->slots.data[7].objects.data[0].frames.count, 0);

  // Loaded models are compiled: one triangle and a bounding sphere.
  ASSERT_EQ(load("binary.ddd", 7), 1);
  const MeshFrame& frame = scene->slots.data[7].objects.data[0].frames.data[0];
  EXPECT_EQ(frame.triangles.count, 3);
  // The farthest two corners lie about 1.414 apart, so any sphere around the triangle has a radius
  // of at least 0.707.
  EXPECT_GT(frame.radius, 0.5f);
  EXPECT_EQ(load("binary.ddd", OBJECT_SLOT_COUNT), 0);
  EXPECT_EQ(load("binary.ddd", -1), 0);
}

TEST_F(SceneDrawing, SavingAnswersWhatTheWriterAnswered) {
  write("text.ddd", TEXT_MODEL);
  ASSERT_EQ(load("text.ddd", 2), 1);
  EXPECT_EQ(scene->save_object("copy.ddd", 2), 1);
  ASSERT_EQ(load("copy.ddd", 3), 1);
  const MeshFrame& copy = scene->slots.data[3].objects.data[0].frames.data[0];
  ASSERT_EQ(copy.triangles.count, 3);
  // Corner 1 is (1, 0, 0) and corner 2 is (0, 1, 0), so 1 + 1 = 2 shows that positions survive the
  // round trip.
  EXPECT_EQ(copy.triangles.data[1].x + copy.triangles.data[2].y, 2);

  write("kept.ddd", "old");
  EXPECT_EQ(scene->save_object("kept.ddd", 9), 0);  // a slot that never held a mesh
  // The refusal must come before the target is opened for writing, or the old content would be
  // gone.
  EXPECT_EQ(read("kept.ddd"), "old");
  const uint8_t block[4] = {};
  MemoryFile memory(block, 4);
  EXPECT_EQ(scene->save_object(memory.name(), 2), 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(scene->save_object("nowhere/x.ddd", 2), 0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("can't write to file: nowhere/x.ddd\n"), std::string::npos);
  EXPECT_EQ(scene->save_object("x.ddd", OBJECT_SLOT_COUNT), 0);
  scene->begin_object(4, 1);
  scene->end_object();  // too few vertices: one mesh without frames
  // Slot 4 does hold a mesh, unlike slot 9, yet without frames the save is refused as well and the
  // file stays as it was.
  EXPECT_EQ(scene->save_object("kept.ddd", 4), 0);
  EXPECT_EQ(read("kept.ddd"), "old");
}

}  // namespace
