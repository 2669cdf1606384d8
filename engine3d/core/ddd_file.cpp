// Reading and writing binary ".ddd" model files (see ddd_file.h).
#include "engine3d/core/ddd_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "engine3d/core/ddda_file.h"
#include "engine3d/core/mesh_object.h"
#include "engine3d/core/model_storage.h"
#include "engine3d/core/normal_table.h"
#include "runtime/core/little_endian.h"
#include "runtime/core/load_rules.h"
#include "runtime/files/file_names.h"
#include "runtime/files/memory_files.h"
#include "runtime/files/write_file.h"

namespace {

constexpr double OLDEST_VERSION = 1.02;
constexpr double VERSION = 2.0;
constexpr int32_t HEADER_SIZE = 24;
constexpr int32_t RECORD_SIZE = 14;
constexpr int32_t OLD_RECORD_SIZE = 5;
constexpr int32_t OLD_FRAME_HEADER_SIZE = 24;
constexpr int32_t MAX_MATERIALS = 256;

float float_at(const uint8_t* p) {
  const uint32_t bits = read_le32(p);
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// The bytes of a save, laid out in a block of the writer's before they are
// written.
struct SaveBytes {
  uint8_t* at;
  void u32(uint32_t value) {
    write_le32(at, value);
    at += 4;
  }
  void f32(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    u32(bits);
  }
  void u8(uint8_t value) { *at++ = value; }
};

// The bytes of a model not read yet, where they lie: every read takes what
// it asks for, or nothing when the bytes left do not hold it.
struct ByteCursor {
  const uint8_t* at;
  const uint8_t* end;

  int32_t left() const { return static_cast<int32_t>(end - at); }
  const uint8_t* take(int64_t n) {
    if (n < 0 || n > left()) return nullptr;
    const uint8_t* bytes = at;
    at += n;
    return bytes;
  }
};

// A count of the file: `fallback` when it cannot be read, 0 when it is
// negative, and never more entries of `entry_size` bytes than the bytes
// left hold.
int32_t read_count(ByteCursor& bytes, int32_t fallback, int32_t entry_size) {
  int32_t count = fallback;
  if (const uint8_t* field = bytes.take(4)) count = static_cast<int32_t>(read_le32(field));
  if (count < 0) count = 0;
  return std::min(count, bytes.left() / entry_size);
}

// The uv pairs as the file holds them: 8 bytes a pair.
struct UvPairs {
  const uint8_t* bytes = nullptr;
  int32_t count = 0;
};

// What a material index gives a vertex: its value and colour, worked out
// once for each of the 256 indices a record can hold.
struct MaterialColours {
  struct Entry {
    uint32_t material;
    float r, g, b;
  };
  Entry entries[256];
  uint32_t count;  // the indices the file's list holds

  explicit MaterialColours(const MaterialList& materials) {
    count = static_cast<uint32_t>(std::min(materials.count, 256));
    for (uint32_t m = 0; m < count; ++m) {
      MeshVertex coloured{};
      set_material_colour(coloured, materials.data[m]);
      entries[m] = {materials.data[m], coloured.r, coloured.g, coloured.b};
    }
  }
};

// How reading a binary model's body ended.
enum class Outcome { ok, wrong_version, read_error, no_storage };

// How one frame's vertex records read: a version 2 record is 14 bytes of
// float position, normal and material; an older one is 5 bytes, a position
// quantised by its frame's offset and scale.
struct FrameForm {
  bool quantised = false;
  float offset[3] = {};
  float scale[3] = {};
};

// The n records of a frame, at p, into vertices, each written whole: its
// position, the normal and the material its indices give (a normal index
// past the table reads entry 0), and the uv pair of its place when the
// file holds one. False for a material index the file's list does not hold.
bool decode_records(const uint8_t* p, int32_t n, const FrameForm& form, const MaterialColours& colours,
                    const UvPairs& uv_pairs, MeshVertex* vertices) {
  const int32_t record_size = form.quantised ? OLD_RECORD_SIZE : RECORD_SIZE;
  // The older form holds v with the opposite sign.
  const float v_sign = form.quantised ? -1.0f : 1.0f;
  const float* const direction = form.quantised ? NORMAL_TABLE[0] : nullptr;
  for (int32_t k = 0; k < n; ++k, p += record_size) {
    MeshVertex& vertex = vertices[k];
    uint32_t normal_index, material_index;
    if (form.quantised) {
      vertex.x = (static_cast<float>(p[0]) - form.offset[0]) * form.scale[0];
      vertex.y = (static_cast<float>(p[1]) - form.offset[1]) * form.scale[1];
      vertex.z = (static_cast<float>(p[2]) - form.offset[2]) * form.scale[2];
      normal_index = p[3];
      material_index = p[4];
    } else {
      vertex.x = float_at(p);
      vertex.y = float_at(p + 4);
      vertex.z = float_at(p + 8);
      normal_index = p[12];
      material_index = p[13];
    }
    if (material_index >= colours.count) return false;
    const float* normal = NORMAL_TABLE[normal_index < NORMAL_TABLE_SIZE ? normal_index : 0];
    vertex.nx = normal[0];
    vertex.ny = normal[1];
    vertex.nz = normal[2];
    vertex.u = vertex.v = 0.0f;
    if (k < uv_pairs.count) {
      vertex.u = float_at(uv_pairs.bytes + 8 * k);
      vertex.v = v_sign * float_at(uv_pairs.bytes + 8 * k + 4);
    }
    for (int axis = 0; axis < 3; ++axis) {
      vertex.u_direction[axis] = vertex.v_direction[axis] = direction ? direction[axis] : 0.0f;
    }
    const MaterialColours::Entry& colour = colours.entries[material_index];
    vertex.material = colour.material;
    vertex.material_index = material_index;
    vertex.r = colour.r;
    vertex.g = colour.g;
    vertex.b = colour.b;
  }
  return true;
}

// A frame's head: its record count (the previous frame's when it cannot be
// read) and, in the older form, its offset and scale; never more records
// than the bytes left hold.
void read_frame_head(ByteCursor& bytes, FrameForm& form, int32_t& n) {
  if (!form.quantised) {
    n = read_count(bytes, n, RECORD_SIZE);
    return;
  }
  n = read_count(bytes, n, 1);
  uint8_t head[OLD_FRAME_HEADER_SIZE] = {};
  const int32_t there = std::min(bytes.left(), OLD_FRAME_HEADER_SIZE);
  std::memcpy(head, bytes.take(there), static_cast<size_t>(there));
  for (int axis = 0; axis < 3; ++axis) {
    form.offset[axis] = float_at(head + 4 * axis);
    form.scale[axis] = float_at(head + 12 + 4 * axis);
  }
  n = std::min(n, bytes.left() / OLD_RECORD_SIZE);
}

// The body after the magic: version, counts, materials, uv pairs, frames.
// The materials and each frame's vertices take one block of the size the
// file gives them, no larger than the bytes left could fill; the frames
// grow as they are read.
Outcome read_binary_body(ByteCursor& bytes, MeshObject& mesh, double& version) {
  version = std::numeric_limits<double>::quiet_NaN();
  if (const uint8_t* field = bytes.take(8)) {
    const uint64_t bits = uint64_t{read_le32(field)} | uint64_t{read_le32(field + 4)} << 32;
    std::memcpy(&version, &bits, sizeof version);
  }
  int32_t raw_counts[3] = {0, 0, 0};  // frames, materials, uv pairs
  for (int32_t& count : raw_counts) count = read_count(bytes, 0, 1);
  if (!(version >= OLDEST_VERSION && version <= VERSION)) return Outcome::wrong_version;  // NaN too

  MaterialList& materials = mesh.materials;
  const int32_t material_count = std::min(raw_counts[1], bytes.left() / 4);
  materials.step = 1;
  materials.minimum = 1;
  if (!reserve_exactly(materials, std::max(material_count, 1))) return Outcome::no_storage;
  const uint8_t* listed = bytes.take(4 * int64_t{material_count});
  for (int32_t m = 0; m < material_count; ++m) materials.data[m] = read_le32(listed + 4 * m);
  materials.count = material_count;

  UvPairs uv_pairs;
  uv_pairs.count = std::min(raw_counts[2], bytes.left() / 8);
  uv_pairs.bytes = bytes.take(8 * int64_t{uv_pairs.count});

  GrowableArray<MeshFrame>& frames = mesh.frames;
  const int32_t frame_count = std::min(raw_counts[0], bytes.left() / 4);
  FrameForm form;
  form.quantised = version < VERSION;
  if (form.quantised) {
    frames.step = 1;
    frames.minimum = 1;
  }
  const int32_t record_size = form.quantised ? OLD_RECORD_SIZE : RECORD_SIZE;
  const MaterialColours colours(materials);
  int32_t n = 0;
  for (int32_t f = 0; f < frame_count; ++f) {
    read_frame_head(bytes, form, n);
    if (!reserve_growing(frames, f + 1, frame_count)) return Outcome::no_storage;
    frames.count = f + 1;
    GrowableArray<MeshVertex>& vertices = frames.data[f].stream;
    if (!reserve_exactly(vertices, n)) return Outcome::no_storage;
    vertices.count = n;
    if (!decode_records(bytes.take(int64_t{n} * record_size), n, form, colours, uv_pairs, vertices.data)) {
      return Outcome::read_error;
    }
  }
  return Outcome::ok;
}

// A text model into the mesh; a refusal's reason into `reason`.
Outcome read_text_model(DddaSource& source, MeshObject& mesh, char (&reason)[DDDA_FAILURE_SIZE]) {
  const std::unique_ptr<DddaModel, LoadDelete<DddaModel>> model(load_new<DddaModel>());
  const int32_t parsed = model ? parse_ddda_source(model.get(), &source) : DDDA_NO_STORAGE;
  if (parsed == 0) {
    std::snprintf(reason, sizeof reason, "%s", model->failure);
    return Outcome::read_error;
  }
  return parsed == 1 && build_mesh_from_ddda(model.get(), &mesh) ? Outcome::ok : Outcome::no_storage;
}

}  // namespace

int32_t ddd_read_bytes(FileStream* stream, void* destination, int32_t n) {
  if (n < 0) return 0;
  if (stream->file) return stream_read(*stream, destination, n);
  const int32_t before = stream->position;
  return stream_read(*stream, destination, n) && stream->position - before == n;
}

int32_t ddd_read_u32(FileStream* stream, void* destination) { return ddd_read_bytes(stream, destination, 4); }

uint8_t quantise_normal(float nx, float ny, float nz) {
  const float q = (nx * nx + ny * ny) + nz * nz;
  if (static_cast<double>(q) > 1e-7) {
    const float length = std::sqrt(q);
    if (length != 0.0f) {
      nx /= length;
      ny /= length;
      nz /= length;
    }
  }
  float best = 10000.0f;
  int32_t best_index = 0;
  for (int32_t i = 0; i < NORMAL_TABLE_SIZE; ++i) {
    const float* t = NORMAL_TABLE[i];
    const float d = std::fabs(((nx - t[0]) * nx + (ny - t[1]) * ny) + (nz - t[2]) * nz);
    if (best >= d) {  // a NaN distance never wins
      if (d == 0.0f) return static_cast<uint8_t>(i);
      best = d;
      best_index = i;
    }
  }
  return static_cast<uint8_t>(best_index);
}

int32_t MeshObject::save_ddd(const char* path) const {
  if (!path) return 0;
  if (frames.count == 0) {
    report_write_failure(path, "the mesh holds no frames");
    return 0;
  }
  char why[64];
  if (materials.count > MAX_MATERIALS) {
    std::snprintf(why, sizeof why, "more than %d materials", MAX_MATERIALS);
    report_write_failure(path, why);
    return 0;
  }
  // A stream whose list was not rebuilt (an object still being built) names
  // materials the list does not hold: its file would not load. The block
  // holds the header or one frame's records, whichever is larger.
  const GrowableArray<MeshVertex>& first = frames.data[0].stream;
  uint64_t block_size = HEADER_SIZE + 4u * static_cast<uint64_t>(materials.count) + 8u * static_cast<uint64_t>(first.count);
  for (int32_t f = 0; f < frames.count; ++f) {
    const GrowableArray<MeshVertex>& stream = frames.data[f].stream;
    for (int32_t k = 0; k < stream.count; ++k) {
      if (stream.data[k].material_index >= static_cast<uint32_t>(materials.count)) {
        report_write_failure(path, "its vertices name materials its list does not hold");
        return 0;
      }
    }
    block_size = std::max<uint64_t>(block_size, 4 + uint64_t{RECORD_SIZE} * static_cast<uint64_t>(stream.count));
  }
  const std::unique_ptr<uint8_t[]> block(block_size <= INT32_MAX ? new (std::nothrow) uint8_t[block_size] : nullptr);
  if (!block) {
    report_write_failure(path, "out of memory");
    return 0;
  }
  SaveBytes bytes{block.get()};
  bytes.u32(DDD_MAGIC);
  uint64_t version_bits;
  const double version = VERSION;
  std::memcpy(&version_bits, &version, sizeof version_bits);
  bytes.u32(static_cast<uint32_t>(version_bits));
  bytes.u32(static_cast<uint32_t>(version_bits >> 32));
  bytes.u32(static_cast<uint32_t>(frames.count));
  bytes.u32(static_cast<uint32_t>(materials.count));
  bytes.u32(static_cast<uint32_t>(first.count));
  for (int32_t m = 0; m < materials.count; ++m) bytes.u32(materials.data[m]);
  for (int32_t k = 0; k < first.count; ++k) {
    bytes.f32(first.data[k].u);
    bytes.f32(first.data[k].v);
  }

  FileStream out;
  if (!open_write_file(out, path)) return 0;
  // One write for the header and one per frame; a failed write (a full
  // disk) fails the close, which says so.
  bool written = stream_write(out, block.get(), static_cast<int32_t>(bytes.at - block.get())) != 0;
  for (int32_t f = 0; written && f < frames.count; ++f) {
    const GrowableArray<MeshVertex>& stream = frames.data[f].stream;
    bytes.at = block.get();
    bytes.u32(static_cast<uint32_t>(stream.count));
    for (int32_t k = 0; k < stream.count; ++k) {
      const MeshVertex& vertex = stream.data[k];
      bytes.f32(vertex.x);
      bytes.f32(vertex.y);
      bytes.f32(vertex.z);
      bytes.u8(quantise_normal(vertex.nx, vertex.ny, vertex.nz));
      bytes.u8(static_cast<uint8_t>(vertex.material_index));
    }
    written = stream_write(out, block.get(), static_cast<int32_t>(bytes.at - block.get())) != 0;
  }
  return close_write_file(out);
}

int32_t MeshObject::load_ddd(const char* path) {
  clear(1);
  const LoadScope scope(MODEL_LOAD_RULE);
  // One open and one read for either form.
  DddaSource source;
  const int32_t opened = source.open(path);
  if (opened == 0) return 0;  // the open said why
  char reason[DDDA_FAILURE_SIZE];
  Outcome outcome = Outcome::no_storage;
  double version = 0.0;
  bool binary = false;
  if (opened > 0) {
    ByteCursor bytes{source.start, source.end};
    const uint8_t* magic = bytes.take(4);
    binary = magic && read_le32(magic) == DDD_MAGIC;
    outcome = binary ? read_binary_body(bytes, *this, version) : read_text_model(source, *this, reason);
  }
  switch (outcome) {
    case Outcome::ok:
      normals_done = binary ? 1 : 0;
      return 1;
    case Outcome::wrong_version:
      std::snprintf(reason, sizeof reason, "a binary model of version %g (1.02 to 2.0 are read)", version);
      break;
    case Outcome::read_error:
      if (binary) std::snprintf(reason, sizeof reason, "a vertex names a material its list does not hold");
      break;
    case Outcome::no_storage:
      std::snprintf(reason, sizeof reason, "%s",
                    scope.refused() ? scope.refusal_reason() : opened < 0 ? "it could not be read whole" : "out of memory");
      break;
  }
  report_load_failure(path, reason);
  clear(1);
  return 0;
}
