// The line-file loader on untrusted text: it allocates nothing for its
// lines, and the table written back to a file and read again gives the same
// lines; a table that could not hold the text whole is not written at all.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "fuzz_memory_limit.h"
#include "fuzz_scratch_folder.h"
#include "runtime/files/line_file.h"
#include "runtime/files/memory_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const InScratchFolder in_scratch;
  std::remove("lines.txt");
  {
    const MemoryLimit limit(size, 0, size_t{64} << 10);
    static const uint8_t none = 0;
    MemoryFile block(size ? data : &none, static_cast<int32_t>(size));
    if (linefile_open(line_file, block.name()) != 0) std::abort();
    String text;
    for (int32_t line = 0; line < 256; ++line) linefile_get(block.name(), line, text);
  }
  static auto* before = new LineFile;
  std::memcpy(static_cast<void*>(before), &line_file, sizeof *before);
  std::strcpy(line_file.path, "lines.txt");  // written back there, in the scratch folder
  line_file.changed = 1;
  linefile_open(line_file, nullptr);
  if (before->partial) {
    if (std::fopen("lines.txt", "rb")) std::abort();
    return 0;
  }
  if (linefile_open(line_file, "lines.txt") != 0 || line_file.last_index != before->last_index) std::abort();
  for (int32_t line = 0; line <= before->last_index; ++line) {
    if (std::strcmp(line_file.lines[line], before->lines[line]) != 0) std::abort();
  }
  linefile_open(line_file, nullptr);
  return 0;
}
