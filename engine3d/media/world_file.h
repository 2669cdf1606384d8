// ";DDW" world files: one object slot filled with several models.
//
// A world file is an INI text whose first line is the comment ";DDW":
//
//   [textures]            [objects]
//   count=N               count=M
//   1=<image>  ...        1=<model>  1ta=<texture A>  1tb=<texture B>  ...
//
// Sections and keys match without regard to letter case, the first match
// wins; a missing one reads "NO_DATA", whose number is 0. Counts are held to
// 0 .. 65536. Listed names are relative to the world file's folder: its name
// up to and including the last '/' or '\', with the listed name appended as
// it stands. Texture numbers are 1-based in the file and 0-based in the mesh
// (a value of 0 or below stays as it is). Names that resolve to nothing, or
// do not fit 1024 bytes, load nothing.
//
// A load looks up each listed name once and reads each file once, however
// its name is spelt (`model.ddd`, `./model.ddd` and `MODEL.DDD` are one
// file): a model listed again is copied from the mesh that read it, a
// picture met again is skipped (nothing of it is kept). The folders the
// names lie in are read once for the whole load; of the names that open
// nothing, ten are reported one by one and one line counts the rest.
//
// A load keeps within its budget (WORLD_LOAD_RULE of load_rules.h), funded
// by the bytes it took from storage: the world's text and every file it
// read, never a file it only named. Its models, their copies (material
// lists included) and its own tables are charged to it, and a picture
// while it is decoded (with a picture's room, PICTURE_LOAD_RULE). The first
// refusal of memory, the budget's or the system's, stops it with one line
// naming the world, the object and why; the objects before it stay, the
// rest are left empty (a refusal before the objects leaves the slot without
// meshes). Every line has the form can't load "<name>": <why>, with the
// names the program asked for.
#pragma once

#include <cstdint>

#include "engine3d/core/rainbows3d.h"
#include "runtime/files/ini_document.h"

constexpr int32_t WORLD_MAX_COUNT = 65536;

// Fills the slot from the world file `path` (a file or memory-file name):
// both flags set, the texture-handle count N (no values), and M meshes,
// entry k - 1 holding object k, each loaded, compiled and given its
// bounding spheres (a model that does not load leaves an empty mesh at its
// index). Every image file is decoded once with the key colour
// `transparent_colour` and released again. `asked_name` is the world's name
// as the caller gave it, before it was resolved (an archive member
// resolves to a memory-file name, which has no folder): the listed names are
// relative to it and the lines say it; null means `path`. Answers 1.
int32_t load_world_file(const char* path, ObjectSlot& slot, uint32_t transparent_colour,
                        const char* asked_name = nullptr);
