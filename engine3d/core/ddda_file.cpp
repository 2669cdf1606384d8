// Reading "DDDA" text models (see ddda_file.h).
#include "engine3d/core/ddda_file.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "engine3d/core/mesh_object.h"
#include "engine3d/core/model_storage.h"
#include "runtime/core/number_convert.h"

namespace {

constexpr int32_t COMMENT_REACH = 512;
constexpr float NORMALS_VERSION = 1.1f;

bool is_separator(int c) { return c == '\t' || c == ' ' || c == '\n' || c == '\r'; }

// The next byte without taking it, -1 at the end of the data.
int peek(DddaSource& source) {
  if (source.next == source.length) {
    source.next = 0;
    source.length = 0;
    const int32_t left = source.stream.size - source.stream.position;
    const int32_t want = left < DDDA_BUFFER_SIZE ? left : DDDA_BUFFER_SIZE;
    if (want > 0 && stream_read(source.stream, source.buffer, want)) source.length = want;
    if (source.length == 0) return -1;
  }
  return source.buffer[source.next];
}

int take(DddaSource& source) {
  const int c = peek(source);
  if (c >= 0) ++source.next;
  return c;
}

// After a "#": through the next line feed, or COMMENT_REACH bytes.
void skip_comment(DddaSource& source) {
  for (int32_t i = 0; i < COMMENT_REACH; ++i) {
    const int c = take(source);
    if (c < 0 || c == '\n') return;
  }
}

// Skips separators and comments; false when no token follows.
bool token_follows(DddaSource& source) {
  for (;;) {
    const int c = peek(source);
    if (c < 0) return false;
    if (!is_separator(c) && c != '#') return true;
    take(source);
    if (c == '#') skip_comment(source);
  }
}

// The next token into model.token (cut to DDDA_TOKEN_SIZE - 1 characters);
// false when the data ended before one.
bool read_token(DddaModel& model, DddaSource& source) {
  model.token[0] = '\0';
  if (!token_follows(source)) return false;
  int32_t length = 0;
  for (int c = peek(source); c >= 0 && !is_separator(c) && c != '#'; c = peek(source)) {
    take(source);
    if (length < DDDA_TOKEN_SIZE - 1) model.token[length++] = static_cast<char>(c);
  }
  model.token[length] = '\0';
  return true;
}

int32_t read_int(DddaModel& model, DddaSource& source) {
  return saturate_to_int32(ddda_read_number(&model, &source));
}

// Room for up to `count` entries, but no more than the data left can hold
// (every number takes at least one character and one separator). False when
// the block cannot be had.
template <class T>
bool reserve_for(GrowableArray<T>& list, int32_t count, const DddaSource& source, int32_t numbers_per_entry) {
  const int64_t left = int64_t{source.stream.size} - source.stream.position + (source.length - source.next);
  const int64_t most = left / (2 * numbers_per_entry) + 1;
  const int64_t room = count < most ? count : most;
  return room <= 0 || list.try_reserve(static_cast<int32_t>(room));
}


}  // namespace

float ddda_read_number(DddaModel* model, DddaSource* source) {
  if (!read_token(*model, *source)) return 0.0f;
  return static_cast<float>(std::strtod(model->token, nullptr));
}

