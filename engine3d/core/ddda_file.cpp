// Reading "DDDA" text models (see ddda_file.h).
#include "engine3d/core/ddda_file.h"

#include <cstdio>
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
  if (c < 0) return c;
  ++source.next;
  source.last = c;
  if (c == '\n') ++source.line;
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
// false when the data ended before one. `token_line` becomes its line.
bool read_token(DddaModel& model, DddaSource& source) {
  model.token[0] = '\0';
  const bool follows = token_follows(source);
  source.token_line = !follows && source.last == '\n' ? source.line - 1 : source.line;
  if (!follows) return false;
  int32_t length = 0;
  for (int c = peek(source); c >= 0 && !is_separator(c) && c != '#'; c = peek(source)) {
    take(source);
    if (length < DDDA_TOKEN_SIZE - 1) model.token[length++] = static_cast<char>(c);
  }
  model.token[length] = '\0';
  return true;
}

// The reading of one model: the next number, or the failure said once.
class Parse {
 public:
  Parse(DddaModel& model, DddaSource& source) : model_(model), source_(source) {}

  // The next number into `value`; false when the text ends or the token is
  // no whole number, with `what` (a printf form of what was expected, one
  // %d for `n`) in the failure.
  bool number(float& value, const char* what, int32_t n = 0) {
    const bool there = read_token(model_, source_);
    char* end = model_.token;
    if (there) value = static_cast<float>(std::strtod(model_.token, &end));
    if (there && end != model_.token && *end == '\0') return true;
    char expected[80];
    std::snprintf(expected, sizeof expected, what, n);
    if (!there) return fail("the file ends where %s was expected", expected);
    return fail("%s expected, \"%.24s\" found", expected, model_.token);
  }
  bool whole(int32_t& value, const char* what, int32_t n = 0) {
    float number_read;
    if (!number(number_read, what, n)) return false;
    value = saturate_to_int32(number_read);
    return true;
  }
  // A failure at the line of the last token (or where the text ended): false.
  template <class... Args>
  bool fail(const char* form, Args... args) {
    const int n = std::snprintf(model_.failure, sizeof model_.failure, "line %d: ", source_.token_line);
    if (n > 0 && n < DDDA_FAILURE_SIZE) std::snprintf(model_.failure + n, sizeof model_.failure - n, form, args...);
    return false;
  }

 private:
  DddaModel& model_;
  DddaSource& source_;
};

}  // namespace

float ddda_read_number(DddaModel* model, DddaSource* source) {
  if (!read_token(*model, *source)) return 0.0f;
  char* end;
  const float value = static_cast<float>(std::strtod(model->token, &end));
  return *end == '\0' ? value : 0.0f;
}

// Every list grows as its entries are read (a quarter more at a time), so
// what it holds was paid for by the bytes read before it.
int32_t parse_ddda(DddaModel* model, const char* path) {
  model->polygons.release();
  model->uvs.release();
  model->frames.release();
  model->failure[0] = '\0';
  const std::unique_ptr<DddaSource> source(new (std::nothrow) DddaSource);
  if (!source) return DDDA_NO_STORAGE;
  if (!stream_open(source->stream, path)) {
    std::snprintf(model->failure, sizeof model->failure, "no such file");
    return 0;
  }
  Parse parse(*model, *source);
  if (!read_token(*model, *source) || std::strcmp(model->token, "DDDA") != 0) {
    std::snprintf(model->failure, sizeof model->failure, "neither a binary model nor a text one beginning \"DDDA\"");
    return 0;
  }
  float version;
  if (!parse.number(version, "the version")) return 0;
  if (version > NORMALS_VERSION) return parse.fail("a text model of version %g (1.1 at most is read)", version);
  const bool has_normals = version >= NORMALS_VERSION;

  int32_t uv_count;
  if (!parse.whole(uv_count, "the count of texture pairs")) return 0;
  for (int32_t i = 0; i < uv_count; ++i) {
    DddaUv uv;
    if (!parse.number(uv.u, "texture pair %d", i) || !parse.number(uv.v, "texture pair %d", i)) return 0;
    if (!model->uvs.try_append(uv, Growth::lengthening)) return DDDA_NO_STORAGE;
  }

  // The largest vertex index a corner names, and where: every frame must hold it.
  int32_t largest_index = -1;
  int32_t largest_line = 0;
  int32_t polygon_count;
  if (!parse.whole(polygon_count, "the count of polygons")) return 0;
  for (int32_t i = 0; i < polygon_count; ++i) {
    if (!model->polygons.try_reserve(model->polygons.count + 1, Growth::lengthening)) return DDDA_NO_STORAGE;
    DddaPolygon& added = model->polygons.data[model->polygons.count++];
    int32_t corners;
    if (!parse.whole(added.r, "the colour of polygon %d", i) || !parse.whole(added.g, "the colour of polygon %d", i) ||
        !parse.whole(added.b, "the colour of polygon %d", i) || !parse.whole(corners, "the corner count of polygon %d", i)) {
      return 0;
    }
    for (int32_t c = 0; c < corners; ++c) {
      int32_t vertex, pair;
      if (!parse.whole(vertex, "a corner of polygon %d", i)) return 0;
      if (vertex < 0) return parse.fail("polygon %d names vertex %d", i, vertex);
      if (vertex > largest_index) {
        largest_index = vertex;
        largest_line = source->token_line;
      }
      if (!parse.whole(pair, "a corner of polygon %d", i)) return 0;
      if (uv_count > 0 && (pair < 0 || pair >= model->uvs.count)) {
        return parse.fail("polygon %d names texture pair %d of %d", i, pair, model->uvs.count);
      }
      if (!added.vertex_indices.try_append(vertex, Growth::lengthening) ||
          !added.uv_indices.try_append(pair, Growth::lengthening)) {
        return DDDA_NO_STORAGE;
      }
    }
  }

  int32_t frame_count;
  if (!parse.whole(frame_count, "the count of frames")) return 0;
  const int32_t numbers = has_normals ? 6 : 3;
  for (int32_t f = 0; f < frame_count; ++f) {
    if (!model->frames.try_reserve(model->frames.count + 1, Growth::lengthening)) return DDDA_NO_STORAGE;
    DddaFrame& frame = model->frames.data[model->frames.count++];
    int32_t vertex_count;
    if (!parse.whole(vertex_count, "the vertex count of frame %d", f)) return 0;
    if (largest_index >= 0 && largest_index >= vertex_count) {
      source->token_line = largest_line;
      return parse.fail("a polygon names vertex %d, frame %d has %d", largest_index, f,
                        vertex_count > 0 ? vertex_count : 0);
    }
    for (int32_t k = 0; k < vertex_count; ++k) {
      DddaVertex vertex{};
      float* fields = &vertex.x;
      for (int32_t n = 0; n < numbers; ++n) {
        if (!parse.number(fields[n], "a coordinate of vertex %d", k)) return 0;
      }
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
