// Float vertex arrays: converted into a mesh of FixedVertex records and a
// triangle index list. An immediate draw builds the scratch mesh, which keeps
// its storage from call to call, and draws it; a recording builds straight
// into the open display list, in storage of the list's size, so a compile
// holds its recorded lists and nothing besides.
#include "render/pipeline/fixed_math.h"
#include "render/pipeline/render_state.h"

namespace {

constexpr int32_t PRIMITIVE_TRIANGLES = 4;
constexpr int32_t PRIMITIVE_STRIP = 5;
constexpr int32_t PRIMITIVE_FAN = 6;

struct ScratchMesh {
  MeshBuffer mesh;
  ~ScratchMesh() { mesh.release(); }
};
constinit ScratchMesh scratch;

void append_triangle(MeshBuffer& mesh, int32_t a, int32_t b, int32_t c) {
  int32_t* out = mesh.indices + mesh.index_count;
  out[0] = a;
  out[1] = b;
  out[2] = c;
  mesh.index_count += 3;
}

// The triangle that vertex i completes, if any.
void append_completed(MeshBuffer& mesh, int32_t primitive, int32_t i) {
  if (i < 2) return;
  if (primitive == PRIMITIVE_TRIANGLES) {
    if (i % 3 == 2) append_triangle(mesh, i - 2, i - 1, i);
  } else if (primitive == PRIMITIVE_FAN) {
    append_triangle(mesh, 0, i - 1, i);
  } else if (primitive == PRIMITIVE_STRIP) {
    // Odd triangles swap their first two corners to keep the winding.
    if (i % 2 == 0) {
      append_triangle(mesh, i - 2, i - 1, i);
    } else {
      append_triangle(mesh, i - 1, i - 2, i);
    }
  }
}

// Index entries that `count` vertices of the primitive make.
int32_t indices_made(int32_t primitive, int32_t count) {
  if (primitive == PRIMITIVE_TRIANGLES) return count / 3 * 3;
  if (primitive == PRIMITIVE_FAN || primitive == PRIMITIVE_STRIP) return count > 2 ? 3 * (count - 2) : 0;
  return 0;
}

}  // namespace

DrawVertexArrayObserver draw_vertex_array_observer = nullptr;

void draw_vertex_array(int32_t primitive, int32_t count, const float* data, int32_t has_z, int32_t has_normal,
                       int32_t has_uv, int32_t has_color, int32_t color_slots) {
  if (draw_vertex_array_observer)
    draw_vertex_array_observer(primitive, count, data, has_z, has_normal, has_uv, has_color, color_slots);
  if (count < 0 || (count > 0 && data == nullptr) || int64_t{count} * 3 > INT32_MAX) return;
  const int32_t open_list = render_state.open_list;
  const bool recording = open_list >= 0;
  if (recording && open_list >= render_state.list_count) return;
  MeshBuffer& mesh = recording ? render_state.lists[open_list] : scratch.mesh;
  mesh.index_count = 0;
  const bool room = recording ? mesh.reserve_exactly(count, indices_made(primitive, count))
                              : mesh.reserve_indices(3 * count) && mesh.reserve_vertices(count);
  if (!room) {
    // Short of memory, an open list is left empty.
    mesh.vertex_count = 0;
    mesh.has_normals = mesh.has_colors = mesh.has_texcoords = 0;
    return;
  }
  mesh.has_normals = has_normal;
  mesh.has_colors = has_color;
  mesh.has_texcoords = has_uv;
  mesh.vertex_count = count;

  const bool colour_floats = has_color != 0 || color_slots != 0;
  const float* in = data;
  for (int32_t i = 0; i < count; ++i) {
    append_completed(mesh, primitive, i);
    // Fields the layout does not supply stay 0; a missing colour is white.
    FixedVertex v{};
    v.x = fixed_from_float(in[0]);
    v.y = fixed_from_float(in[1]);
    in += 2;
    if (has_z) v.z = fixed_from_float(*in++);
    if (has_normal) {
      v.nx = fixed_from_float(in[0]);
      v.ny = fixed_from_float(in[1]);
      in += 2;
      if (has_z) v.nz = fixed_from_float(*in++);
    }
    if (has_uv) {
      v.u = fixed_from_float(in[0]);
      v.v = fixed_from_float(in[1]);
    }
    in += 2;
    v.r = v.g = v.b = FIXED_ONE;
    if (colour_floats) {
      if (has_color) {
        v.r = fixed_from_float(in[0]);
        v.g = fixed_from_float(in[1]);
        v.b = fixed_from_float(in[2]);
      }
      in += 4;
    }
    mesh.vertices[i] = v;
  }

  if (!recording) mesh.draw();
}
