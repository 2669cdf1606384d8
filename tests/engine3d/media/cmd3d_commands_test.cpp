// The 3D commands on the global scene object and graphics back-end.
#include "engine3d/media/cmd3d_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "engine3d/core/rainbows3d.h"
#include "render/pipeline/render_state.h"
#include "runtime/core/project_settings.h"
#include "runtime/platform/platform_process.h"
#include "tests/runtime/files/resolver_fixture.h"
#include "tests/runtime/media/backend_fixture.h"

namespace {

// NaN compares unequal even to itself, so results that may be NaN are tested with isnan, not
// EXPECT_EQ.
constexpr float NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN();

// Gives each test a new global scene on the graphics back-end, with the renderer drawing into the
// canvas buffers. The helpers build meshes with known coordinates, so that a test can tell from an
// x value which triangle it was handed.
class Commands : public BackendTestOn<ResolverFolderTest> {
 protected:
  void SetUp() override {
    BackendTestOn<ResolverFolderTest>::SetUp();
    reset_render_state(canvas.color_buffer, canvas.depth_buffer, canvas.width, canvas.height);
    scene_3d = new Rainbows3D(graphics_backend);
    // Comes after the scene exists. A projection also clears the remembered cull mode and
    // textures, so a test does not inherit them from the one before.
    cmd3d_set_projection(1, 100, 60);
  }
  void TearDown() override {
    // The scene was given the back-end pointer, so it goes before the base fixture is torn down.
    delete scene_3d;
    scene_3d = nullptr;
    BackendTestOn<ResolverFolderTest>::TearDown();
  }
  // Indexes the array without a range check: n must be a valid slot number.
  static ObjectSlot& slot(int32_t n) { return scene_3d->slots.data[n]; }

  // A triangle list of `count` triangles in `slot`; triangle t has its
  // corners at x = first + t, y = 0, 1, 2 (flat in z, so its normal is
  // along z).
  static void build_triangles(int32_t n, int32_t count, float first) {
    scene_3d->begin_object(n, 0);
    for (int32_t t = 0; t < count; ++t) {
      const float x = first + static_cast<float>(t);
      scene_3d->add_vertex(x, 0, 0, 0.25f, 0.5f, 0x00123456);
      // The middle corner lies half a unit to the right, which gives the triangle its area.
      // Triangle 1 of a mesh starting at 10 thus has x = 11, 11.5, 11.
      scene_3d->add_vertex(x + 0.5f, 1, 0, 0.25f, 0.5f, 0x00123456);
      scene_3d->add_vertex(x, 2, 0, 0.25f, 0.5f, 0x00123456);
    }
    scene_3d->end_object();
  }
  // Slot 0 holds a mesh of 4 triangles (x 0..3) and one of 2 (x 10..11).
  static void build_two_meshes() {
    build_triangles(1, 4, 0);
    build_triangles(2, 2, 10);
    ObjectSlot& both = slot(0);
    resize_mesh_object_array(both.objects, 2);
    // Each mesh is built in a slot of its own and then moved, not copied, into slot 0. Slots 1 and
    // 2 are left with moved-from meshes and should not be used afterwards.
    both.objects.data[0] = std::move(slot(1).objects.data[0]);
    both.objects.data[1] = std::move(slot(2).objects.data[0]);
    both.objects.count = 2;
  }
};

TEST(CommandConversions, WholeNumbersColoursAndWidths) {
  struct Whole {
    float value;
    int32_t expected;
  };
  // The fraction is dropped towards zero, NaN becomes 0, and values beyond the int32_t range stop
  // at its ends.
  for (Whole c : {Whole{2.9f, 2}, Whole{-2.9f, -2}, Whole{NOT_A_NUMBER, 0}, Whole{3e9f, INT32_MAX},
                  Whole{-3e9f, INT32_MIN}}) {
    EXPECT_EQ(command_whole(c.value), c.expected) << c.value;
  }
  struct Colour {
    double value;
    uint32_t expected;
  };
  // Colours keep the low 32 bits of the whole number: -2.5 becomes -2, which is 0xFFFFFFFE, and
  // 4294967808 is 2^32 + 512, which leaves 0x200. The two huge values fit a stop at the 64-bit
  // limits first, whose low halves are all ones and all zeros.
  for (Colour c : {Colour{-1, 0xFFFFFFFF}, Colour{-2.5, 0xFFFFFFFE}, Colour{255.9, 0xFF}, Colour{0x8000FF, 0x8000FF},
                   Colour{4294967808.0, 0x200}, Colour{NOT_A_NUMBER, 0}, Colour{1e30, 0xFFFFFFFF}, Colour{-1e30, 0}}) {
    EXPECT_EQ(command_colour(c.value), c.expected) << c.value;
  }
  struct Width {
    float value, expected;
  };
  // Widths are held between 1 and 512 with their fraction kept. Infinities stop at the ends, while
  // NaN passes through unchanged.
  for (Width c : {Width{0.2f, 1}, Width{700, 512}, Width{3.5f, 3.5f}, Width{-INFINITY, 1}, Width{INFINITY, 512}}) {
    EXPECT_EQ(command_line_width(c.value), c.expected) << c.value;
  }
  EXPECT_TRUE(std::isnan(command_line_width(NOT_A_NUMBER)));
}

TEST(CommandConversions, BytesFromValues) {
  NumberArray<float> values;
  const std::vector<float> given = {0, 0.5f, 1, 2, -1, NOT_A_NUMBER, 1.0f / 255};
  values.dimension(static_cast<int32_t>(given.size()));
  for (size_t i = 0; i < given.size(); ++i) *values.element_at(static_cast<int32_t>(i)) = given[i];
  RecordArray<uint8_t> bytes;
  fill_byte_array(bytes, values);
  ASSERT_EQ(bytes.size1, 7);
  // Each value is multiplied by 255, cut to a whole number and reduced to its low byte: 0.5 gives
  // 127.5 and so 127, 2 gives 510 and so 254, -1 gives -255 and so 1.
  EXPECT_EQ(std::vector<uint8_t>(bytes.data, bytes.data + 7), std::vector<uint8_t>({0, 127, 255, 254, 1, 0, 1}));
}

TEST(CommandConversionsDeathTest, AnEmptyByteArrayEndsWithError9) {
  for (const int32_t size : {0, -1}) {
    testing::internal::CaptureStdout();
    // The block runs in a child process, so the dry run and debug mode set there do not reach
    // other tests. The process ends with code 0 despite the error, which is why the printed text
    // has to be searched for the number.
    EXPECT_EXIT(
        {
          platform_set_dry_run(true);
          project_settings.debug_mode = 1;
          NumberArray<float> values;
          values.dimension(size);
          std::fflush(stdout);
          cmd3d_set_byte_array(values);
        },
        testing::ExitedWithCode(0), "");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("-End On Line\n9\n"), std::string::npos) << out;
  }
}

