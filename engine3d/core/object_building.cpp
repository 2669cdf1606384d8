// Building objects vertex by vertex into object slots (see rainbows3d.h).
// A program lengthens the stream one vertex at a time, so it grows by a
// quarter or more at a time (growable_array.h).
#include "engine3d/core/rainbows3d.h"

namespace {

uint32_t marker_material(int32_t kind) {
  if (kind == 0) return MATERIAL_TRIANGLES;
  if (kind == 2) return MATERIAL_FAN;
  return MATERIAL_STRIP;
}

}  // namespace

MeshObjectX* Rainbows3D::mesh_under_construction() {
  ObjectSlot* building = slot(object_under_construction);
  if (!building || !building->under_construction || building->objects.count < 1 ||
      building->objects.data[0].frames.count < 1) {
    object_under_construction = -1;
    return nullptr;
  }
  return &building->objects.data[0];
}

void Rainbows3D::begin_object(int32_t slot_number, int32_t kind) {
  ObjectSlot* target = slot(slot_number);
  if (!target) return;
  // An object still open elsewhere stays as it is, unfinished.
  if (ObjectSlot* open = slot(object_under_construction)) open->under_construction = 0;
  for (int32_t m = 0; m < target->objects.count; ++m) target->objects.data[m].clear(0);
  target->objects.count = 0;
  target->loaded = 0;
  target->textures.count = 0;
  target->multi_object = 0;
  resize_mesh_object_array(target->objects, 1);
  object_under_construction = slot_number;
  target->under_construction = 1;
  target->objects.count = 1;
  MeshObjectX& mesh = target->objects.data[0];
  mesh.clear(0);
  resize_frame_array(mesh.frames, 1);
  // A frame reused from an earlier object keeps its buffers, empty.
  MeshFrame& frame = mesh.frames.data[0];
  frame.stream.count = 0;
  frame.triangles.count = 0;
  mesh.frames.count = 1;
  add_marker(kind);
}

void Rainbows3D::add_marker(int32_t kind) {
  MeshObjectX* mesh = mesh_under_construction();
  if (!mesh) return;
  MeshVertex marker{};
  marker.material = marker_material(kind);
  marker.r = marker.g = marker.b = 1.0f;
  mesh->frames.data[0].stream.append(marker, Growth::lengthening);
}

void Rainbows3D::add_vertex(float x, float y, float z, float u, float v, uint32_t colour) {
  MeshObjectX* mesh = mesh_under_construction();
  if (!mesh) return;
  MeshVertex vertex{};
  vertex.x = x;
  vertex.y = y;
  vertex.z = z;
  vertex.u = u;
  vertex.v = -v;
  vertex.material = colour;
  set_material_colour(vertex, colour);
  mesh->frames.data[0].stream.append(vertex, Growth::lengthening);
}

void Rainbows3D::end_object() {
  MeshObjectX* mesh = mesh_under_construction();
  if (!mesh) return;
  ObjectSlot& building = slots.data[object_under_construction];
  building.loaded = 1;
  building.multi_object = 0;
  if (mesh->frames.data[0].stream.count <= 2) {
    mesh->clear(0);
  } else {
    mesh->build_material_list();
    if (smoothing_mode == 1) mesh->generate_normals(1, 0, 0);
    if (smoothing_mode == 2) mesh->generate_normals(1, 1, 0);
    mesh->compile();
    mesh->compute_bounding_spheres();
  }
  building.under_construction = 0;
  object_under_construction = -1;
}
