// Rainbows3D: the one scene object of the 3D engine, and the small state the
// 3D commands keep beside it.
//
// The object owns 4096 object slots (a slot number is an index 0..4095; a
// number outside the table reaches nothing), a 16-entry transform stack, the
// camera and projection values and the normal smoothing mode, and borrows the
// graphics back-end. Matrices are 16 floats in column-major order: element
// 4j + i is row i, column j, elements 12..14 the translation. Start-up creates
// the object and it lives until the process ends. Main thread only.
#pragma once

#include <cstdint>

#include "engine3d/core/mesh_object.h"
#include "runtime/core/growable_array.h"
#include "runtime/core/number_array.h"

class OpenGLRainbows;

constexpr int32_t OBJECT_SLOT_COUNT = 4096;
constexpr int32_t TRANSFORM_DEPTH = 16;

// The mesh class the object slots hold, built in place by the slots' array
// growth (mesh_compile.cpp). Compiling turns every frame's marked stream into
// a plain triangle list, copies frame 0's list for collisions and records one
// display list per frame, reusing the lists of the mesh's earlier compile;
// a frame without triangles owns no block and records an empty list.
class MeshObjectX final : public MeshObject {
 public:
  int32_t has_colours = 0;  // 1 when some material is a colour other than white
  int32_t texture_a = 0;    // texture numbers of a world object
  int32_t texture_b = 0;

  void compile() override { try_compile(); }
  // The compile step: 1, or 0 when storage ran out (the mesh is then empty).
  int32_t try_compile();
  // Each frame's sphere: centre the mean of its triangle-list positions,
  // radius the largest distance from it (0, centre NaN, without triangles).
  void compute_bounding_spheres();

 private:
  int32_t give_up();  // empties the mesh, answers 0
  // One display list per frame from its triangles (`longest` vertices at
  // most); false when storage ran out.
  bool record_display_lists(int32_t longest);
};

// Makes room for n meshes (the count does not change): nothing when n is
// below the capacity, else a new block by the growth rule, meshes moved over.
void resize_mesh_object_array(GrowableArray<MeshObjectX>& objects, int32_t n);

struct ObjectSlot {
  uint8_t loaded = 0;        // 1 once an object was finished or loaded here
  uint8_t multi_object = 0;  // 1: a world file filled it, every mesh is drawn
  uint8_t under_construction = 0;  // mesh 0 takes added vertices; cleared when the slot is replaced
  GrowableArray<MeshObjectX> objects;
  GrowableArray<int32_t> textures;

  // Frees every mesh and the handle array; the slot is empty again.
  void empty_with_freeing();
};

struct TransformRotation {
  float angle;  // degrees
  float axis[3];
};

struct TransformEntry {
  int32_t matrix_count;
  int32_t rotation_count;
  TransformRotation rotations[16];
  float scale[3];
  float translation[3];
  float matrices[16][16];
  float composed[16];  // the seed before composition, the product after
  int32_t composed_valid;

  // No matrices, rotations, scale or translation; composed = identity.
  void set_identity();
};

class Rainbows3D {
 public:
  explicit Rainbows3D(OpenGLRainbows* back_end);
  virtual ~Rainbows3D();
  Rainbows3D(const Rainbows3D&) = delete;
  Rainbows3D& operator=(const Rainbows3D&) = delete;

  // The slot with this number, or null outside the table.
  ObjectSlot* slot(int32_t number);

  void set_frame_flag(uint8_t flag);
  void set_pointer_pair(void* pointer, int32_t value);
  // 0 no culling, 1 back faces, -1 front faces; other modes are only stored.
  void set_cull_mode(int32_t mode);

