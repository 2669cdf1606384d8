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
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "runtime/core/load_budget.h"
#include "runtime/files/file_stream.h"

enum class ArchiveLookup { no_archive, not_found, found, no_memory };

// Every reading of an archive's directory starts here, so a test can count
// them.
inline void (*on_archive_directory_read)() = [] {};

struct ArchiveMember {
  int32_t offset_field;  // the entry's raw fields, which name extracted files
  int32_t stored_size;
  int64_t start;         // where the packed bytes begin in the file
  char name[256];        // the entry's own spelling of the name
};

// The archive's directory, read once: the first entry of each name (ASCII
// letters without regard to case), so that a name is looked up without
// reading the archive again. A directory that runs out of bytes ends where
// it does.
class ArchiveIndex {
 public:
  // Reads the directory of an open archive: no_archive without the
  // trailer, no_memory when memory was refused part way (the index then
  // holds nothing), else found.
  ArchiveLookup read(FileStream& archive);

  // The first entry named `member_name`: found, or not_found (also for an
  // entry whose bytes do not lie inside the archive).
  ArchiveLookup find(const char* member_name, ArchiveMember& member) const;

 private:
  // Charged to the load that reads the directory.
  using Name = std::basic_string<char, std::char_traits<char>, LoadAllocator<char>>;
  struct Entry {
    int32_t offset_field;
    int32_t stored_size;
    Name name;  // the entry's own spelling
  };
  struct NameHash {
    size_t operator()(const Name& name) const { return std::hash<std::string_view>{}({name.data(), name.size()}); }
  };
  std::unordered_map<Name, Entry, NameHash, std::equal_to<Name>, LoadAllocator<std::pair<const Name, Entry>>>
      entries_;  // by the folded name
  int64_t base_ = 0;         // where member offsets count from
  int64_t members_end_ = 0;  // the start of the trailer
};

// Reads and unpacks a member found above: the unpacked bytes (from
// load_allocate, charged to the current load; never null on success) and
// their count; or null, with `why` null when the member is damaged, else
// the load's words for the memory refused.
uint8_t* unpack_archive_member(FileStream& archive, const ArchiveMember& member, int32_t& length, const char*& why);

// Every member unpacked goes through here, so a test can count them.
inline void (*on_archive_member_unpacked)() = [] {};