TEST_F(Commands, SmoothingCullingAndColoursReachTheEngine) {
  struct Smoothing {
    float mode;
    int32_t stored;
  };
  // Modes are cut to whole numbers and held between -1 and 2.
  for (Smoothing c : {Smoothing{5, 2}, Smoothing{-1, -1}, Smoothing{2.9f, 2}, Smoothing{-4, -1},
                      Smoothing{NOT_A_NUMBER, 0}}) {
    cmd3d_set_smoothing(c.mode);
    EXPECT_EQ(scene_3d->smoothing_mode, c.stored) << c.mode;
  }
  struct Culling {
    float value;
    int32_t mode, pipeline;
  };
  // Culling goes by the sign, not the whole part: 0.5 would be cut to 0 but still selects mode 1.
  // NaN is treated like a negative value.
  for (Culling c : {Culling{0.5f, 1, 1}, Culling{0, 0, 0}, Culling{-3, -1, 2}, Culling{NOT_A_NUMBER, -1, 2}}) {
    cmd3d_set_culling(c.value);
    EXPECT_EQ(cmd3d_cull_mode, c.mode) << c.value;
    EXPECT_EQ(render_state.pipeline.cull_mode, c.pipeline) << c.value;
  }
  // The sprite command culls front faces while it draws, then restores the
  // remembered mode; a projection forgets it.
  cmd3d_set_culling(1);
  cmd3d_draw_sprite(3, 0, 0, 1, 1);
  EXPECT_EQ(render_state.pipeline.cull_mode, 1);
  cmd3d_set_projection(1, 100, 60);
  EXPECT_EQ(cmd3d_cull_mode, 0);
  EXPECT_EQ(render_state.pipeline.cull_mode, 0);

  // Colours: -1 makes a list marker, other values plain colours.
  cmd3d_begin_object(2.9f);
  // Near 2^32 a float moves in steps of 512, so the last colour is exact and is the next float
  // above 2^32.
  for (float colour : {-1.0f, 255.0f, 4294967808.0f}) cmd3d_add_vertex(0, 0, 0, 0, 0, colour);
  // The slot number 2.9 is cut to 2. The stream is read before the object is ended, just as the
  // vertices were added.
  const GrowableArray<MeshVertex>& stream = slot(2).objects.data[0].frames.data[0].stream;
  ASSERT_EQ(stream.count, 4);  // the strip marker first
  EXPECT_EQ(stream.data[1].material, 0xFFFFFFFF);
  EXPECT_EQ(stream.data[2].material, 0xFF);
  EXPECT_EQ(stream.data[3].material, 0x200);
}

