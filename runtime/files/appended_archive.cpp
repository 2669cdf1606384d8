#include "runtime/files/appended_archive.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "runtime/core/little_endian.h"
#include "runtime/files/packed_codec.h"

namespace {

// The largest stored member: LZO1X-1's worst case for the largest member.
constexpr int64_t stored_size_cap = int64_t{packed_size_cap} + packed_size_cap / 16 + 71;

// The archive's offsets and sizes are signed 32-bit fields.
int32_t read_field(const uint8_t* p) { return static_cast<int32_t>(read_le32(p)); }

// A name with its ASCII letters folded, as names are matched.
template <class Text>
Text folded(const char* name, size_t length) {
  Text out(name, length);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Sequential reads that never pass `limit` (the start of the trailer).
struct ArchiveReader {
  FileStream& stream;
  int64_t position;
  int64_t limit;

  bool seek(int64_t to) {
    position = to;
    return to >= 0 && to <= limit && stream_seek(stream, to);
  }
  bool read(void* destination, int32_t n) {
    if (position + n > limit || !stream_read(stream, destination, n)) return false;
    position += n;
    return true;
  }
};

}  // namespace

ArchiveLookup ArchiveIndex::read(FileStream& archive) {
  entries_.clear();
  const int64_t length = archive.size;
  ArchiveReader reader{archive, 0, length};
  uint8_t trailer[7];
  if (length < 7 || !reader.seek(length - 7) || !reader.read(trailer, 7) || std::memcmp(trailer, "sbX", 3) != 0) {
    return ArchiveLookup::no_archive;
  }
  on_archive_directory_read();
  const int32_t directory_offset = read_field(trailer + 3);
  base_ = directory_offset < 0 ? length : 0;
  members_end_ = length - 7;
  reader.limit = members_end_;
  if (!reader.seek(base_ + directory_offset)) return ArchiveLookup::found;
  try {
    for (;;) {
      uint8_t name_length = 0;
      char name[255];
      uint8_t fields[8];
      if (!reader.read(&name_length, 1) || name_length == 0) break;
      if (!reader.read(name, name_length) || !reader.read(fields, 8)) break;
      // The first entry of a name is the member, whole or damaged.
      entries_.try_emplace(folded<Name>(name, name_length),
                           Entry{read_field(fields), read_field(fields + 4), Name(name, name_length)});
    }
  } catch (const std::bad_alloc&) {
    entries_ = {};
    return ArchiveLookup::no_memory;
  }
  return ArchiveLookup::found;
}

ArchiveLookup ArchiveIndex::find(const char* member_name, ArchiveMember& member) const {
  const size_t wanted = std::strlen(member_name);
  if (wanted == 0 || wanted > 255) return ArchiveLookup::not_found;
  // Looked up without a copy that a load would be charged for.
  char key[256];
  std::memcpy(key, member_name, wanted);
  for (size_t i = 0; i < wanted; ++i) {
    if (key[i] >= 'A' && key[i] <= 'Z') key[i] = static_cast<char>(key[i] - 'A' + 'a');
  }
  const auto entry = entries_.find(Name(key, wanted));
  if (entry == entries_.end()) return ArchiveLookup::not_found;
  member.offset_field = entry->second.offset_field;
  member.stored_size = entry->second.stored_size;
  member.start = base_ + member.offset_field;
  std::memcpy(member.name, entry->second.name.data(), wanted);
  member.name[wanted] = '\0';
  const bool inside = member.start >= 0 && member.stored_size >= 4 && member.stored_size <= stored_size_cap &&
                      member.start + member.stored_size <= members_end_;
  return inside ? ArchiveLookup::found : ArchiveLookup::not_found;
}

uint8_t* unpack_archive_member(FileStream& archive, const ArchiveMember& member, int32_t& length, const char*& why) {
  length = 0;
  why = nullptr;
  const auto refused = [&why]() -> uint8_t* {
    why = load_refusal_words(load_last_refusal());
    return nullptr;
  };
  ArchiveReader reader{archive, 0, int64_t{archive.size} - 7};
  if (!reader.seek(member.start)) return nullptr;
  // The stored bytes fund the load as they are read; then the block is taken.
  stream_fund_ahead(archive, member.stored_size);
  const std::unique_ptr<uint8_t, decltype(&load_release)> stored(
      static_cast<uint8_t*>(load_allocate(static_cast<size_t>(member.stored_size))), load_release);
  if (!stored) return refused();
  if (!reader.read(stored.get(), member.stored_size)) return nullptr;
  on_archive_member_unpacked();
  if (read_le32(stored.get()) == 0) {
    uint8_t* empty = static_cast<uint8_t*>(load_allocate(1));  // an empty member
    return empty ? empty : refused();
  }
  bool refused_memory = false;
  uint8_t* bytes = unpack_member_form(stored.get(), member.stored_size, length, refused_memory);
  if (!bytes && refused_memory) return refused();
  if (bytes && length == 0) {  // a stream that gave nothing of its size
    load_release(bytes);
    return nullptr;
  }
  return bytes;
}
