// The archive appended to a program file.
//
// The file's last 7 bytes are the trailer: the tag "sbX" and an int32
// directory offset (0 or more from the start of the file, negative from its
// end). The directory is a list of entries {uint8 name length n (0 ends it);
// n name bytes; int32 member offset; int32 stored size}; member offsets count
// from the start of the file, or from its end when the directory offset is
// negative. A member is the packed form of PackedCodec's mode 1. All integers
// are little-endian.
//
// The archive is untrusted: the directory and every member must lie between
// the start of the file and the trailer, sizes are capped, and a directory
// that runs out of bytes ends the search as "not found".
#pragma once

#include <cstdint>

#include "runtime/files/file_stream.h"

enum class ArchiveLookup { no_archive, not_found, found };

struct ArchiveMember {
  int32_t offset_field;  // the entry's raw fields, which name extracted files
  int32_t stored_size;
  int64_t start;         // where the packed bytes begin in the file
  char name[256];        // the entry's own spelling of the name
};

// Finds the first entry named `member_name` (ASCII letters without regard to
// case) in the archive of an open stream. An entry whose bytes do not lie
// inside the file counts as missing.
ArchiveLookup find_archive_member(FileStream& archive, const char* member_name, ArchiveMember& member);

// Reads and unpacks a member found above: the unpacked bytes (malloc'ed,
// never null on success) and their count, or null when the member is damaged.
uint8_t* unpack_archive_member(FileStream& archive, const ArchiveMember& member, int32_t& length);
