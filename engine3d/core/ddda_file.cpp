// Reading "DDDA" text models (see ddda_file.h).
#include "engine3d/core/ddda_file.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "engine3d/core/mesh_object.h"
#include "engine3d/core/model_storage.h"
#include "runtime/core/load_budget.h"
#include "runtime/core/number_convert.h"

namespace {

constexpr float NORMALS_VERSION = 1.1f;

// What each byte is to the tokens: part of one, a separator, or a comment's
// start (which also ends a token before it).
enum ByteKind : uint8_t { TOKEN_BYTE, SEPARATOR, COMMENT };
constexpr struct ByteKinds {
  ByteKind of[256] = {};
  constexpr ByteKinds() {
    of[static_cast<uint8_t>('\t')] = of[static_cast<uint8_t>(' ')] = SEPARATOR;
    of[static_cast<uint8_t>('\n')] = of[static_cast<uint8_t>('\r')] = SEPARATOR;
    of[static_cast<uint8_t>('#')] = COMMENT;
  }
} kinds;

// The next token into model.token; false when the text ended before one.
// `token_at` becomes where it begins (the text's end when none followed);
// a token longer than the buffer holds is marked too long, and only its
// first characters are kept.
bool read_token(DddaModel& model, DddaSource& source) {
  const uint8_t* p = source.at;
  const uint8_t* const end = source.end;
  for (;;) {
    while (p < end && kinds.of[*p] == SEPARATOR) ++p;
    if (p == end || kinds.of[*p] != COMMENT) break;
    // Through the next line feed, however far.
    const void* line_end = std::memchr(p, '\n', static_cast<size_t>(end - p));
    p = line_end ? static_cast<const uint8_t*>(line_end) + 1 : end;
  }
  source.token_at = p;
  const uint8_t* q = p;
  while (q < end && kinds.of[*q] == TOKEN_BYTE) ++q;
  source.at = q;
  const size_t length = static_cast<size_t>(q - p);
  source.token_too_long = length > static_cast<size_t>(DDDA_TOKEN_SIZE - 1);
  const size_t kept = source.token_too_long ? DDDA_TOKEN_SIZE - 1 : length;
  std::memcpy(model.token, p, kept);
  model.token[kept] = '\0';
  return p < end;
}

// The token as a number as strtod reads it (its longest valid prefix,
// widened to double, then rounded to float); `end` where it stopped. Most
// tokens are plain decimals, which from_chars reads to the same double far
// faster; what it does not take whole goes to strtod.
float token_number(const char* token, size_t length, const char** end) {
  double value = 0.0;
  const std::from_chars_result read = std::from_chars(token, token + length, value);
  if (read.ec == std::errc() && read.ptr == token + length) {
    *end = read.ptr;
    return static_cast<float>(value);
  }
  char* stop;
  const float number = static_cast<float>(std::strtod(token, &stop));
  *end = stop;
  return number;
}

// Room for up to `count` entries, no more than the bytes left can list (an
// entry of `numbers` numbers takes at least two bytes a number). False
// when the block cannot be had.
template <class T>
bool reserve_for(GrowableArray<T>& list, int32_t count, const DddaSource& source, int32_t numbers) {
  const int64_t most = (source.end - source.at) / (2 * numbers) + 1;
  const int64_t room = count < most ? count : most;
  return room <= 0 || list.try_reserve(static_cast<int32_t>(room));
}

// The reading of one model: the next number, or the failure said once.
class Parse {
 public:
  Parse(DddaModel& model, DddaSource& source) : model_(model), source_(source) {}

  // The next number into `value`; false when the text ends, the token is
  // too long or it is no whole number, with `what` (a printf form of what
  // was expected, one %d for `n`) in the failure.
  bool number(float& value, const char* what, int32_t n = 0) {
    const bool there = read_token(model_, source_);
    const char* end = model_.token;
    if (there && !source_.token_too_long) value = token_number(model_.token, std::strlen(model_.token), &end);
    if (there && end != model_.token && *end == '\0') return true;
    char expected[80];
    std::snprintf(expected, sizeof expected, what, n);
    if (!there) return fail("the file ends where %s was expected", expected);
    if (source_.token_too_long) {
      return fail("%s expected, a token of more than %d characters found", expected, DDDA_TOKEN_SIZE - 1);
    }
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
    const int n = std::snprintf(model_.failure, sizeof model_.failure, "line %d: ", source_.line_of(source_.token_at));
    if (n > 0 && n < DDDA_FAILURE_SIZE) std::snprintf(model_.failure + n, sizeof model_.failure - n, form, args...);
    return false;
  }

 private:
  DddaModel& model_;
  DddaSource& source_;
};

}  // namespace

DddaSource::~DddaSource() { load_release(block); }

int32_t DddaSource::open(const char* path) {
  if (!stream_open(stream, path)) return 0;
  const int32_t size = stream.size;
  start = at = token_at = stream_read_rest(stream, &block);
  stream_close(stream);
  if (!start) return -1;
  end = start + size;
  return 1;
}

