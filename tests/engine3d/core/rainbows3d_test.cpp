/*
 * Checks a scene object through its public fields: what the constructor leaves behind, how the
 * frame and cull calls are stored, and that meshes are released. Each test builds its own scene,
 * but the texture mode and the pipeline's cull mode are globals, so values left there outlast a
 * test. Slots are reached through slot(), which answers null for a number out of range, or
 * directly through slots.data.
 */
#include "engine3d/core/rainbows3d.h"

#include <gtest/gtest.h>

#include <memory>

#include "render/pipeline/render_state.h"

namespace {

// An address with no object behind it. It may be compared and passed on but never dereferenced, so
// these tests must keep to calls that leave the back-end alone.
OpenGLRainbows* const BACK_END = reinterpret_cast<OpenGLRainbows*>(0x1000);

TEST(Rainbows3D, ConstructionGives4096EmptySlotsAndAnIdentityStack) {
  auto scene = std::make_unique<Rainbows3D>(BACK_END);
  EXPECT_EQ(scene->slots.count, OBJECT_SLOT_COUNT);
  EXPECT_EQ(scene->slots.capacity, 4224);
  // Runs to the capacity, not the count: the 128 slots past the 4096 usable ones must be
  // initialised too.
  for (int32_t s = 0; s < scene->slots.capacity; ++s) {
    const ObjectSlot& slot = scene->slots.data[s];
    ASSERT_EQ(slot.loaded + slot.multi_object, 0) << s;
    ASSERT_EQ(slot.objects.data, nullptr) << s;
    ASSERT_EQ(slot.textures.data, nullptr) << s;
    ASSERT_EQ(slot.objects.step * 10000 + slot.objects.minimum, 128 * 10000 + 512) << s;
  }
  EXPECT_EQ(scene->smoothing_mode, 2);
  EXPECT_EQ(scene->depth, 0);
  EXPECT_EQ(scene->frame_flag, 0);
  EXPECT_EQ(scene->projection_flag_a, 0);
  EXPECT_EQ(scene->back_end, BACK_END);
  const TransformEntry& top = scene->transform_stack[0];
  EXPECT_EQ(top.matrix_count + top.rotation_count, 0);
  EXPECT_EQ(top.composed_valid, 1);
  for (int e = 0; e < 16; ++e) EXPECT_EQ(top.composed[e], e % 5 == 0 ? 1.0f : 0.0f) << e;
  EXPECT_EQ(top.scale[0] * top.scale[1] * top.scale[2], 1.0f);
  EXPECT_EQ(scene->up[1], 1.0f);

  EXPECT_EQ(scene->slot(0), &scene->slots.data[0]);
  EXPECT_EQ(scene->slot(4095), &scene->slots.data[4095]);
  // The bound is the count: 4096 lies inside the 4224 allocated slots and still answers null.
  EXPECT_EQ(scene->slot(-1), nullptr);
  EXPECT_EQ(scene->slot(4096), nullptr);
}

TEST(Rainbows3D, FrameHooksResetTheFlagAndTheTextureMode) {
  Rainbows3D scene(BACK_END);
  scene.frame_flag = 1;
  scene.set_frame_flag(0);
  EXPECT_EQ(scene.frame_flag, 0);
  scene.set_frame_flag(0);
  EXPECT_EQ(scene.frame_flag, 0);

  struct Case {
    float mode;
    int32_t stored;
  };
  // Conversion drops the fraction towards zero, and 3e9, too large for an int32_t, stops at the
  // largest value.
  for (Case c : {Case{2.9f, 2}, Case{-2.9f, -2}, Case{0.0f, 0}, Case{3e9f, INT32_MAX}}) {
    cmd3d_set_texture_mode(c.mode);
    EXPECT_EQ(cmd3d_texture_mode, c.stored) << c.mode;
  }
  EXPECT_EQ(cmd3d_texture_a, -1);
  EXPECT_EQ(cmd3d_texture_b, -1);
}

TEST(Rainbows3D, CullModesReachThePipelineOnlyWhenKnown) {
  Rainbows3D scene(BACK_END);
  struct Case {
    int32_t mode;
    uint8_t stored;
    int32_t pipeline;  // the pipeline's cull mode afterwards
  };
  // Mode 1 culls back faces (pipeline mode 1), -1 front faces (2), 0 none (0);
  // mode 2 is only stored and leaves the last choice standing.
  for (Case c : {Case{1, 1, 1}, Case{2, 2, 1}, Case{-1, 0xFF, 2}, Case{0, 0, 0}, Case{7, 7, 0}}) {
    // The cases share one scene, so their order matters: 7 comes after 0 and must find pipeline
    // mode 0 untouched.
    scene.set_cull_mode(c.mode);
    EXPECT_EQ(scene.cull_mode, c.stored) << c.mode;
    EXPECT_EQ(render_state.pipeline.cull_mode, c.pipeline) << c.mode;
  }
}

TEST(Rainbows3D, DestructionFreesEveryMeshOfEverySlot) {
  auto* scene = new Rainbows3D(BACK_END);
  ObjectSlot& slot = *scene->slot(12);
  slot.objects.reserve(2);
  slot.objects.count = 2;
  for (int32_t m = 0; m < 2; ++m) {
    MeshObjectX& mesh = slot.objects.data[m];
    resize_frame_array(mesh.frames, 2);
    mesh.frames.count = 2;
    // Frame 0 stays without vertices, so freeing meets an empty stream beside a filled one.
    mesh.frames.data[1].stream.append(MeshVertex{});
    mesh.materials.append(1);
  }
  slot.textures.append(3);
  slot.loaded = 1;
  slot.empty_with_freeing();
  EXPECT_EQ(slot.objects.data, nullptr);
  EXPECT_EQ(slot.textures.data, nullptr);
  EXPECT_EQ(slot.loaded, 0);

  // This slot is left filled on purpose, so that the destructor has a mesh to release in the last
  // valid slot.
  scene->slot(4095)->objects.reserve(1);
  scene->slot(4095)->objects.count = 1;
  resize_frame_array(scene->slot(4095)->objects.data[0].frames, 1);
  delete scene;  // the sanitizer build checks nothing leaks
}

}  // namespace
