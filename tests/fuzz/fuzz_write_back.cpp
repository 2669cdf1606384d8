// Write-back is a round trip, on untrusted text as a file on disk: load it,
// change one thing, write it back, reload. The INI document reloads to
// exactly what it held after the change; the line file reloads with every
// line it did not change, or, when its table could not hold the file whole,
// leaves the file byte for byte as it was.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "fuzz_memory_limit.h"
#include "fuzz_scratch_folder.h"
#include "ini_entries.h"
#include "runtime/files/line_file.h"

namespace {

std::string contents(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const char* path, const uint8_t* data, size_t size) {
  std::FILE* file = std::fopen(path, "wb");
  if (!file) std::abort();
  if (size) std::fwrite(data, size, 1, file);
  std::fclose(file);
}

// One entry picked by the input changes its value (through the same look-up
// a program's put takes); without entries a new one is put.
void change_one_entry(IniDocument& document, size_t pick) {
  for (int32_t s = 0; s < document.sections.count; ++s) {
    const IniSection& section = document.sections.data[s];
    if (pick < static_cast<size_t>(section.entries.count)) {
      const String name = section.name;
      const String key = section.entries.data[pick].key;
      if (!ini_put(document, name, key, String("changed"))) std::abort();
      return;
    }
    pick -= static_cast<size_t>(section.entries.count);
  }
  if (!ini_put(document, String("added"), String("key"), String("value"))) std::abort();
}

void ini_round_trip(const uint8_t* data, size_t size) {
  write_file("in.ini", data, size);
  auto document = std::make_unique<IniDocument>();
  {
    const MemoryLimit limit(size, static_cast<size_t>(INI_LOAD_RULE.per_byte_read), static_cast<size_t>(INI_LOAD_RULE.constant));
    if (!ini_load(*document, String("in.ini"))) std::abort();
  }
  change_one_entry(*document, size);
  const std::vector<std::string> changed = ini_entries(*document);
  if (!ini_save(*document) || !ini_load(*document, String("in.ini")) || ini_entries(*document) != changed) {
    std::abort();
  }
}

void line_file_round_trip(const uint8_t* data, size_t size) {
  write_file("in.txt", data, size);
  const String changed("changed");
  if (linefile_put("in.txt", 0, changed) != 0) std::abort();
  static auto* before = new LineFile;
  std::memcpy(before, &line_file, sizeof *before);
  linefile_open(line_file, nullptr);
  if (before->partial) {
    if (contents("in.txt") != std::string(reinterpret_cast<const char*>(data), size)) std::abort();
    return;
  }
  if (linefile_open(line_file, "in.txt") != 0 || line_file.partial || line_file.last_index != before->last_index) {
    std::abort();
  }
  for (int32_t line = 0; line <= before->last_index; ++line) {
    if (std::strcmp(line_file.lines[line], before->lines[line]) != 0) std::abort();
  }
  linefile_open(line_file, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const InScratchFolder in_scratch;
  ini_round_trip(data, size);
  line_file_round_trip(data, size);
  return 0;
}
