// What each reader's load may hold (load_budget.h): bytes for every byte it
// read, plus a constant. Each figure is what a sound file of the kind needs,
// with room to spare; the README's table of them is printed by
// tests/engine3d/media/load_proportion_test.
#pragma once

#include <cstdint>
#include <cstdio>

#include "runtime/core/load_budget.h"

// A picture has at most this many pixels (2048 x 2048; either side up to
// 16384): decoded, it holds 16 MB as RGBA and 8 MB as the runtime's
// RGB565 picture, within a handheld's 64 MB.
constexpr int64_t PICTURE_MOST_PIXELS = int64_t{1} << 22;

// Why a picture of width x height pixels is refused, or null when it is
// within the limit; the words are in a buffer of the calling thread's.
inline const char* picture_pixels_refusal(int64_t width, int64_t height) {
  if (width * height <= PICTURE_MOST_PIXELS) return nullptr;
  thread_local char reason[96];
  std::snprintf(reason, sizeof reason, "its %lld x %lld pixels pass the limit of %lld", static_cast<long long>(width),
                static_cast<long long>(height), static_cast<long long>(PICTURE_MOST_PIXELS));
  return reason;
}

// The INI document's rule stands beside its reader (INI_LOAD_RULE,
// runtime/files/ini_document.h).

// The line file reads into its fixed table: nothing grows with the file.
// A member of the program's archive is unpacked whole first: the constant
// holds one as long as the table's 256 lines of 1023 characters.
constexpr LoadRule LINE_FILE_LOAD_RULE{0, int64_t{320} << 10};

// A BMP or PNG picture and the RGB565 picture made from it. A 1-bit BMP
// row byte is 8 pixels: 32 bytes as RGBA, 16 as RGB565, and the byte itself
// while the rows are read. A PNG's pixels owe nothing to its size (a few
// bytes of compressed data can be a whole picture), so the constant holds
// one picture of PICTURE_MOST_PIXELS decoded (6 bytes a pixel) with the
// reader's rows and libpng's state.
constexpr LoadRule PICTURE_LOAD_RULE{64, 6 * PICTURE_MOST_PIXELS + (int64_t{2} << 20)};

// A model, binary or text, with its compiled triangles and display lists.
// The largest sound need is an older binary strip: a 5-byte vertex record
// becomes a 76-byte stream vertex, three triangle corners of frame 0 for
// drawing and three for collisions, and three display-list vertices, some
// 680 bytes. A text model repeats its polygons in every frame, so only a
// budget keeps it in proportion to its bytes.
constexpr LoadRule MODEL_LOAD_RULE{256, int64_t{1} << 20};

// A sound effect: its file's bytes and the samples they decode to in the
// mixer's format (22050 Hz, 16-bit stereo, 88,200 bytes a second), with
// what the decoder holds on the way. An effect's own bytes are not a
// picture's: a compressed sound decodes to some 10 to 30 times its size,
// silence to thousands of times; the constant is some 10 seconds of sound
// whatever its file holds.
constexpr LoadRule SOUND_LOAD_RULE{64, int64_t{1} << 20};

// Music: a file on disk streams from the disk, the decoder holding what
// it holds whatever the file's length; a member of the program's archive
// plays from its bytes unpacked in memory, held as long as the music plays
// (never written out as a file). Music packs to little less than its size
// (an Ogg not at all, a WAV's samples by a third or so), so a member may
// unpack to 16 times its stored bytes; the constant holds the decoder's
// state and its buffers.
constexpr LoadRule MUSIC_LOAD_RULE{16, int64_t{2} << 20};

// A file channel opened to read (file_open mode 1): a file on disk is read
// as the program asks for its bytes, and holds no more than its buffer; a
// member of the program's archive is unpacked into memory whole and held
// while the channel is open. Data packs better than sound, some files of
// tables and levels 20 or 30 to one: a member may unpack to 64 times its
// stored bytes.
constexpr LoadRule CHANNEL_LOAD_RULE{64, int64_t{1} << 20};

// A world: its INI text, its models and their copies, and a picture at a
// time while it is decoded (with that picture's constant). A listed object
// of a 4-byte line costs a mesh record, its entry in the document and its
// name, some 200 bytes. A count alone asks for its tables: the constant
// holds those of the largest counts, 65,536 mesh records of 128 bytes,
// texture handles and the listed names' tables, some 11 MB.
constexpr LoadRule WORLD_LOAD_RULE{256, int64_t{16} << 20};