int32_t parse_ddda(DddaModel* model, const char* path) {
  model->polygons.release();
  model->uvs.release();
  model->frames.release();
  const std::unique_ptr<DddaSource> source(new (std::nothrow) DddaSource);
  if (!source) return DDDA_NO_STORAGE;
  if (!stream_open(source->stream, path)) return 0;
  if (!read_token(*model, *source) || std::strcmp(model->token, "DDDA") != 0) return 0;
  const float version = ddda_read_number(model, source.get());
  if (version > NORMALS_VERSION) return 0;
  const bool has_normals = version >= NORMALS_VERSION;

  const int32_t uv_count = read_int(*model, *source);
  if (!reserve_for(model->uvs, uv_count, *source, 2)) return DDDA_NO_STORAGE;
  for (int32_t i = 0; i < uv_count && token_follows(*source); ++i) {
    DddaUv uv;
    uv.u = ddda_read_number(model, source.get());
    uv.v = ddda_read_number(model, source.get());
    if (!model->uvs.try_append(uv, Growth::lengthening)) return DDDA_NO_STORAGE;
  }

  const int32_t polygon_count = read_int(*model, *source);
  if (!reserve_for(model->polygons, polygon_count, *source, 4)) return DDDA_NO_STORAGE;
  for (int32_t i = 0; i < polygon_count && token_follows(*source); ++i) {
    if (!model->polygons.try_reserve(model->polygons.count + 1, Growth::lengthening)) return DDDA_NO_STORAGE;
    DddaPolygon& added = model->polygons.data[model->polygons.count++];
    added.r = read_int(*model, *source);
    added.g = read_int(*model, *source);
    added.b = read_int(*model, *source);
    const int32_t corners = read_int(*model, *source);
    if (!reserve_for(added.vertex_indices, corners, *source, 2) || !reserve_for(added.uv_indices, corners, *source, 2)) {
      return DDDA_NO_STORAGE;
    }
    for (int32_t c = 0; c < corners && token_follows(*source); ++c) {
      if (!added.vertex_indices.try_append(read_int(*model, *source), Growth::lengthening) ||
          !added.uv_indices.try_append(read_int(*model, *source), Growth::lengthening)) {
        return DDDA_NO_STORAGE;
      }
    }
  }

  const int32_t frame_count = read_int(*model, *source);
  if (!reserve_for(model->frames, frame_count, *source, 1)) return DDDA_NO_STORAGE;
  const int32_t numbers = has_normals ? 6 : 3;
  for (int32_t f = 0; f < frame_count && token_follows(*source); ++f) {
    if (!model->frames.try_reserve(model->frames.count + 1, Growth::lengthening)) return DDDA_NO_STORAGE;
    DddaFrame& frame = model->frames.data[model->frames.count++];
    const int32_t vertex_count = read_int(*model, *source);
    if (!reserve_for(frame.vertices, vertex_count, *source, numbers)) return DDDA_NO_STORAGE;
    for (int32_t k = 0; k < vertex_count && token_follows(*source); ++k) {
      DddaVertex vertex{};
      float* fields = &vertex.x;
      for (int32_t n = 0; n < numbers; ++n) fields[n] = ddda_read_number(model, source.get());
      if (!frame.vertices.try_append(vertex, Growth::lengthening)) return DDDA_NO_STORAGE;
    }
  }
  return 1;
}

int64_t ddda_stream_length(const DddaModel& model) {
  int64_t per_frame = 0;
  for (int32_t p = 0; p < model.polygons.count; ++p) per_frame += 1 + model.polygons.data[p].vertex_indices.count;
  return per_frame * model.frames.count;
}

int32_t build_mesh_from_ddda(const DddaModel* model, MeshObject* mesh) {
  mesh->clear(1);
  const int64_t per_frame = ddda_stream_length(*model) / (model->frames.count > 0 ? model->frames.count : 1);
  // Every frame's stream has the same length: one block of it each (none
  // without polygons), and room in the list for every distinct colour.
  if (per_frame >= INT32_MAX || !reserve_exactly(mesh->frames, model->frames.count) ||
      !mesh->materials.try_reserve(model->polygons.count + 2)) {
    return 0;
  }
  for (int32_t f = 0; f < model->frames.count; ++f) {
    const GrowableArray<DddaVertex>& positions = model->frames.data[f].vertices;
    GrowableArray<MeshVertex>& stream = mesh->frames.data[f].stream;
    if (!reserve_exactly(stream, static_cast<int32_t>(per_frame))) return 0;
    mesh->frames.count = f + 1;
    for (int32_t p = 0; p < model->polygons.count; ++p) {
      const DddaPolygon& polygon = model->polygons.data[p];
      MeshVertex& marker = stream.data[stream.count++];
      marker = MeshVertex{};
      marker.material = MATERIAL_FAN;
      marker.r = marker.g = marker.b = 1.0f;
      const uint32_t material = static_cast<uint32_t>(polygon.r & 0xFF) | static_cast<uint32_t>(polygon.g & 0xFF) << 8 |
                                static_cast<uint32_t>(polygon.b & 0xFF) << 16;
      for (int32_t c = 0; c < polygon.vertex_indices.count; ++c) {
        MeshVertex& vertex = stream.data[stream.count++];
        vertex = MeshVertex{};
        const int32_t index = polygon.vertex_indices.data[c];
        if (index >= 0 && index < positions.count) {
          const DddaVertex& position = positions.data[index];
          vertex.x = position.x;
          vertex.y = position.y;
          vertex.z = position.z;
          vertex.nx = position.nx;
          vertex.ny = position.ny;
          vertex.nz = position.nz;
        }
        const int32_t uv = polygon.uv_indices.data[c];
        if (uv >= 0 && uv < model->uvs.count) {
          vertex.u = model->uvs.data[uv].u;
          vertex.v = -model->uvs.data[uv].v;
        }
        vertex.material = material;
        set_material_colour(vertex, material);
      }
    }
  }
  mesh->build_material_list();
  return 1;
}
