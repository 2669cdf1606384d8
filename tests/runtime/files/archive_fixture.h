// Builds program files with an appended archive for the tests: the program's
// own bytes, the packed members, the directory and the "sbX" trailer, with
// offsets from the start or (from_end) from the end of the file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/files/packed_codec.h"

struct FixtureMember {
  std::string name;
  std::string stored;  // the packed bytes as they lie in the file
};

inline std::string pack_member(const std::string& bytes) {
  auto codec = std::make_unique<PackedCodec>();
  codec->mode = 1;
  codec->pack(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
  return std::string(reinterpret_cast<const char*>(codec->out), static_cast<size_t>(codec->out_length));
}

inline void put_le32(std::string& out, int64_t value) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((static_cast<uint64_t>(value) >> (8 * i)) & 0xFF);
}

inline std::string build_archive(const std::string& program, const std::vector<FixtureMember>& members,
                                 bool from_end) {
  std::string file = program;
  std::vector<int64_t> offsets;
  for (const FixtureMember& m : members) {
    offsets.push_back(static_cast<int64_t>(file.size()));
    file += m.stored;
  }
  const int64_t directory = static_cast<int64_t>(file.size());
  size_t directory_size = 1;
  for (const FixtureMember& m : members) directory_size += 1 + m.name.size() + 8;
  const int64_t total = directory + static_cast<int64_t>(directory_size) + 7;
  const int64_t base = from_end ? total : 0;
  for (size_t i = 0; i < members.size(); ++i) {
    file += static_cast<char>(members[i].name.size());
    file += members[i].name;
    put_le32(file, offsets[i] - base);
    put_le32(file, static_cast<int64_t>(members[i].stored.size()));
  }
  file += '\0';
  file += "sbX";
  put_le32(file, directory - base);
  return file;
}