int32_t DddaSource::line_of(const uint8_t* byte) const {
  int32_t line = 1;
  for (const uint8_t* p = start; p < byte; ++p) line += *p == '\n';
  if (byte == end && byte > start && byte[-1] == '\n') --line;
  return line;
}

float ddda_read_number(DddaModel* model, DddaSource* source) {
  if (!read_token(*model, *source) || source->token_too_long) return 0.0f;
  const char* end;
  const float value = token_number(model->token, std::strlen(model->token), &end);
  return *end == '\0' ? value : 0.0f;
}

// Every list is sized once from its count, no larger than the bytes left
// could list, so what it holds was paid for by the text read before it.
int32_t parse_ddda(DddaModel* model, const char* path) {
  model->failure[0] = '\0';
  DddaSource source;
  const int32_t opened = source.open(path);
  if (opened <= 0) {
    std::snprintf(model->failure, sizeof model->failure, opened == 0 ? "no such file" : "it could not be read whole");
    return opened == 0 || !current_load_budget() || !current_load_budget()->refusals() ? 0 : DDDA_NO_STORAGE;
  }
  return parse_ddda_source(model, &source);
}

int32_t parse_ddda_source(DddaModel* model, DddaSource* source) {
  model->polygons.release();
  model->uvs.release();
  model->frames.release();
  model->failure[0] = '\0';
  Parse parse(*model, *source);
  if (!read_token(*model, *source) || source->token_too_long || std::strcmp(model->token, "DDDA") != 0) {
    std::snprintf(model->failure, sizeof model->failure, "neither a binary model nor a text one beginning \"DDDA\"");
    return 0;
  }
  float version;
  if (!parse.number(version, "the version")) return 0;
  if (version > NORMALS_VERSION) return parse.fail("a text model of version %g (1.1 at most is read)", version);
  const bool has_normals = version >= NORMALS_VERSION;

  int32_t uv_count;
  if (!parse.whole(uv_count, "the count of texture pairs")) return 0;
  if (!reserve_for(model->uvs, uv_count, *source, 2)) return DDDA_NO_STORAGE;
  for (int32_t i = 0; i < uv_count; ++i) {
    DddaUv uv;
    if (!parse.number(uv.u, "texture pair %d", i) || !parse.number(uv.v, "texture pair %d", i)) return 0;
    if (!model->uvs.try_append(uv, Growth::lengthening)) return DDDA_NO_STORAGE;
  }

  // The largest vertex index a corner names, and where: every frame must hold it.
  int32_t largest_index = -1;
  const uint8_t* largest_at = nullptr;
  int32_t polygon_count;
  if (!parse.whole(polygon_count, "the count of polygons")) return 0;
  if (!reserve_for(model->polygons, polygon_count, *source, 4)) return DDDA_NO_STORAGE;
  for (int32_t i = 0; i < polygon_count; ++i) {
    if (!model->polygons.try_reserve(model->polygons.count + 1, Growth::lengthening)) return DDDA_NO_STORAGE;
    DddaPolygon& added = model->polygons.data[model->polygons.count++];
    int32_t corners;
    if (!parse.whole(added.r, "the colour of polygon %d", i) || !parse.whole(added.g, "the colour of polygon %d", i) ||
        !parse.whole(added.b, "the colour of polygon %d", i) || !parse.whole(corners, "the corner count of polygon %d", i)) {
      return 0;
    }
    if (!reserve_for(added.vertex_indices, corners, *source, 2) || !reserve_for(added.uv_indices, corners, *source, 2)) {
      return DDDA_NO_STORAGE;
    }
    for (int32_t c = 0; c < corners; ++c) {
      int32_t vertex, pair;
      if (!parse.whole(vertex, "a corner of polygon %d", i)) return 0;
      if (vertex < 0) return parse.fail("polygon %d names vertex %d", i, vertex);
      if (vertex > largest_index) {
        largest_index = vertex;
        largest_at = source->token_at;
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
  if (!reserve_for(model->frames, frame_count, *source, 1)) return DDDA_NO_STORAGE;
  for (int32_t f = 0; f < frame_count; ++f) {
    if (!model->frames.try_reserve(model->frames.count + 1, Growth::lengthening)) return DDDA_NO_STORAGE;
    DddaFrame& frame = model->frames.data[model->frames.count++];
    int32_t vertex_count;
    if (!parse.whole(vertex_count, "the vertex count of frame %d", f)) return 0;
    if (largest_index >= 0 && largest_index >= vertex_count) {
      source->token_at = largest_at;
      return parse.fail("a polygon names vertex %d, frame %d has %d", largest_index, f,
                        vertex_count > 0 ? vertex_count : 0);
    }
    if (!reserve_for(frame.vertices, vertex_count, *source, numbers)) return DDDA_NO_STORAGE;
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
