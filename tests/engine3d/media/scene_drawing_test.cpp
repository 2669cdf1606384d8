// Camera, projection, loading and saving slots through the scene object, on
// the graphics back-end of SDL's dummy driver.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <memory>
#include <string>

#include "engine3d/core/rainbows3d.h"
#include "render/pipeline/render_state.h"
#include "tests/engine3d/core/model_bytes.h"
#include "runtime/files/memory_files.h"
#include "tests/runtime/files/resolver_fixture.h"
#include "tests/runtime/media/backend_fixture.h"

namespace {

class SceneDrawing : public BackendTestOn<ResolverFolderTest> {
 protected:
  void SetUp() override {
    BackendTestOn<ResolverFolderTest>::SetUp();
    reset_render_state(canvas.color_buffer, canvas.depth_buffer, canvas.width, canvas.height);
    scene = std::make_unique<Rainbows3D>(graphics_backend);
    scene->smoothing_mode = 0;
  }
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
  for (Case c : {Case{60, 65}, Case{84, 89}, Case{100, 89}}) {
    scene->set_up_vector(0, 0, 1);
    scene->set_translation(3, 0, 0);
    scene->set_cull_mode(1);
    scene->set_pointer_pair(this, 7);
    scene->spare_flag = 1;
    set_depth_test(0);
    scene->set_projection(1, 1000, c.fov);

    EXPECT_TRUE(same(render_state.projection, projection_of(c.fov, 1.3333334f, 1, 1000))) << c.fov;
    EXPECT_FALSE(same(render_state.projection, projection_of(c.fov + 5, 1.3333334f, 1, 1000))) << c.fov;
    // The angle in radians through the single-precision factor, its tangent
    // in double precision.
    const float radians = c.tangent_degrees * 0.017453292f;
    EXPECT_EQ(scene->fov_tangent, static_cast<float>(std::tan(static_cast<double>(radians)))) << c.fov;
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
  scene->set_up_vector(0, 0, 1);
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

const char* const TEXT_MODEL = "DDDA 1.0 0 1 255 0 0 3 0 0 1 0 2 0 1 3 0 0 0 1 0 0 0 1 0";

TEST_F(SceneDrawing, LoadingReadsWorldsAndModels) {
  write("binary.ddd", binary_model());
  write("text.ddd", TEXT_MODEL);
  write("short.ddd", ";DD");
  write("world.ddw", ";DDW\n[objects]\ncount=2\n1=text.ddd\n2=binary.ddd\n");
  const std::string missing_line = "can't load \"missing.ddd\": no such file\n";
  struct Case {
    const char* path;
    int32_t answer, meshes, multi_object, loaded;
    std::string printed;
  };
  const Case cases[] = {
      {"binary.ddd", 1, 1, 0, 1, ""},
      {"text.ddd", 1, 1, 0, 1, ""},
      {"world.ddw", 1, 2, 1, 1, ""},
      {"short.ddd", 0, 0, 0, 0, "can't load \"short.ddd\": neither a binary model nor a text one beginning \"DDDA\"\n"},
      {"missing.ddd", 0, 0, 0, 0, missing_line},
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
  }
  scene->add_vertex(5, 5, 5, 0, 0, 0);  // construction ended with the load
  EXPECT_EQ(scene->slots.data[7].objects.count, 0);

  // Loaded models are compiled: one triangle and a bounding sphere.
  ASSERT_EQ(load("binary.ddd", 7), 1);
  const MeshFrame& frame = scene->slots.data[7].objects.data[0].frames.data[0];
  EXPECT_EQ(frame.triangles.count, 3);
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
  EXPECT_EQ(copy.triangles.data[1].x + copy.triangles.data[2].y, 2);

  write("kept.ddd", "old");
  EXPECT_EQ(scene->save_object("kept.ddd", 9), 0);  // a slot that never held a mesh
  EXPECT_EQ(read("kept.ddd"), "old");
  const uint8_t block[4] = {};
  MemoryFile memory(block, 4);
  EXPECT_EQ(scene->save_object(memory.name(), 2), 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(scene->save_object("nowhere/x.ddd", 2), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "can't write to file: nowhere/x.ddd: no such file or directory\n");
  EXPECT_EQ(scene->save_object("x.ddd", OBJECT_SLOT_COUNT), 0);
  scene->begin_object(4, 1);
  scene->end_object();  // too few vertices: one mesh without frames
  EXPECT_EQ(scene->save_object("kept.ddd", 4), 0);
  EXPECT_EQ(read("kept.ddd"), "old");
}

// A reset of the pipeline drops every display list, and the numbers it hands
// out next belong to the meshes compiled after it. A mesh from before the
// reset draws nothing until it is compiled again, and its old numbers never
// reach another mesh's lists: red on the left and green on the right stay so.
TEST_F(SceneDrawing, DisplayListsFromBeforeAResetAreNeverDrawnOrGivenBack) {
  const auto build = [&](int32_t slot, float side, uint32_t colour) {
    scene->begin_object(slot, 0);
    scene->add_vertex(side - 0.4f, -0.6f, 0, 0, 0, colour);
    scene->add_vertex(side + 0.4f, -0.6f, 0, 0, 0, colour);
    scene->add_vertex(side, 0.6f, 0, 0, 0, colour);
    scene->end_object();
  };
  const auto view = [&] {
    set_viewport(0, 0, canvas.width, canvas.height);
    set_ortho(-1, 1, -1, 1, -1.0f, 1.0f);
    load_identity();
    set_depth_test(0);
    set_cull_face(0);
    std::fill(canvas.color_buffer, canvas.color_buffer + canvas.width * canvas.height, uint16_t{0});
  };
  // The pixels amid the left and the right triangle.
  const auto left = [&] { return canvas.color_buffer[canvas.height / 2 * canvas.width + canvas.width / 4]; };
  const auto right = [&] { return canvas.color_buffer[canvas.height / 2 * canvas.width + 3 * canvas.width / 4]; };
  constexpr int32_t RED_SLOT = 1, GREEN_SLOT = 2;

  build(RED_SLOT, -0.5f, 0x0000FF);
  build(GREEN_SLOT, 0.5f, 0x00FF00);
  view();
  scene->draw_object(RED_SLOT, 0, 0, 0, 0);
  scene->draw_object(GREEN_SLOT, 0, 0, 0, 0);
  const uint16_t red = left();
  const uint16_t green = right();
  ASSERT_NE(red, 0);
  ASSERT_NE(green, 0);
  ASSERT_NE(red, green);

  reset_render_state(canvas.color_buffer, canvas.depth_buffer, canvas.width, canvas.height);
  view();
  build(GREEN_SLOT, 0.5f, 0x00FF00);
  scene->draw_object(RED_SLOT, 0, 0, 0, 0);  // not compiled since the reset
  EXPECT_EQ(left(), 0);
  EXPECT_EQ(right(), 0);
  scene->draw_object(GREEN_SLOT, 0, 0, 0, 0);
  EXPECT_EQ(right(), green);

  build(RED_SLOT, -0.5f, 0x0000FF);
  view();
  scene->draw_object(GREEN_SLOT, 0, 0, 0, 0);
  EXPECT_EQ(left(), 0);
  EXPECT_EQ(right(), green);
  view();
  scene->draw_object(RED_SLOT, 0, 0, 0, 0);
  EXPECT_EQ(left(), red);
  EXPECT_EQ(right(), 0);

  // Emptied after a reset, a mesh gives none of its old numbers back, so a
  // mesh built next (blue, over the red one's place) cannot take the list
  // that red now owns.
  reset_render_state(canvas.color_buffer, canvas.depth_buffer, canvas.width, canvas.height);
  build(RED_SLOT, -0.5f, 0x0000FF);
  scene->slots.data[GREEN_SLOT].empty_with_freeing();
  build(3, -0.5f, 0xFF0000);
  view();
  scene->draw_object(RED_SLOT, 0, 0, 0, 0);
  EXPECT_EQ(left(), red);
}

// Models the reader takes as they are but without a first frame (the
// reader takes what the bytes hold) are refused by the slot with one line
// naming the file; one the reader refuses has its own line.
TEST_F(SceneDrawing, ModelsWithoutAFirstFrameAreRefusedWithALine) {
  const Bytes vertex = Bytes().f32(1).f32(2).f32(3).u8(0).u8(0);
  struct Case {
    const char* path;
    std::string bytes;
    const char* reason;
  };
  const char* const empty = "its first frame is empty";
  const Case cases[] = {
      {"huge_counts.ddd", Bytes().header(2.0, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF).data, empty},
      {"short_header.ddd", Bytes().header(2.0, 1, 1, 0).data.substr(0, 14), empty},
      {"short_body.ddd", Bytes().header(2.0, 1, 1, 0).u32(0x0000FF).data + "\x03", empty},
      {"empty_first.ddd", Bytes().header(2.0, 2, 1, 0).u32(0x0000FF).u32(0).u32(3).data + vertex.data + vertex.data +
                              vertex.data, empty},
      {"no_frames.ddd", "DDDA 1.0 0 1 255 0 0 3 0 0 1 0 2 0 0", empty},
      // A token longer than the reader holds is refused, not cut.
      {"long_token.ddd", "DDDA 1.0 " + std::string(100000, '9') + " 1 255 0 0 3 0 0 1 0 2 0 1 3 0 0 0 1 0 0 0 1 0",
       "line 1: the count of texture pairs expected, a token of more than 1023 characters found"},
  };
  for (const Case& c : cases) {
    write(c.path, c.bytes);
    std::string printed;
    EXPECT_EQ(load(c.path, 1, &printed), 0) << c.path;
    EXPECT_EQ(printed, "can't load \"" + std::string(c.path) + "\": " + c.reason + "\n") << c.path;
    EXPECT_EQ(scene->slots.data[1].loaded, 0) << c.path;
    EXPECT_EQ(scene->slots.data[1].objects.count, 0) << c.path;
  }
}

// A slot still being built has no material list yet: its file would not
// load, so it is not written.
TEST_F(SceneDrawing, AnObjectStillBeingBuiltIsNotSaved) {
  scene->begin_object(2, 0);
  scene->add_vertex(0, 0, 0, 0, 0, 0x0000FF);
  scene->add_vertex(1, 0, 0, 0, 0, 0x00FF00);
  scene->add_vertex(0, 1, 0, 0, 0, 0x0000FF);
  testing::internal::CaptureStdout();
  EXPECT_EQ(scene->save_object("open.ddd", 2), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "can't write to file: open.ddd: its vertices name materials its list does not hold\n");
  EXPECT_EQ(listing(), "");

  scene->end_object();
  ASSERT_EQ(scene->save_object("open.ddd", 2), 1);
  ASSERT_EQ(load("open.ddd", 3), 1);
  const MeshFrame& copy = scene->slots.data[3].objects.data[0].frames.data[0];
  ASSERT_EQ(copy.triangles.count, 3);
  EXPECT_EQ(copy.triangles.data[1].material, 0x00FF00u);
}

// A disk that fills up half-way: the old file stays and one line says so.
TEST_F(SceneDrawing, ASaveThatCannotBeWrittenSaysSo) {
  scene->begin_object(2, 0);
  for (int i = 0; i < 3000; ++i) scene->add_vertex(static_cast<float>(i), 0, 0, 0, 0, 0x0000FF);
  scene->end_object();
  write("full.ddd", "old");
  const auto handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit old_limit;
  getrlimit(RLIMIT_FSIZE, &old_limit);
  rlimit limit = old_limit;
  limit.rlim_cur = 4096;
  setrlimit(RLIMIT_FSIZE, &limit);
  testing::internal::CaptureStdout();
  const int32_t answer = scene->save_object("full.ddd", 2);
  const std::string printed = testing::internal::GetCapturedStdout();
  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, handler);
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(printed, "can't write to file: full.ddd: file too large\n");
  EXPECT_EQ(read("full.ddd"), "old");
  EXPECT_EQ(listing(), "full.ddd ");
}

#if defined(__SANITIZE_ADDRESS__)
#define VESK_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VESK_ADDRESS_SANITIZER 1
#endif
#endif

// The bytes the process's address space holds now.
int64_t address_space_size() {
  std::ifstream statm("/proc/self/statm");
  int64_t pages = 0;
  statm >> pages;
  return pages * sysconf(_SC_PAGESIZE);
}

// Loads `path` into slot 0 in a child process whose address space may grow
// by `extra` bytes, then a small model into slot 1. What the child printed,
// with each answer, or "ended" when the program ended before its answers.
std::string load_under_memory_limit(const char* path, int64_t extra) {
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    if (!std::freopen("child.txt", "w", stdout)) _exit(2);
    rlimit limit;
    limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(address_space_size() + extra);
    setrlimit(RLIMIT_AS, &limit);
    Rainbows3D scene(nullptr);
    scene.smoothing_mode = 0;
    const int32_t answer = scene.load_object(path, 0);
    std::printf("answer %d\n", answer);
    std::printf("then %d\n", scene.load_object("small.ddd", 1));
    std::fflush(stdout);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  std::string printed = TempFolderTest::read("child.txt");
  std::remove("child.txt");
  return printed.find("then 1\n") == std::string::npos ? "ended" : printed;
}

// Whatever a file holds, a load that runs out of storage answers 0 with its
// one line and the program goes on; a file whose storage follows what it
// holds loads where it once took hundreds of megabytes.
TEST_F(SceneDrawing, LoadsUnderAMemoryLimitAnswerAndTheProgramGoesOn) {
#ifdef VESK_ADDRESS_SANITIZER
  GTEST_SKIP() << "the sanitizer's shadow memory does not fit an address-space limit";
#endif
  const int64_t MB = 1 << 20;
  write("small.ddd", binary_model());
  // One triangle, then 16,000 empty frames.
  Bytes frames;
  frames.header(2.0, 16001, 2, 0).u32(MATERIAL_TRIANGLES).u32(0x0000FF).u32(4);
  frames.f32(0).f32(0).f32(0).u8(0).u8(0).f32(0).f32(0).f32(0).u8(0).u8(1);
  frames.f32(1).f32(0).f32(0).u8(0).u8(1).f32(0).f32(1).f32(0).u8(0).u8(1);
  frames.data += std::string(4 * 16000, '\0');
  write("frames.ddd", frames.data);
  // A text triangle over 3,000 frames.
  std::string text = "DDDA 1.0 0 1 255 0 0 3 0 0 1 0 2 0 3000";
  for (int f = 0; f < 3000; ++f) text += " 3 0 0 0 1 0 0 0 1 0";
  write("text_frames.ddd", text);
  // A strip of 200,000 vertices (15 MB as a stream, three times that as triangles).
  const auto strip = [](int32_t n) {
    Bytes b;
    b.header(2.0, 1, 2, 0).u32(MATERIAL_STRIP).u32(0x00FF00).u32(static_cast<uint32_t>(n));
    for (int32_t k = 0; k < n; ++k) b.f32(static_cast<float>(k)).f32(static_cast<float>(k % 2)).f32(0).u8(5).u8(k ? 1 : 0);
    return b.data;
  };
  write("strip.ddd", strip(200000));
  // A text fan of 4,000 corners in 60 frames: 240,000 stream vertices.
  std::string fan = "DDDA 1.0 0 1 0 255 0 4000";
  for (int c = 0; c < 4000; ++c) fan += " " + std::to_string(c % 3) + " 0";
  fan += " 60";
  for (int f = 0; f < 60; ++f) fan += " 3 0 0 0 1 0 0 0 1 0";
  while (fan.size() < 130000) fan += "\n# padding that pays for the frames' vertices";
  write("fan.ddd", fan);

  // The triangle, then 4.4 million empty frames (17 MB), each taking a
  // frame record of its own: more than the memory allows.
  Bytes many = frames;
  std::memcpy(&many.data[12], Bytes().u32(4400000).data.data(), 4);
  many.data += std::string(4 * (4400000 - 16001), '\0');
  write("many_frames.ddd", many.data);

  struct Case {
    const char* path;
    int64_t extra;
    bool loads;
  };
  const Case cases[] = {
      {"frames.ddd", 64 * MB, true},      {"many_frames.ddd", 128 * MB, false}, {"text_frames.ddd", 64 * MB, true},
      {"strip.ddd", 8 * MB, false},  // the stream
      {"strip.ddd", 32 * MB, false},  // its triangles
      {"fan.ddd", 8 * MB, false},
  };
  for (const Case& c : cases) {
    const std::string printed = load_under_memory_limit(c.path, c.extra);
    if (c.loads) {
      EXPECT_EQ(printed, "answer 1\nthen 1\n") << c.path;
      continue;
    }
    // Which refuses first, the system or the budget, depends on what the
    // heap already holds; either way one line names the file.
    const std::string line = "can't load \"" + std::string(c.path) + "\": ";
    EXPECT_TRUE(printed == line + "out of memory\nanswer 0\nthen 1\n" ||
                printed == line + "it needs more memory than its size allows\nanswer 0\nthen 1\n")
        << c.path << " within " << c.extra / MB << " MB: " << printed;
  }
}

}  // namespace
