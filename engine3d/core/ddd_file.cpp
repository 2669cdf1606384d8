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

int32_t bytes_left(const FileStream& stream) {
  const int64_t left = int64_t{stream.size} - stream.position;
  return left > 0 ? static_cast<int32_t>(left) : 0;
}

// A count of the file: 0 when it cannot be read or is negative, and never
// more entries of `entry_size` bytes than the data still holds.
int32_t read_count(FileStream& stream, int32_t fallback, int32_t entry_size) {
  uint8_t bytes[4];
  int32_t count = fallback;
  if (ddd_read_bytes(&stream, bytes, 4)) count = static_cast<int32_t>(read_le32(bytes));
  if (count < 0) count = 0;
  const int32_t most = bytes_left(stream) / entry_size;
  return count < most ? count : most;
}

// A read takes at most this many bytes at once: a block for bytes not yet
// read is charged before they fund the budget, so it stays small.
constexpr int32_t READ_CHUNK = 64 << 10;

// n bytes into `block`; what the data does not hold reads as zeros. False
// when the block cannot be had.
bool read_block(FileStream& stream, GrowableArray<uint8_t>& block, int32_t n) {
  if (!reserve_exactly(block, n)) return false;
  block.count = n > 0 ? n : 0;
  if (n <= 0) return true;
  std::memset(block.data, 0, static_cast<size_t>(n));
  if (!ddd_read_bytes(&stream, block.data, n) && stream.file) {
    // A file that shrank under the reader: nothing of the short read counts.
    std::memset(block.data, 0, static_cast<size_t>(n));
  }
  return true;
}

// The part of a vertex its normal, material and uv indices give (the uv
// pairs as the file's bytes, 8 a pair). False for a material index that the
// file's list does not hold.
bool finish_vertex(MeshVertex& vertex, uint32_t normal_index, uint32_t material_index,
                   const MaterialList& materials, const GrowableArray<uint8_t>& uv_pairs, int32_t k, float v_sign) {
  const float* normal = NORMAL_TABLE[normal_index < NORMAL_TABLE_SIZE ? normal_index : 0];
  vertex.nx = normal[0];
  vertex.ny = normal[1];
  vertex.nz = normal[2];
  if (material_index >= static_cast<uint32_t>(materials.count)) return false;
  vertex.material_index = material_index;
  vertex.material = materials.data[material_index];
  set_material_colour(vertex, vertex.material);
  if (k < uv_pairs.count / 8) {
    vertex.u = float_at(uv_pairs.data + 8 * k);
    vertex.v = v_sign * float_at(uv_pairs.data + 8 * k + 4);
  }
  return true;
}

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

// Records first .. first + n - 1 of a frame, at p, into vertices; false
// for a material index the list does not hold.
bool decode_records(const uint8_t* p, int32_t first, int32_t n, const FrameForm& form, const MaterialList& materials,
                    const GrowableArray<uint8_t>& uv_pairs, MeshVertex* vertices) {
  const int32_t record_size = form.quantised ? OLD_RECORD_SIZE : RECORD_SIZE;
  for (int32_t k = first; k < first + n; ++k, p += record_size) {
    MeshVertex& vertex = vertices[k];
    vertex = MeshVertex{};
    bool known;
    if (form.quantised) {
      vertex.x = (static_cast<float>(p[0]) - form.offset[0]) * form.scale[0];
      vertex.y = (static_cast<float>(p[1]) - form.offset[1]) * form.scale[1];
      vertex.z = (static_cast<float>(p[2]) - form.offset[2]) * form.scale[2];
      for (int axis = 0; axis < 3; ++axis) vertex.u_direction[axis] = vertex.v_direction[axis] = NORMAL_TABLE[0][axis];
      known = finish_vertex(vertex, p[3], p[4], materials, uv_pairs, k, -1.0f);
    } else {
      vertex.x = float_at(p);
      vertex.y = float_at(p + 4);
      vertex.z = float_at(p + 8);
      known = finish_vertex(vertex, p[12], p[13], materials, uv_pairs, k, 1.0f);
    }
    if (!known) return false;
  }
  return true;
}

// A frame's head: its record count (the previous frame's when it cannot be
// read) and, in the older form, its offset and scale; never more records
// than the data still holds.
bool read_frame_head(FileStream& stream, FrameForm& form, int32_t& n, GrowableArray<uint8_t>& block) {
  if (!form.quantised) {
    n = read_count(stream, n, RECORD_SIZE);
    return true;
  }
  n = read_count(stream, n, 1);
  if (!read_block(stream, block, OLD_FRAME_HEADER_SIZE)) return false;
  for (int axis = 0; axis < 3; ++axis) {
    form.offset[axis] = float_at(block.data + 4 * axis);
    form.scale[axis] = float_at(block.data + 12 + 4 * axis);
  }
  n = std::min(n, bytes_left(stream) / OLD_RECORD_SIZE);
  return true;
}

