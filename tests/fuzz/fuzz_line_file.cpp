// The line-file loader on untrusted text: every line read, then the table
// written back to a file and read again must give the same lines.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "fuzz_scratch_folder.h"
#include "runtime/files/line_file.h"
#include "runtime/files/memory_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const InScratchFolder in_scratch;
  {
    static const uint8_t none = 0;
    MemoryFile block(size ? data : &none, static_cast<int32_t>(size));
    if (linefile_open(line_file, block.name()) != 0) std::abort();
    String text;
    for (int32_t line = 0; line < 256; ++line) linefile_get(block.name(), line, text);
  }
  static auto* before = new LineFile;
  std::memcpy(before, &line_file, sizeof *before);
  std::strcpy(line_file.path, "lines.txt");
  line_file.changed = 1;
  linefile_open(line_file, nullptr);
  if (linefile_open(line_file, "lines.txt") != 0 || line_file.last_index != before->last_index) std::abort();
  for (int32_t line = 0; line <= before->last_index; ++line) {
    if (std::strcmp(line_file.lines[line], before->lines[line]) != 0) std::abort();
  }
  linefile_open(line_file, nullptr);
  return 0;
}
