// "DDDA" text model files: the text form of a ".ddd" model.
//
// The text is a sequence of tokens separated by tab, space, line feed or
// carriage return. "#" begins a comment wherever it stands (it also ends a
// token before it): the comment runs through the next line feed, but at most
// 512 characters after the "#" are skipped, so the rest of a longer comment
// line reads as tokens. Tokens are cut to 1023 characters.
//
//   DDDA <version, at most 1.1>
//   <nUV> then nUV x (u v)
//   <nPoly> then per polygon: r g b n, then n x (vertex index, uv index)
//   <nFrames> then per frame: nVert, then nVert x (x y z), from version 1.1
//   on nVert x (x y z nx ny nz)
//
// Every token read as a number must be one whole: strtod must take all of
// it (rounded to float); counts, indices and colour components are those
// floats truncated toward zero, saturating at the int32 range, and a count
// of 0 or less lists nothing. Every frame is indexed by the same polygons;
// each polygon becomes a triangle fan of the mesh, coloured by its r, g, b
// bytes.
//
// A text that does not parse is refused with where and what: the line, and
// what was expected there ("4x" where a number should be, a text that ends
// before its lists do). So is one that parses with an index outside its
// list: a corner's vertex index must name a vertex of every frame, and its
// pair index one of the model's texture pairs when it has any (a model
// without pairs gives every corner u = v = 0, whatever its index says).
// Every list the reader fills is charged to the load's budget
// (load_budget.h); as every frame repeats the polygons, that is what keeps a
// model in proportion to its bytes.
#pragma once

#include <cstdint>

#include "runtime/core/growable_array.h"
#include "runtime/files/file_stream.h"

class MeshObject;

constexpr int32_t DDDA_TOKEN_SIZE = 1024;
constexpr int32_t DDDA_BUFFER_SIZE = 4096;
constexpr int32_t DDDA_FAILURE_SIZE = 160;
// parse_ddda's answer when storage ran out.
constexpr int32_t DDDA_NO_STORAGE = -1;

struct DddaPolygon {
  int32_t r = 0, g = 0, b = 0;
  GrowableArray<int32_t> vertex_indices{128, 4};
  GrowableArray<int32_t> uv_indices{128, 4};
};

struct DddaUv {
  float u, v;
};

struct DddaVertex {
  float x, y, z, nx, ny, nz;
};

struct DddaFrame {
  GrowableArray<DddaVertex> vertices{128, 4};
};

// The token source: a file or memory stream read through a buffer, so the
// reader can look one byte ahead.
struct DddaSource {
  FileStream stream;
  uint8_t buffer[DDDA_BUFFER_SIZE];
  int32_t length = 0;
  int32_t next = 0;
  int32_t line = 1;        // of the next byte
  int32_t token_line = 1;  // of the last token read, or of the data's last byte
  int last = -1;           // the last byte taken
};

struct DddaModel {
  char token[DDDA_TOKEN_SIZE] = {};
  char failure[DDDA_FAILURE_SIZE] = {};  // why parse_ddda answered 0
  GrowableArray<DddaPolygon> polygons;
  GrowableArray<DddaUv> uvs;
  GrowableArray<DddaFrame> frames;
};

// Reads the text model at `path` (a file or a memory-file name) into the
// model: 1; 0 when nothing opens or the text is refused (`failure` says
// why, as a load's line ends); or DDDA_NO_STORAGE when storage ran out.
int32_t parse_ddda(DddaModel* model, const char* path);

// The next number of the source, 0 when the data has ended or the token is
// no number.
float ddda_read_number(DddaModel* model, DddaSource* source);

// The length of all the mesh's streams that the model would build.
int64_t ddda_stream_length(const DddaModel& model);

// Empties the mesh and fills one frame per model frame, one fan per
// polygon, then rebuilds its material list. Normals stay to be computed.
// 1, or 0 when storage ran out (the mesh may then hold part of the model).
int32_t build_mesh_from_ddda(const DddaModel* model, MeshObject* mesh);