// The body after the magic: version, counts, materials, uv pairs, frames.
Outcome read_binary_body(FileStream& stream, MeshObject& mesh, double& version) {
  uint8_t bytes[8];
  version = std::numeric_limits<double>::quiet_NaN();
  if (ddd_read_bytes(&stream, bytes, 8)) {
    const uint64_t bits = uint64_t{read_le32(bytes)} | uint64_t{read_le32(bytes + 4)} << 32;
    std::memcpy(&version, &bits, sizeof version);
  }
  int32_t raw_counts[3] = {0, 0, 0};  // frames, materials, uv pairs
  for (int32_t& count : raw_counts) {
    if (ddd_read_bytes(&stream, bytes, 4)) count = static_cast<int32_t>(read_le32(bytes));
    if (count < 0) count = 0;
  }
  if (!(version >= OLDEST_VERSION && version <= VERSION)) return Outcome::wrong_version;  // NaN too

  GrowableArray<uint8_t> block;
  MaterialList& materials = mesh.materials;
  const int32_t material_count = std::min(raw_counts[1], bytes_left(stream) / 4);
  materials.step = 1;
  materials.minimum = 1;
  if (!materials.try_reserve(1)) return Outcome::no_storage;
  for (int32_t m = 0; m < material_count; m += READ_CHUNK / 4) {
    const int32_t take = std::min(material_count - m, READ_CHUNK / 4);
    if (!read_block(stream, block, take * 4) ||
        !reserve_growing(materials, m + take + 1, material_count < 2 ? 1 : material_count + 1)) {
      return Outcome::no_storage;
    }
    for (int32_t i = 0; i < take; ++i) materials.data[m + i] = read_le32(block.data + 4 * i);
    materials.count = m + take;
  }

  // The uv pairs stay as the file's bytes.
  GrowableArray<uint8_t> uv_pairs;
  const int32_t uv_bytes = std::min(raw_counts[2], bytes_left(stream) / 8) * 8;
  for (int32_t b = 0; b < uv_bytes; b += READ_CHUNK) {
    const int32_t take = std::min(uv_bytes - b, READ_CHUNK);
    if (!read_block(stream, block, take) || !reserve_growing(uv_pairs, b + take, uv_bytes)) return Outcome::no_storage;
    std::memcpy(uv_pairs.data + b, block.data, static_cast<size_t>(take));
    uv_pairs.count = b + take;
  }

  // The frames, and each frame's vertices, grow as they are read: a file
  // cannot ask for more than it holds, nor be given room before its bytes
  // are read.
  GrowableArray<MeshFrame>& frames = mesh.frames;
  const int32_t frame_count = std::min(raw_counts[0], bytes_left(stream) / 4);
  FrameForm form;
  form.quantised = version < VERSION;
  if (form.quantised) {
    frames.step = 1;
    frames.minimum = 1;
  }
  const int32_t record_size = form.quantised ? OLD_RECORD_SIZE : RECORD_SIZE;
  int32_t n = 0;
  for (int32_t f = 0; f < frame_count; ++f) {
    if (!read_frame_head(stream, form, n, block)) return Outcome::no_storage;
    if (!reserve_growing(frames, f + 1, frame_count)) return Outcome::no_storage;
    frames.count = f + 1;
    GrowableArray<MeshVertex>& vertices = frames.data[f].stream;
    for (int32_t k = 0; k < n; k += READ_CHUNK / record_size) {
      const int32_t take = std::min(n - k, READ_CHUNK / record_size);
      if (!read_block(stream, block, take * record_size) || !reserve_growing(vertices, k + take, n)) {
        return Outcome::no_storage;
      }
      vertices.count = k + take;
      if (!decode_records(block.data, k, take, form, materials, uv_pairs, vertices.data)) return Outcome::read_error;
    }
  }
  return Outcome::ok;
}

// A text model into the mesh; a refusal's reason into `reason`.
Outcome read_text_model(const char* path, MeshObject& mesh, char (&reason)[DDDA_FAILURE_SIZE]) {
  const std::unique_ptr<DddaModel> model(new (std::nothrow) DddaModel);
  const int32_t parsed = model ? parse_ddda(model.get(), path) : DDDA_NO_STORAGE;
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
  FileStream stream;
  if (!stream_open(stream, path)) return 0;
  uint8_t magic[4];
  const bool binary = ddd_read_bytes(&stream, magic, 4) && read_le32(magic) == DDD_MAGIC;
  char reason[DDDA_FAILURE_SIZE];
  Outcome outcome;
  double version;
  if (binary) {
    outcome = read_binary_body(stream, *this, version);
    stream_close(stream);
  } else {
    stream_close(stream);
    outcome = read_text_model(path, *this, reason);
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
      std::snprintf(reason, sizeof reason, "%s", scope.refused() ? scope.refusal_reason() : "out of memory");
      break;
  }
  report_load_failure(path, reason);
  clear(1);
  return 0;
}
