// Drawing and querying 3D scenes: a textured, depth-tested sphere of about
// 1,000, 5,000 and 20,000 triangles drawn into a 320 x 240 canvas (one frame
// = clearing the depth buffer and drawing the slot) with back faces culled,
// as a game draws a closed mesh, and once more with culling off (the far
// half of the sphere is then drawn and hidden by the depth test), reported as
// milliseconds per frame, frames per second and the share of the 16.7 ms a
// frame has at 60 frames a second; and ray, sphere and box queries against
// the same meshes, once hitting (every triangle up to the hit is tested)
// and once rejected by the bounding sphere (a ray has no bounding test: a
// missing ray tests every triangle).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>

#include "engine3d/media/cmd3d_commands.h"
#include "engine3d/core/rainbows3d.h"
#include "render/pipeline/render_state.h"
#include "runtime/media/canvas.h"
#include "runtime/media/graphics_backend.h"

namespace {

constexpr int32_t TEXTURE = 1;
constexpr double FRAME_MS = 1000.0 / 60.0;

// The back-end (no video needed), a 320 x 240 canvas, a 64 x 64 texture
// with a few key-coloured texels, and the scene object.
void set_up_once() {
  static const bool done = [] {
    graphics_backend = new OpenGLRainbows;
    canvas.resize(0, 320, 240, 0);
    reset_render_state(canvas.color_buffer, canvas.depth_buffer, canvas.width, canvas.height);
    graphics_backend->apply_viewport(0, 0, 0, 0);
    Image16& texture = graphics_backend->sprites[TEXTURE];
    texture.allocate(64, 64);
    for (int32_t i = 0; i < 64 * 64; ++i) texture.pixels[i] = static_cast<uint16_t>(i * 37 % 0xFFFF);
    texture.pixels[0] = texture.key_color;
    texture.has_key = 1;
    scene_3d = new Rainbows3D(graphics_backend);
    scene_3d->smoothing_mode = 0;
    return true;
  }();
  (void)done;
}

// A unit sphere of rings x segments quads (two triangles each) in `slot`,
// textured around and along.
void build_sphere(int32_t slot, int32_t rings, int32_t segments) {
  scene_3d->begin_object(slot, 0);
  const auto add = [](int32_t r, int32_t s, int32_t rings_, int32_t segments_) {
    const float theta = 3.14159265f * static_cast<float>(r) / static_cast<float>(rings_);
    const float phi = 6.2831853f * static_cast<float>(s) / static_cast<float>(segments_);
    scene_3d->add_vertex(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi),
                         static_cast<float>(s) / static_cast<float>(segments_),
                         static_cast<float>(r) / static_cast<float>(rings_), 0xFFFFFF);
  };
  for (int32_t r = 0; r < rings; ++r) {
    for (int32_t s = 0; s < segments; ++s) {
      add(r, s, rings, segments);
      add(r + 1, s, rings, segments);
      add(r + 1, s + 1, rings, segments);
      add(r, s, rings, segments);
      add(r + 1, s + 1, rings, segments);
      add(r, s + 1, rings, segments);
    }
  }
  scene_3d->end_object();
}

// Slots 1, 2, 3: about 1k, 5k and 20k triangles.
int32_t sphere_slot(int64_t triangles) {
  set_up_once();
  struct Size {
    int64_t triangles;
    int32_t rings, segments;
  };
  static bool built[4] = {};
  const Size sizes[] = {{1000, 16, 32}, {5000, 40, 64}, {20000, 80, 128}};
  for (int32_t k = 0; k < 3; ++k) {
    if (sizes[k].triangles != triangles) continue;
    if (!built[k + 1]) build_sphere(k + 1, sizes[k].rings, sizes[k].segments);
    built[k + 1] = true;
    return k + 1;
  }
  return 0;
}

void BM_DrawTexturedMesh(benchmark::State& state) {
  const int32_t slot = sphere_slot(state.range(0));
  const auto culling = static_cast<float>(state.range(1));
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    cmd3d_set_projection(1, 100, 60);
    cmd3d_set_camera(0, 0.5f, 2.6f, 0, 0, 0);
    cmd3d_set_textures(TEXTURE, -1);
    cmd3d_set_culling(culling);
    cmd3d_add_rotation(10, 0, 1, 0);
    cmd3d_draw_object(static_cast<float>(slot), 0);
    cmd3d_clear_depth_buffer();
  }
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  const double frames = static_cast<double>(state.iterations());
  state.counters["frames_per_second"] = frames * 1000.0 / ms;
  state.counters["percent_of_16.7ms"] = ms / frames / FRAME_MS * 100.0;
  state.SetItemsProcessed(state.iterations() * scene_3d->slots.data[slot].objects.data[0].frames.data[0].triangles.count / 3);
  cmd3d_restore_2d_view();
}
BENCHMARK(BM_DrawTexturedMesh)
    ->ArgsProduct({{1000, 5000, 20000}, {1, 0}})
    ->ArgNames({"triangles", "culling"})
    ->Unit(benchmark::kMillisecond);

enum Query { RAY, SPHERE, BOX };

// Hitting queries meet the sphere's surface; the others lie beyond its
// bounding sphere (the ray's line passes beside it).
void BM_Query(benchmark::State& state) {
  const int32_t slot = sphere_slot(state.range(0));
  const auto query = static_cast<Query>(state.range(1));
  const bool hitting = state.range(2) != 0;
  scene_3d->reset_transform_stack();
  const float at = hitting ? 0.0f : 3.0f;
  const float u[3] = {0.2f, 0, 0}, v[3] = {0, 0.2f, 0}, w[3] = {0, 0, 0.2f};
  const float box_centre[3] = {hitting ? 0.95f : 5.0f, 0, 0};
  int64_t hits = 0;
  for (auto _ : state) {
    switch (query) {
      case RAY:
        hits += scene_3d->ray_hits_object(slot, 0, 0, at, 0, 1, 0.1f * (1 - at), 0.05f) != 0.0f;
        break;
      case SPHERE:
        hits += scene_3d->sphere_hits_object(slot, 0, 0.1f, hitting ? 0.95f : 5.0f, 0.1f, 0);
        break;
      case BOX:
        hits += scene_3d->box_hits_object(slot, 0, box_centre, u, v, w);
        break;
    }
  }
  if (hitting != (hits == state.iterations())) state.SkipWithError("the query did not answer as meant");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Query)
    ->ArgsProduct({{1000, 5000, 20000}, {RAY, SPHERE, BOX}, {1, 0}})
    ->ArgNames({"triangles", "ray_sphere_box", "hitting"});

}  // namespace
