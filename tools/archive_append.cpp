// archive_append: packs files into an archive appended to a program file, so
// the program finds those assets inside itself when they are not on disk.
//
//   archive_append <program file> <file>...
//
// Each file becomes one member named by its last path component (1 to 255
// bytes, no control bytes), packed in the member form: a little-endian
// uint32 size, then LZO1X. The members, the directory and the 7-byte trailer
// ("sbX" and the directory offset) follow the program's own bytes; offsets
// count from the start of the file. Appending again adds a new archive whose
// trailer hides the old one. The program file is replaced only when the
// whole new file was written.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "runtime/files/packed_codec.h"
#include "runtime/files/write_file.h"

namespace {

bool read_file(const char* path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), {});
  return !in.bad();
}

void put_le32(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::string member_name(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

bool usable_name(const std::string& name) {
  if (name.empty() || name.size() > 255) return false;
  for (const unsigned char c : name) {
    if (c < 32 || c == 127 || c == '\\') return false;
  }
  return true;
}

int fail(const std::string& message) {
  std::fprintf(stderr, "archive_append: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return fail("usage: archive_append <program file> <file>...");
  std::string file;
  if (!read_file(argv[1], file)) return fail(std::string("can't read ") + argv[1]);

  struct Entry {
    std::string name;
    uint32_t offset;
    uint32_t stored;
  };
  std::vector<Entry> entries;
  auto codec = std::make_unique<PackedCodec>();
  codec->mode = 1;
  for (int i = 2; i < argc; ++i) {
    std::string bytes;
    const std::string name = member_name(argv[i]);
    if (!usable_name(name)) return fail("unusable member name: " + name);
    if (!read_file(argv[i], bytes)) return fail(std::string("can't read ") + argv[i]);
    if (bytes.size() > static_cast<size_t>(packed_size_cap)) return fail(name + " is too large");
    const int32_t stored = codec->pack(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
    if (stored == 0) return fail("can't pack " + name);
    entries.push_back({name, static_cast<uint32_t>(file.size()), static_cast<uint32_t>(stored)});
    file.append(reinterpret_cast<const char*>(codec->out), static_cast<size_t>(stored));
    if (file.size() > INT32_MAX / 2) return fail("the program file would grow too large");
  }
  const uint32_t directory = static_cast<uint32_t>(file.size());
  for (const Entry& e : entries) {
    file += static_cast<char>(e.name.size());
    file += e.name;
    put_le32(file, e.offset);
    put_le32(file, e.stored);
  }
  file += '\0';
  file += "sbX";
  put_le32(file, directory);

  FileStream out;
  if (!open_write_file(out, argv[1]) || !stream_write(out, file.data(), static_cast<int32_t>(file.size())) ||
      !close_write_file(out)) {
    return fail(std::string("can't write ") + argv[1]);
  }
  std::printf("archive_append: %zu members appended to %s\n", entries.size(), argv[1]);
  return 0;
}