TEST_F(Commands, TexturesAreSpritesOfTheBackEnd) {
  Image16& sprite = graphics_backend->sprites[3];
  sprite.allocate(2, 2);
  struct Case {
    float a;
    uint16_t* expected;
  };
  // 3.5 is cut to sprite 3, the one given pixels above. The other numbers yield no texture, and
  // the second texture is stored regardless.
  for (Case c : {Case{3.5f, sprite.pixels}, Case{-1, nullptr}, Case{65536, nullptr}, Case{4, nullptr}}) {
    cmd3d_set_textures(c.a, 7);
    EXPECT_EQ(render_state.texture, c.expected) << c.a;
    EXPECT_EQ(cmd3d_texture_b, 7);
  }
  // Sets real numbers first, so that the reset to -1 by the projection can be seen; the sum of -2
  // below covers both.
  cmd3d_set_textures(3, 1);
  cmd3d_set_projection(1, 100, 60);
  EXPECT_EQ(cmd3d_texture_a + cmd3d_texture_b, -2);
  EXPECT_EQ(render_state.texture, nullptr);
}

TEST_F(Commands, FacesAreCountedOverTheMeshes) {
  build_two_meshes();
  EXPECT_EQ(cmd3d_count_faces(0), 6);
  EXPECT_EQ(cmd3d_count_faces(0.9f), 6);
  EXPECT_EQ(cmd3d_count_faces(5), 0);
  EXPECT_EQ(cmd3d_count_faces(-1), 0);
  EXPECT_EQ(cmd3d_count_faces(OBJECT_SLOT_COUNT), 0);

  struct Case {
    float slot, frame, index;
    float first_x;  // x of the triangle's first corner; NaN: all zeros
  };
  // The face index runs on across the meshes: 3 is the last face of the first mesh, 4 the first of
  // the second, at x = 10. Indexes past the end, frames that do not exist and slots that are empty
  // or out of range give zeros.
  const Case cases[] = {
      {0, 0, 0, 0},   {0, 0, 3, 3},    {0, 0, 4, 10},   {0, 0, 5, 11},  {0, 0, 2.7f, 2},
      {0, 0, 6, NAN}, {0, 0, -1, NAN}, {0, 0, NAN, NAN}, {0, 1, 0, NAN}, {0, -1, 0, NAN},
      {5, 0, 0, NAN}, {-1, 0, 0, NAN}, {1e10f, 0, 0, NAN},
  };
  for (const Case& c : cases) {
    NumberArray<float> out;
    // The array starts with the wrong shape and a stray 99, so the command must give it a new
    // shape and leave no old value in it.
    out.dimension(2);
    *out.element_at(1) = 99;
    cmd3d_get_face(c.slot, c.frame, c.index, out);
    // Checks both sizes in one number: 3 corners by 9 fields gives 309. It must hold before the
    // loop reads 27 elements.
    ASSERT_EQ(out.size1 * 100 + out.size2, 309);
    if (std::isnan(c.first_x)) {
      for (int32_t e = 0; e < 27; ++e) EXPECT_EQ(out.data[e], 0) << c.slot << " " << c.frame << " " << c.index;
    } else {
      EXPECT_EQ(*out.element_at(0, 0), c.first_x) << c.index;
    }
  }

  // Every field of one corner: x y z u v(stored negated) material normal.
  NumberArray<float> out;
  cmd3d_get_face(0, 0, 5, out);
  std::vector<float> corner;
  for (int32_t field = 0; field < 9; ++field) corner.push_back(*out.element_at(1, field));
  // Face 5 is triangle 1 of the mesh starting at 10, so its middle corner is at 10 + 1 + 0.5. The
  // colour is below 2^24, so a float holds it exactly.
  EXPECT_EQ(corner, std::vector<float>({11.5f, 1, 0, 0.25f, -0.5f, static_cast<float>(0x00123456), 0, 0, -1}));
}