  // Entry points the command layer calls that do nothing on this platform.
  void set_byte_array(uint8_t* bytes, int32_t count);
  void draw_point(const float position[3], uint32_t colour, float size);
  void draw_line(const float from[3], const float to[3], uint32_t colour, float width);
  void draw_sphere(const float centre[3], float radius, uint32_t colour, int32_t width);
  void draw_box(const float centre[3], const float axis_x[3], const float axis_y[3], const float axis_z[3],
                uint32_t colour, int32_t width);
  void ignore_int_pair(int32_t a, uint32_t b);
  void ignore_nine_values(int32_t a, uint32_t b, float c, float d, float e, float f, float g, float h, float i,
                          int32_t debug_mode);
  void ignore_pointer_and_pair(void* pointer, int32_t a, int32_t b);
  void ignore_four_values(uint32_t a, int32_t b, float c, float d);

  // Building objects (object_building.cpp). begin_object empties the slot
  // (keeping its buffers), gives it one mesh of one frame and opens its
  // stream with a marker: kind 0 a triangle list, 2 a fan, any other a strip.
  // Vertices and markers go to the object under construction until
  // end_object, which rebuilds the material list, generates normals by
  // `smoothing_mode` and compiles; an object of two stream entries or fewer
  // is emptied instead. Replacing or emptying the slot ends construction.
  // A vertex colour of 0xFFFFFFFF, 0xFFFFFFFE or 0xFFFFFFFD makes a marker.
  void begin_object(int32_t slot_number, int32_t kind);
  void add_marker(int32_t kind);
  void add_vertex(float x, float y, float z, float u, float v, uint32_t colour);
  void end_object();

  // The transform stack (transform_stack.cpp). Composition is lazy: an entry
  // is composed when it is used after a change, starting from its cached
  // matrix, so a rotation or matrix added to an entry already composed
  // multiplies the whole entry in once more (set_translation or set_scale
  // start it over). A push on the 16th entry and a 17th rotation or matrix
  // of an entry are ignored; the pops that match ignored pushes do nothing.
  void compose_transform();
  // Composes the current entry and multiplies it into the pipeline's matrix.
  void apply_transform();
  void push_transform();
  // Drops the current entry, or makes entry 0 the identity entry.
  void pop_transform();
  void set_translation(float x, float y, float z);
  void set_scale(float x, float y, float z);
  void add_rotation(float angle_degrees, float axis_x, float axis_y, float axis_z);
  void add_matrix(const float matrix[16]);
  // Depth 0 with entry 0 the identity entry.
  void reset_transform_stack();

  // Camera, projection and drawing (scene_drawing.cpp, in engine3d_media).
  // set_camera multiplies the view into the pipeline's current matrix and
  // resets the transform stack; set_projection sets the perspective for the
  // back-end's viewport, turns the depth test on and culling off, selects no
  // texture and resets the stack. Drawing replays the display list of a
  // frame under the current transform entry; a frame outside the mesh's
  // frames, a mesh without frames or a slot outside the table draw nothing.
  // The second frame, the factor and the flag are accepted and not used.
  void set_up_vector(float x, float y, float z);
  int32_t set_camera(float eye_x, float eye_y, float eye_z, float target_x, float target_y, float target_z);
  void set_projection(float near, float far, float fov_degrees);
  void clear_depth_buffer();
  void draw_mesh_frame(MeshObjectX* mesh, int32_t frame, int32_t second_frame, float factor, uint8_t flag);
  void draw_object(int32_t slot_number, int32_t frame, int32_t second_frame, float factor, uint8_t flag);

  // Model and world files (slot_files.cpp, in engine3d_media). load_object
  // empties the slot, then reads a ";DDW" world or a model (binary or text)
  // into it and compiles it: 1, or 0 with one empty mesh left in the slot.
  // `folder_name` is the name a world's listed files are relative to when
  // `path` is a resolved memory-file name (world_file.h). save_object writes
  // the slot's first mesh as a binary model and answers what the writer
  // answered; a slot without meshes, or whose first mesh has no frames (or
  // a number outside the table), writes nothing and answers 0 with a line.
  int32_t load_object(const char* path, int32_t slot_number, const char* folder_name = nullptr);
  int32_t save_object(const char* path, int32_t slot_number);

