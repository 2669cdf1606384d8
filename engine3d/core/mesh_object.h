// Mesh storage: one mesh of the 3D engine as a list of animation frames.
//
// Each frame holds a marked vertex stream (runs of triangle lists, strips and
// fans that begin with marker vertices, as model files store them) and the
// plain triangle list that compiling derives from it, plus its bounding
// sphere. The mesh keeps the distinct material values of its streams, a copy
// of frame 0's triangles for collisions, two "already computed" flags and one
// display-list id per frame, good for the pipeline's list generation it was
// taken in (display_list_pool.h). Every list is a GrowableArray with step 128 and
// minimum 512; the model and world loaders and the compile step give the
// lists they fill blocks of just their size, none to an empty list
// (model_storage.h).
//
// Materials are colours 0x00BBGGRR, or reserved values from 0xFFFFFFFC up,
// which draw white: 0xFFFFFFFF starts a triangle list, 0xFFFFFFFE a strip,
// 0xFFFFFFFD a fan, 0xFFFFFFFC is no marker. A vertex names its material by
// its position in the material list, so a stream must have its list rebuilt
// after any change and before compiling. The position is held in full: a
// mesh of more than 256 materials draws right, but a model file holds only
// 256 and refuses to save it.
#pragma once

#include <cstdint>

#include "runtime/core/growable_array.h"

constexpr uint32_t MATERIAL_TRIANGLES = 0xFFFFFFFF;
constexpr uint32_t MATERIAL_STRIP = 0xFFFFFFFE;
constexpr uint32_t MATERIAL_FAN = 0xFFFFFFFD;
constexpr uint32_t MATERIAL_PLAIN = 0xFFFFFFFC;

struct MeshVertex {
  float x, y, z;
  float nx, ny, nz;
  float u, v;  // v is stored negated against what a program or text model gives
  float u_direction[3];
  float v_direction[3];
  uint32_t material;
  uint32_t material_index;  // position of `material` in the mesh's list
  float r, g, b;  // 0..1 from the material's bytes; white for reserved values
};

using MaterialList = GrowableArray<uint32_t>;

// Sets r, g, b from the material: bytes 0, 1, 2 / 255, white for the
// reserved values.
void set_material_colour(MeshVertex& vertex, uint32_t material);

struct MeshFrame {
  GrowableArray<MeshVertex> stream;
  GrowableArray<MeshVertex> triangles;
  float radius = 0.0f;  // bounding sphere, set when the mesh is compiled
  float centre[3] = {0.0f, 0.0f, 0.0f};

  // Copies both vertex lists of `other`; the bounding sphere stays this frame's.
  MeshFrame& assign(const MeshFrame& other);
};

class MeshObject {
 public:
  GrowableArray<MeshFrame> frames;
  GrowableArray<MeshVertex> collision_triangles;
  MaterialList materials;
  int32_t normals_done = 0;
  int32_t uv_vectors_done = 0;
  GrowableArray<int32_t> display_lists;  // survives every clear
  uint32_t display_list_generation = 0;   // the pipeline's, when the lists were taken

  MeshObject() = default;
  MeshObject(MeshObject&&) = default;
  MeshObject& operator=(MeshObject&& source) noexcept;
  // Gives its display lists back for later compiles. Not virtual: meshes are
  // held by value, never deleted through a base pointer.
  ~MeshObject();

  // Empties the mesh. With `free` every buffer is released; without it every
  // buffer stays allocated for reuse and only the counts become 0.
  void clear(uint8_t free);
  // The world loader's entry: clear with the low 8 bits of `free`.
  void clear_forward(int32_t free) { clear(static_cast<uint8_t>(free & 0xFF)); }
  // Rebuilds `materials` in first-met order over every stream (markers
  // included) and each stream vertex's material_index.
  void build_material_list();
  // The hook run when a mesh has been filled; nothing here.
  virtual void compile() {}

  // Vertex normals (faceted, or shared by vertices whose positions give the
  // same key) and uv-direction vectors for every frame, each pass only while
  // its done flag is clear; ends with compile() (normal_generation.cpp).
  void generate_normals(uint8_t want_normals, uint8_t merge_by_position, uint8_t want_uv_vectors);

  // Model files (ddd_file.cpp): 1 on success, else 0 with one line saying why.
  int32_t load_ddd(const char* path);
  int32_t save_ddd(const char* path) const;
};

// Makes room for n frames (the count does not change): nothing when n is
// below the capacity, else a new block by the growth rule, the existing
// frames moved into it with their lists and bounding spheres, never copied.
void resize_frame_array(GrowableArray<MeshFrame>& frames, int32_t n);
