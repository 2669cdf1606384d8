// "DDDA" text model files: the text form of a ".ddd" model.
//
// The text is a sequence of tokens separated by tab, space, line feed or
// carriage return. "#" begins a comment wherever it stands (it also ends a
// token before it): the comment runs through the next line feed, however
// long it is. A token is at most 1023 characters: a longer one is refused,
// never cut.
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
// before its lists do, a token too long). The text is read whole, in one
// read of its file (or where its memory block lies), and every list is
// sized once from its count, no larger than the bytes left could list. So is one that parses with an index outside its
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

// The token source: the whole text, where a memory block holds it or read
// from its file into a block of the load's. Lines are counted only when a
// failure says where.
struct DddaSource {
  FileStream stream;
  uint8_t* block = nullptr;             // the file's bytes (load_release), null for a memory block
  const uint8_t* start = nullptr;       // the text
  const uint8_t* at = nullptr;          // its next byte
  const uint8_t* end = nullptr;
  const uint8_t* token_at = nullptr;    // the last token read, or the end when none followed
  bool token_too_long = false;          // the last token passed DDDA_TOKEN_SIZE - 1 characters

  DddaSource() = default;
  DddaSource(const DddaSource&) = delete;
  DddaSource& operator=(const DddaSource&) = delete;
  ~DddaSource();

  // Opens the text: 1; 0 when nothing opens, -1 when it cannot be had
  // whole (it could not be read, or its block was refused).
  int32_t open(const char* path);
  // The line of a byte of the text (the line of the text's last byte for
  // its end).
  int32_t line_of(const uint8_t* byte) const;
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

// As parse_ddda, from an opened source (the model reader opens a file once
// for both forms).
int32_t parse_ddda_source(DddaModel* model, DddaSource* source);

// The next number of the source, 0 when the data has ended or the token is
// no number.
float ddda_read_number(DddaModel* model, DddaSource* source);

// The length of all the mesh's streams that the model would build.
int64_t ddda_stream_length(const DddaModel& model);

// Empties the mesh and fills one frame per model frame, one fan per
// polygon, then rebuilds its material list. Normals stay to be computed.
// 1, or 0 when storage ran out (the mesh may then hold part of the model).
int32_t build_mesh_from_ddda(const DddaModel* model, MeshObject* mesh);
