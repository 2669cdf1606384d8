// The draw dispatch: a mesh's shader configuration, the routines installed
// for it, the combined matrix, and one index triple per pipeline call (one
// triangle at a time keeps the drawing order of overlapping triangles).
#include "render/pipeline/render_state.h"

void MeshBuffer::draw() const {
  RenderState& s = render_state;
  if (index_count <= 0 || vertices == nullptr || indices == nullptr) return;
  const unsigned key = (has_texcoords != 0 && s.texture != nullptr ? ShaderConfig::TEXTURE : 0u) |
                       (has_colors != 0 ? ShaderConfig::COLOR : 0u) |
                       (has_normals != 0 && s.lighting != 0 ? ShaderConfig::LIGHT : 0u) |
                       (s.depth_test != 0 ? ShaderConfig::DEPTH : 0u);
  const ShaderConfig config{key};
  // Nothing to draw into (before the first reset, or a target without depth).
  if (s.color_buffer == nullptr || (config.depth() && s.depth_buffer == nullptr)) return;

  s.pipeline.vertex_processor = VertexPipeline::VERTEX_PROCESSORS[config.vertex_key() / 2];
  s.rasterizer.install_shader(config);
  s.pipeline.set_vertex_array(0, sizeof(FixedVertex), vertices);
  s.combined = fixed_matrix_multiply(s.projection, s.modelview_stack[s.stack_top]);
  for (int32_t k = 0; k + 3 <= index_count; k += 3) {
    const int32_t* triple = indices + k;
    // A triple naming a vertex the mesh does not hold is skipped.
    if (static_cast<uint32_t>(triple[0]) >= static_cast<uint32_t>(vertex_count) ||
        static_cast<uint32_t>(triple[1]) >= static_cast<uint32_t>(vertex_count) ||
        static_cast<uint32_t>(triple[2]) >= static_cast<uint32_t>(vertex_count))
      continue;
    s.pipeline.draw_triangles(3, triple);
  }
}