TEST_F(Commands, BoxSizesAreFullWidthHeightAndDepth) {
  // A tiny triangle at the origin; boxes of 2 x 4 x 6 around points near it.
  scene_3d->begin_object(1, 0);
  scene_3d->add_vertex(0, 0, 0, 0, 0, 0);
  scene_3d->add_vertex(0.005f, 0, 0, 0, 0, 0);
  scene_3d->add_vertex(0, 0.005f, 0, 0, 0, 0);
  scene_3d->end_object();
  struct Case {
    float x, y, z;
    int32_t expected;
  };
  // Half of each size reaches out from the centre, so 2 by 4 by 6 extends 1, 2 and 3. At x = 0.99
  // the box begins at -0.01 and covers the origin; at 1.02 it begins at 0.02, beyond the
  // triangle's 0.005.
  for (Case c : {Case{0.99f, 0, 0, 1}, Case{1.02f, 0, 0, 0}, Case{0, 1.99f, 0, 1}, Case{0, 2.02f, 0, 0},
                 Case{0, 0, 2.99f, 1}, Case{0, 0, 3.02f, 0}}) {
    EXPECT_EQ(cmd3d_box_hits_object(1, 0, c.x, c.y, c.z, 2, 4, 6), c.expected) << c.x << " " << c.y << " " << c.z;
  }
  // The box ends at x = 1 and the sphere's centre is 0.5 further on. A radius of 0.5 just touches,
  // and touching counts as a hit.
  EXPECT_EQ(cmd3d_sphere_hits_box(1.5f, 0, 0, 0.5f, 2, 4, 6), 1);
  EXPECT_EQ(cmd3d_sphere_hits_box(1.5f, 0, 0, 0.49f, 2, 4, 6), 0);
  EXPECT_EQ(cmd3d_sphere_hits_object(1.7f, 0.2f, 0.1f, 0, 0, 0.05f), 1);
  // The ray starts 3 units from the triangle's plane and meets it inside the triangle, as 0.001 +
  // 0.001 is less than 0.005. The answer is the distance.
  EXPECT_EQ(cmd3d_ray_hits_object(1, 0, 0.001f, 0.001f, 3, 0, 0, -1), 3.0f);
}

TEST_F(Commands, ScreenProjectionsAnswerZeroAndLeaveTheOutputs) {
  float x = 1, y = 2, z = 3;
  EXPECT_EQ(cmd3d_world_to_screen(10, 20, 30, x, y, z), 0);
  EXPECT_EQ(cmd3d_screen_to_world(10, 239, 30, x, y, z), 0);
  // Gives each variable its own decimal digit, so that a change to one of them shows up in a
  // single comparison.
  EXPECT_EQ(x + 10 * y + 100 * z, 321.0f);
}

TEST_F(Commands, LoadingResolvesThePathFirst) {
  const std::string model = "DDDA 1.0 0 1 255 0 0 3 0 0 1 0 2 0 1 3 0 0 0 1 0 0 0 1 0";
  write("tri.ddd", model);
  build_triangles(4, 2, 0);
  // The count is of corners, not triangles: the two built triangles make 6, and the model loaded
  // later makes 3. A load that fails must leave the old mesh in place.
  const auto untouched = [&] { return slot(4).objects.data[0].frames.data[0].triangles.count == 6; };

  cmd3d_load_object(String("missing.ddd"), 4);
  EXPECT_TRUE(untouched());
  cmd3d_load_object(String(std::string(1100, 'a').c_str()), 4);
  EXPECT_TRUE(untouched());
  cmd3d_load_object(String("TRI.DDD"), 4);  // found without regard to case
  EXPECT_EQ(slot(4).objects.data[0].frames.data[0].triangles.count, 3);

  // A world in the program's archive names its models beside its own name.
  use_program_archive({{"level.ddw", pack_member(";DDW\n[objects]\ncount=1\n1=cube.ddd\n")},
                       {"cube.ddd", pack_member(model)}},
                      true);
  // The request names a folder while the archive's members have none, yet both the world and its
  // model are found.
  cmd3d_load_object(String("data/level.ddw"), 5);
  ASSERT_EQ(slot(5).objects.count, 1);
  EXPECT_EQ(slot(5).multi_object, 1);
  EXPECT_EQ(slot(5).objects.data[0].frames.count, 1);

  EXPECT_EQ(cmd3d_save_object(String("copy.ddd"), 4), 1);
  EXPECT_EQ(cmd3d_save_object(String("copy.ddd"), 6), 0);
}

// A save that has nothing to write answers 0 with one line naming the file
// and the slot; the file is not touched.
TEST_F(Commands, SavingNothingSaysSo) {
  // Slot 4 is the one that can be saved. It is used last, to show that a successful save prints
  // nothing.
  build_triangles(4, 1, 0);
  scene_3d->begin_object(5, 0);
  scene_3d->add_vertex(0, 0, 0, 0, 0, 0x0000FF);
  scene_3d->end_object();  // too few vertices: a mesh without frames
  struct Case {
    float slot;
    const char* printed;
  };
  const Case cases[] = {
      {5, "can't write to file: kept.ddd: slot 5 holds no mesh with frames\n"},
      {6, "can't write to file: kept.ddd: slot 6 holds no mesh with frames\n"},  // never built
      {4096, "can't write to file: kept.ddd: slot 4096 holds no mesh with frames\n"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(cmd3d_save_object(String("kept.ddd"), c.slot), 0) << c.slot;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.slot;
  }
  // Must stand before the save that succeeds, which creates this file.
  EXPECT_EQ(std::fopen("kept.ddd", "rb"), nullptr);
  testing::internal::CaptureStdout();
  EXPECT_EQ(cmd3d_save_object(String("kept.ddd"), 4), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
