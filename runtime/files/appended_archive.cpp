#include "runtime/files/appended_archive.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "runtime/core/little_endian.h"
#include "runtime/files/packed_codec.h"

namespace {

// The largest stored member: LZO1X-1's worst case for the largest member.
constexpr int64_t stored_size_cap = int64_t{packed_size_cap} + packed_size_cap / 16 + 71;

// The archive's offsets and sizes are signed 32-bit fields.
int32_t read_field(const uint8_t* p) { return static_cast<int32_t>(read_le32(p)); }

char fold(uint8_t c) { return static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c); }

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

ArchiveLookup find_archive_member(FileStream& archive, const char* member_name, ArchiveMember& member) {
  const int64_t length = archive.size;
  ArchiveReader reader{archive, 0, length};
  uint8_t trailer[7];
  if (length < 7 || !reader.seek(length - 7) || !reader.read(trailer, 7) || std::memcmp(trailer, "sbX", 3) != 0) {
    return ArchiveLookup::no_archive;
  }
  const int32_t directory_offset = read_field(trailer + 3);
  const int64_t base = directory_offset < 0 ? length : 0;
  reader.limit = length - 7;
  if (!reader.seek(base + directory_offset)) return ArchiveLookup::not_found;

  const size_t wanted = std::strlen(member_name);
  for (;;) {
    uint8_t name_length = 0;
    uint8_t name[255];
    uint8_t fields[8];
    if (!reader.read(&name_length, 1) || name_length == 0) return ArchiveLookup::not_found;
    if (!reader.read(name, name_length) || !reader.read(fields, 8)) return ArchiveLookup::not_found;
    if (name_length != wanted) continue;
    bool same = true;
    for (size_t i = 0; i < wanted && same; ++i) same = fold(name[i]) == fold(static_cast<uint8_t>(member_name[i]));
    if (!same) continue;
    // The first entry of that name is the member, whole or damaged.
    member.offset_field = read_field(fields);
    member.stored_size = read_field(fields + 4);
    member.start = base + member.offset_field;
    std::memcpy(member.name, name, name_length);
    member.name[name_length] = '\0';
    const bool inside = member.start >= 0 && member.stored_size >= 4 && member.stored_size <= stored_size_cap &&
                        member.start + member.stored_size <= length - 7;
    return inside ? ArchiveLookup::found : ArchiveLookup::not_found;
  }
}

uint8_t* unpack_archive_member(FileStream& archive, const ArchiveMember& member, int32_t& length) {
  length = 0;
  ArchiveReader reader{archive, 0, int64_t{archive.size} - 7};
  std::unique_ptr<uint8_t[]> stored(new (std::nothrow) uint8_t[static_cast<size_t>(member.stored_size)]);
  if (!stored || !reader.seek(member.start) || !reader.read(stored.get(), member.stored_size)) return nullptr;
  if (read_le32(stored.get()) == 0) {
    return static_cast<uint8_t*>(std::malloc(1));  // an empty member
  }
  auto codec = std::make_unique<PackedCodec>();
  codec->mode = 1;
  length = codec->unpack(stored.get(), member.stored_size);
  return length > 0 ? codec->take_out() : nullptr;
}
