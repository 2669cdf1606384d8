// The INI loader on untrusted text read from a memory block: what it holds
// in proportion to the text, and its first save reloads to the very
// document that was saved, and saves again to the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "fuzz_memory_limit.h"
#include "fuzz_scratch_folder.h"
#include "ini_entries.h"
#include "runtime/files/memory_files.h"

namespace {

std::string contents(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void save_as(IniDocument& document, const char* path) {
  // The name a save replaces is the one the load remembered; point both at
  // the copy in the scratch folder.
  document.path = path;
  document.folder.hold_current();
  document.changed = 1;
  if (!ini_save(document)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const InScratchFolder in_scratch;
  auto document = std::make_unique<IniDocument>();
  {
    const MemoryLimit limit(size, static_cast<size_t>(INI_LOAD_RULE.per_byte_read), static_cast<size_t>(INI_LOAD_RULE.constant));
    static const uint8_t none = 0;
    MemoryFile block(size ? data : &none, static_cast<int32_t>(size));
    if (!ini_load(*document, String(block.name()))) std::abort();
  }
  const std::vector<std::string> loaded = ini_entries(*document);
  save_as(*document, "first.ini");
  if (!ini_load(*document, String("first.ini")) || ini_entries(*document) != loaded) std::abort();
  save_as(*document, "second.ini");
  if (contents("first.ini") != contents("second.ini")) std::abort();
  return 0;
}
