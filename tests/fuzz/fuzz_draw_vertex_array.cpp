// Random vertex arrays through draw_vertex_array, display lists and the
// pipeline's line and point entries, and random projected triangles, lines
// and points straight to the rasterizer in every configuration, under random
// switches, matrices and viewports (inside and far beyond the target), into
// colour and depth buffers bound between guard bands whose sentinels must
// never change. The texture, 1 to 256 texels a side, keyed or not, is a
// block of its own, so a read outside it is caught.
//
// Input: a set-up block (switches, texture, light, viewport, projection,
// modelview), then draws until the bytes run out; every value is read as
// raw bits, so floats include NaN, infinities and huge values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "render/pipeline/render_state.h"

namespace {

constexpr int32_t WIDTH = 48;
constexpr int32_t HEIGHT = 40;
constexpr int32_t GUARD = 512;
constexpr uint16_t COLOUR_SENTINEL = 0xA5A5;
constexpr int16_t DEPTH_SENTINEL = 0x5A5A;

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  size_t left() const { return size_; }
  uint8_t byte() {
    if (size_ == 0) return 0;
    --size_;
    return *data_++;
  }
  uint32_t bits32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t{byte()} << (8 * i);
    return v;
  }
  int32_t int32() { return static_cast<int32_t>(bits32()); }
  int16_t int16() { return static_cast<int16_t>(byte() | byte() << 8); }
  float real() {
    const uint32_t bits = bits32();
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }

 private:
  const uint8_t* data_;
  size_t size_;
};

struct Target {
  std::vector<uint16_t> colour = std::vector<uint16_t>(WIDTH * HEIGHT + 2 * GUARD, COLOUR_SENTINEL);
  std::vector<int16_t> depth = std::vector<int16_t>(WIDTH * HEIGHT + 2 * GUARD, DEPTH_SENTINEL);

  void check_guards() const {
    for (int32_t i = 0; i < GUARD; ++i) {
      if (colour[i] != COLOUR_SENTINEL || colour[colour.size() - 1 - i] != COLOUR_SENTINEL) std::abort();
      if (depth[i] != DEPTH_SENTINEL || depth[depth.size() - 1 - i] != DEPTH_SENTINEL) std::abort();
    }
  }
};

void set_up(Input& in, std::vector<uint16_t>& texels) {
  const uint8_t switches = in.byte();
  set_cull_face(switches % 3 == 0 ? 1028 : switches % 3 == 1 ? 1029 : 0);
  set_depth_test(switches & 4);
  if (switches & 8) {
    const int32_t w = 1 + in.byte(), h = 1 + in.byte();
    texels.assign(static_cast<size_t>(w * h), 0);
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<uint16_t>(i * 0x1357 >> (i & 3));
    bind_texture(texels.data(), w, h);
  } else {
    bind_texture(nullptr, 0, 0);
  }
  set_color_key(texels.empty() || (switches & 2) ? static_cast<uint16_t>(in.int16()) : texels[0], switches & 16);
  render_state.lighting = switches & 32;
  for (int32_t& l : render_state.light_direction) l = in.int32();
  render_state.rasterizer.subdivide = (switches & 64) != 0;

  // Mostly near the target, sometimes anywhere.
  const bool wild = (switches & 128) != 0;
  const int32_t x = wild ? in.int32() : in.int16() % 64;
  const int32_t y = wild ? in.int32() : in.int16() % 64;
  const int32_t w = wild ? in.int32() : in.int16() % 128;
  const int32_t h = wild ? in.int32() : in.int16() % 128;
  set_viewport(x, y, w, h);

  switch (in.byte() % 4) {
    case 0:
      set_ortho(in.int16(), in.int16(), in.int16(), in.int16(), in.real(), in.real());
      break;
    case 1:
      set_frustum(in.real(), in.real(), in.real(), in.real(), in.real(), in.real());
      break;
    case 2:
      set_perspective(in.real(), in.real(), in.real(), in.real());
      break;
    default:
      for (int32_t& e : render_state.projection.m) e = in.int32();
  }
  render_state.stack_top = 0;
  load_identity();
  if (in.byte() & 1) {
    float m[16];
    for (float& e : m) e = in.real();
    multiply_matrix(m);
  }
}