  // Collision queries (collision_queries.cpp) against the meshes of a slot
  // as drawn under the current transform entry; the query shape is given in
  // world coordinates. A frame a mesh does not have (-1 included), or a
  // frame of fewer than 3 triangle-list vertices, answers no hit for that
  // mesh; a slot outside the table or without meshes answers no hit. The
  // object queries stop at the first mesh that hits, but the ray, which
  // answers the smallest positive distance over all meshes, else the
  // negative one nearest zero, else 0.
  int32_t box_hits_mesh(const MeshObjectX& mesh, int32_t frame, const float centre[3], const float u[3],
                        const float v[3], const float w[3]);
  int32_t box_hits_object(int32_t slot_number, int32_t frame, const float centre[3], const float u[3],
                          const float v[3], const float w[3]);
  int32_t sphere_hits_mesh(const MeshObjectX& mesh, int32_t frame, float radius, float x, float y, float z);
  int32_t sphere_hits_object(int32_t slot_number, int32_t frame, float radius, float x, float y, float z);
  float ray_hits_mesh(const MeshObjectX& mesh, int32_t frame, float x, float y, float z, float dx, float dy,
                      float dz);
  float ray_hits_object(int32_t slot_number, int32_t frame, float x, float y, float z, float dx, float dy, float dz);
  float cone_hits_mesh(const MeshObjectX& mesh, int32_t frame, float x, float y, float z, float dx, float dy,
                       float dz, float half_angle_degrees);
  float cone_hits_object(int32_t slot_number, int32_t frame, float x, float y, float z, float dx, float dy, float dz,
                         float half_angle_degrees);
  // The axis-aligned box of half sizes hx, hy, hz around the origin of the
  // current transform entry against a sphere; touching counts.
  int32_t sphere_hits_box_at_transform(float x, float y, float z, float radius, float hx, float hy, float hz);

  GrowableArray<ObjectSlot> slots{128, 512};
  uint8_t frame_flag = 0;
  uint8_t cull_mode = 0;
  TransformEntry transform_stack[TRANSFORM_DEPTH];
  int32_t depth = 0;
  int32_t ignored_pushes = 0;  // pushes on a full stack, undone by pops first
  void* user_pointer = nullptr;
  int32_t user_value = 0;
  uint8_t projection_flag_a = 0;
  uint8_t spare_flag = 0;
  OpenGLRainbows* back_end = nullptr;
  uint8_t projection_flag_b = 0;
  float up[3] = {0.0f, 1.0f, 0.0f};
  float eye[3] = {0.0f, 0.0f, 0.0f};
  float target[3] = {0.0f, 0.0f, 0.0f};
  float fov_tangent = 0.0f;
  float near_plane = 0.0f;
  float far_plane = 0.0f;
  int32_t smoothing_mode = 2;  // 0 none, 1 faceted, 2 shared by equal positions
  int32_t object_under_construction = -1;  // slot number, -1 none

 private:
  // The mesh that takes added vertices, or null (also once its slot was replaced).
  MeshObjectX* mesh_under_construction();
  // Composes the current entry; the rigid inverse of its matrix.
  void current_inverse(float inverse[16]);
};

extern Rainbows3D* scene_3d;

// Passes eye, centre and up on to the pipeline's look_at.
void look_at_forward(float eye_x, float eye_y, float eye_z, float centre_x, float centre_y, float centre_z,
                     float up_x, float up_y, float up_z);

// Kept by the 3D commands for the whole process: the sprite numbers used as
// textures (-1 none) and the texture mode, which every presented frame resets.
extern int32_t cmd3d_texture_a;
extern int32_t cmd3d_texture_b;
extern int32_t cmd3d_texture_mode;
// The mode truncated toward zero.
void cmd3d_set_texture_mode(float mode);

// The transform commands on the global scene object; nothing without one.
void cmd3d_push_transform();
void cmd3d_pop_transform();
void cmd3d_set_translation(float x, float y, float z);
void cmd3d_set_scale(float x, float y, float z);
void cmd3d_add_rotation(float angle_degrees, float axis_x, float axis_y, float axis_z);
// Only a one-dimensional array of exactly 16 elements (column-major) counts.
void cmd3d_multiply_matrix(const NumberArray<float>& matrix);
