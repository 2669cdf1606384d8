// The vertex processors: one template over the vertex key (texture, colour
// and light switches), the named members generated from the list of vertex
// configurations.
//
// Each run keeps a 16-entry direct-mapped cache (entry index & 15) from input
// index to batch slot, so a vertex shared by neighbouring primitives of a
// batch is transformed once; a flush empties the batch and the cache. The
// per-vertex step writes clip-space x, y, z, w (combined matrix times the
// position with w = 1.0) and the configuration's varyings u, v, r, g, b,
// light. The light is 31 x (0.5 + 0.5 N.D), N the stored normal and D the
// light direction, neither normalised: 0 .. 31.0 for unit vectors.
#include <cstddef>

#include "render/pipeline/fixed_math.h"
#include "render/pipeline/render_state.h"
#include "render/pipeline/wrapping_math.h"

namespace {

template <unsigned Key>
void transform_vertex(const FixedVertex& in, ScreenVertex& out) {
  const int32_t* m = render_state.combined.m;
  // Each row straight into its field: gathering them in a small array first
  // makes the copy wait for the four stores.
  const auto row = [m, &in](int r) {
    const int32_t* e = m + 4 * r;
    return shifted_sum(wide_product(e[0], in.x) + wide_product(e[1], in.y) + wide_product(e[2], in.z) +
                           wide_product(e[3], FIXED_ONE),
                       16);
  };
  out.x = row(0);
  out.y = row(1);
  out.z = row(2);
  out.w = row(3);
  int slot = 0;
  if constexpr ((Key & ShaderConfig::TEXTURE) != 0) {
    out.varyings[slot++] = in.u;
    out.varyings[slot++] = in.v;
  }
  if constexpr ((Key & ShaderConfig::COLOR) != 0) {
    out.varyings[slot++] = in.r;
    out.varyings[slot++] = in.g;
    out.varyings[slot++] = in.b;
  }
  if constexpr ((Key & ShaderConfig::LIGHT) != 0) {
    const int32_t* l = render_state.light_direction;
    const int32_t dot =
        shifted_sum(wide_product(in.nx, l[0]) + wide_product(in.ny, l[1]) + wide_product(in.nz, l[2]), 16);
    constexpr int32_t half = 0x8000;
    out.varyings[slot] = wrap_mul(half + shifted_sum(wide_product(half, dot), 16), 31);
  }
}

}  // namespace

template <unsigned Key>
void VertexPipeline::process_vertices(int32_t count, const int32_t* indices_in) {
  struct CacheEntry {
    int32_t index;
    int32_t vertex;
  } cache[16];
  const auto empty_cache = [&cache] {
    for (CacheEntry& e : cache) e = {-1, 0};
  };
  empty_cache();
  prepare();
  int32_t slots = 0;
  const auto* base = static_cast<const uint8_t*>(arrays[0].base);
  const int32_t stride = arrays[0].stride;
  for (int32_t k = 0; k < count; ++k) {
    const int32_t i = indices_in[k];
    CacheEntry& e = cache[i & 15];
    if (e.index != i) {
      const auto* source = reinterpret_cast<const FixedVertex*>(base + static_cast<ptrdiff_t>(i) * stride);
      transform_vertex<Key>(*source, *new_vertex());
      e = {i, slots++};
    }
    if (push_index(e.vertex) != 0) {
      slots = 0;
      empty_cache();
    }
  }
  flush();
}

#define VESK_DEFINE_VERTEX_PROCESSOR(name, key)                                              \
  void VertexPipeline::process_vertices_##name(int32_t count, const int32_t* in) {           \
    process_vertices<key>(count, in);                                                        \
  }                                                                                          \
  void VertexPipeline::install_vertex_processor_##name() {                                  \
    vertex_processor = &VertexPipeline::process_vertices_##name;                             \
  }                                                                                          \
  void transform_vertex_##name(const void* const* sources, ScreenVertex* out) {              \
    transform_vertex<key>(*static_cast<const FixedVertex*>(sources[0]), *out);               \
  }
VESK_VERTEX_CONFIGS(VESK_DEFINE_VERTEX_PROCESSOR)
#undef VESK_DEFINE_VERTEX_PROCESSOR

namespace {

#define VESK_VERTEX_KEY(name, key) key,
constexpr unsigned VERTEX_KEYS[] = {VESK_VERTEX_CONFIGS(VESK_VERTEX_KEY)};
#undef VESK_VERTEX_KEY

constexpr bool keys_in_order() {
  for (unsigned i = 0; i < ShaderConfig::COUNT / 2; ++i) {
    if (VERTEX_KEYS[i] != 2 * i) return false;
  }
  return true;
}
static_assert(sizeof VERTEX_KEYS / sizeof VERTEX_KEYS[0] == ShaderConfig::COUNT / 2 && keys_in_order(),
              "the processor table is indexed by vertex key / 2");

}  // namespace

#define VESK_VERTEX_PROCESSOR_ENTRY(name, key) &VertexPipeline::process_vertices_##name,
const VertexPipeline::Processor VertexPipeline::VERTEX_PROCESSORS[ShaderConfig::COUNT / 2] = {
    VESK_VERTEX_CONFIGS(VESK_VERTEX_PROCESSOR_ENTRY)};
#undef VESK_VERTEX_PROCESSOR_ENTRY
