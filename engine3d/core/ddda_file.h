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
// Numbers are read with strtod (its longest valid prefix, 0 when none) and
// rounded to float; counts, indices and colour components are those floats
// truncated toward zero, saturating at the int32 range. A list stops where
// the data ends. Every frame is indexed by the same polygons; each polygon
// becomes a triangle fan of the mesh, coloured by its r, g, b bytes. An index
// outside its list reads zeros. As every frame repeats the polygons, a model
// whose streams would pass the budget of model_storage.h is refused before
// it is built.
#pragma once

#include <cstdint>

#include "runtime/core/growable_array.h"
#include "runtime/files/file_stream.h"

class MeshObject;

constexpr int32_t DDDA_TOKEN_SIZE = 1024;
constexpr int32_t DDDA_BUFFER_SIZE = 4096;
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
};

struct DddaModel {
  char token[DDDA_TOKEN_SIZE] = {};
  GrowableArray<DddaPolygon> polygons;
  GrowableArray<DddaUv> uvs;
  GrowableArray<DddaFrame> frames;
};

// Reads the text model at `path` (a file or a memory-file name) into the
// model: 1, or 0 when nothing opens, the first token is not "DDDA" or the
// version is above 1.1, or DDDA_NO_STORAGE when storage ran out.
int32_t parse_ddda(DddaModel* model, const char* path);

// The next number of the source, 0 when the data has ended.
float ddda_read_number(DddaModel* model, DddaSource* source);

// The length of all the mesh's streams that the model would build.
int64_t ddda_stream_length(const DddaModel& model);

// Empties the mesh and fills one frame per model frame, one fan per
// polygon, then rebuilds its material list. Normals stay to be computed.
// 1, or 0 when storage ran out (the mesh may then hold part of the model).
int32_t build_mesh_from_ddda(const DddaModel* model, MeshObject* mesh);