// One draw_vertex_array call, drawn at once or recorded and called.
void draw_array(Input& in) {
  const uint8_t kind = in.byte();
  const uint8_t flags = in.byte();
  const int32_t has_z = flags & 1, has_normal = (flags >> 1) & 1, has_uv = (flags >> 2) & 1;
  const int32_t has_color = (flags >> 3) & 1, color_slots = (flags >> 4) & 1;
  const int32_t stride = 2 + has_z + (has_normal ? 2 + has_z : 0) + 2 + (has_color || color_slots ? 4 : 0);
  const auto available = static_cast<int32_t>(in.left() / 4 / static_cast<size_t>(stride));
  int32_t count = in.byte() % 48;
  if (count > available) count = available;
  std::vector<float> data(static_cast<size_t>(count * stride) + 1);
  for (int32_t i = 0; i < count * stride; ++i) data[static_cast<size_t>(i)] = in.real();

  const int32_t primitive = 3 + kind % 5;  // 4, 5, 6 and two that are none
  if (kind & 0x80) {
    // A few lists per input: each growth of the list array copies them all.
    const int32_t list = render_state.list_count < 16 ? alloc_display_lists(1 + (kind >> 4) % 4) : (kind >> 3) % 16;
    begin_display_list(list + (kind >> 3) % 2);
    draw_vertex_array(primitive, count, data.data(), has_z, has_normal, has_uv, has_color, color_slots);
    end_display_list();
    call_display_lists(list - 1, 3);
  } else {
    draw_vertex_array(primitive, count, data.data(), has_z, has_normal, has_uv, has_color, color_slots);
  }
}

// Lines or points of the configuration the last draw installed, over a
// small array of its own.
void draw_lines_or_points(Input& in) {
  FixedVertex vertices[8];
  for (FixedVertex& v : vertices) {
    int32_t* field = &v.x;
    for (int k = 0; k < 11; ++k) field[k] = in.int32();
  }
  int32_t indices[80];
  const int32_t count = in.byte() % 80;
  for (int32_t i = 0; i < count; ++i) indices[i] = in.byte() % 8;
  VertexPipeline& pipeline = render_state.pipeline;
  pipeline.set_vertex_array(0, sizeof(FixedVertex), vertices);
  if (count % 2 == 0) {
    pipeline.draw_lines(count, indices);
  } else {
    pipeline.draw_points(count, indices);
  }
}

// A projected vertex: near the target in 28.4, or anywhere.
ScreenVertex screen_vertex(Input& in) {
  ScreenVertex v;
  const bool wild = (in.byte() & 3) == 0;
  v.x = wild ? in.int32() : in.int16() % 1200;
  v.y = wild ? in.int32() : in.int16() % 1200;
  for (int32_t* value = &v.z; value != std::end(v.varyings); ++value) *value = in.int32();
  return v;
}

// A triangle, a line and a point of one configuration straight to the
// rasterizer, on either fill path and with a random line skip.
void draw_direct(Input& in) {
  swr::RasterizerSubdivAffine& r = render_state.rasterizer;
  r.install_shader(ShaderConfig{in.byte() % ShaderConfig::COUNT});
  const uint8_t flags = in.byte();
  r.subdivide = flags & 1;
  r.subdivide_min_area = (flags & 2) ? in.int32() : 0;
  r.line_skip_mask = (flags >> 2) & 3;
  r.line_skip_offset = (flags >> 4) & 3;
  const ScreenVertex a = screen_vertex(in), b = screen_vertex(in), c = screen_vertex(in);
  r.draw_triangle(&a, &b, &c);
  r.draw_line(&a, &b);
  r.draw_point(&c);
  r.line_skip_mask = r.line_skip_offset = 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  static Target target;
  std::vector<uint16_t> texels;
  Input in(data, size);
  render_state.rasterizer.subdivide_min_area = 0;
  reset_render_state(target.colour.data() + GUARD, target.depth.data() + GUARD, WIDTH, HEIGHT);
  set_up(in, texels);
  while (in.left() > 0) {
    const uint8_t op = in.byte() % 8;
    if (op == 3) {
      draw_lines_or_points(in);
    } else if (op >= 6) {
      draw_direct(in);
    } else {
      draw_array(in);
    }
  }
  target.check_guards();
  reset_render_state(nullptr, nullptr, 0, 0);
  bind_texture(nullptr, 0, 0);
  return 0;
}
