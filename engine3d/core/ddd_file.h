// Binary ".ddd" model files: one mesh, its material list, one set of texture
// coordinates (frame 0's) and every frame's marked vertex stream.
//
// Little-endian, no padding. Header: magic 17 B3 C6 00, version (double),
// frame count F, material count M, uv pair count V (int32 each); then M
// material values (uint32), V pairs of float u, v, and F frame records. A
// version 2.0 frame is its vertex count n and n records of float x, y, z,
// normal index (byte, into NORMAL_TABLE) and material index (byte). Versions
// 1.02 up to below 2.0 quantise positions to bytes: after n come float
// offsets ox, oy, oz and scales sx, sy, sz, then n records of bytes qx, qy,
// qz, normal index, material index, each coordinate (q - o) * s; these hold
// v with the opposite sign. The writer writes version 2.0.
//
// The file is read whole, in one read (a memory block where it lies), and
// funds the load with its bytes before anything is built. The reader
// trusts no count: a negative count is 0 and every count is cut to what the
// bytes left can hold, so a small file never asks for a large block; frames
// are taken as they are read, every other list gets one block of its size,
// and the load keeps within its budget (model_storage.h). A normal
// index past the table reads entry 0; a material index past the file's list
// refuses the file; vertices past the uv pairs get u = v = 0.
// A file that does not begin with the magic is read as a text model
// (ddda_file.h). A refused load is one line, can't load "<name>": <why>:
// the version, the material index, the budget or the memory.
#pragma once

#include <cstdint>

#include "runtime/files/file_stream.h"

constexpr uint32_t DDD_MAGIC = 0x00C6B317;

// n bytes from a file or memory stream, its position advanced by the bytes
// taken: 1 when all n came, else 0 (a memory stream then gives what is left).
int32_t ddd_read_bytes(FileStream* stream, void* destination, int32_t n);
int32_t ddd_read_u32(FileStream* stream, void* destination);

// The NORMAL_TABLE index nearest the normal after normalising it (a normal
// too short to normalise is taken as it is): the smallest |1 - t.n|, the
// later entry on a tie, the first exact match at once. A zero normal gives 0.
uint8_t quantise_normal(float nx, float ny, float nz);
