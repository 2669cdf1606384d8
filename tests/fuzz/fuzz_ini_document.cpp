// The INI loader on untrusted text: load it, save it, and from the second
// save on a reload must save the very same bytes (the first save may still
// merge sections that a "[]" line continued).
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "fuzz_scratch_folder.h"
#include "runtime/files/ini_document.h"
#include "runtime/files/memory_files.h"

namespace {

std::string contents(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void save_as(IniDocument& document, const char* path) {
  document.path = path;
  document.changed = 1;
  ini_save(document);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 13)) return 0;  // every section reserves 512 entries
  const InScratchFolder in_scratch;
  auto document = std::make_unique<IniDocument>();
  {
    static const uint8_t none = 0;
    MemoryFile block(size ? data : &none, static_cast<int32_t>(size));
    ini_load(*document, String(block.name()));
  }
  save_as(*document, "first.ini");
  ini_load(*document, String("first.ini"));
  save_as(*document, "second.ini");
  ini_load(*document, String("second.ini"));
  save_as(*document, "third.ini");
  if (contents("second.ini") != contents("third.ini")) std::abort();
  return 0;
}
