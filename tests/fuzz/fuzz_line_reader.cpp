// Fuzzes the line reader: the same bytes read from a memory block and from a
// file must give the same lines, every line terminated inside its buffer, and
// the block must stay unchanged. The first byte picks the buffer size.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "runtime/files/file_stream.h"
#include "runtime/files/memory_files.h"

namespace {

std::vector<std::string> read_lines(FileStream& stream, int32_t max) {
  std::vector<std::string> lines;
  std::vector<char> buffer(static_cast<size_t>(max), '\x7F');
  while (stream_read_line(stream, buffer.data(), max)) {
    const void* end = std::memchr(buffer.data(), 0, static_cast<size_t>(max));
    if (!end) __builtin_trap();
    lines.emplace_back(buffer.data(), static_cast<const char*>(end) - buffer.data());
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 1 << 20) return 0;
  int32_t max = data[0] < 128 ? 2 + data[0] % 70 : 1024;
  std::vector<uint8_t> copy(data, data + size);
  MemoryFile memory(copy.data(), static_cast<int32_t>(size));
  FileStream in_memory;
  if (!stream_open(in_memory, memory.name())) __builtin_trap();
  std::vector<std::string> from_memory = read_lines(in_memory, max);
  if (std::memcmp(copy.data(), data, size) != 0) __builtin_trap();

  static const std::string path = "/tmp/fuzz_line_reader." + std::to_string(getpid());
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return 0;
  std::fwrite(data, 1, size, out);
  std::fclose(out);
  FileStream on_disk;
  if (!stream_open(on_disk, path.c_str())) __builtin_trap();
  std::vector<std::string> from_file = read_lines(on_disk, max);
  if (from_file != from_memory || on_disk.position != in_memory.position) __builtin_trap();
  std::remove(path.c_str());
  return 0;
}
