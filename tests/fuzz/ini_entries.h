// The whole of an INI document as a comparable value: every section and
// entry in order, each byte of its names and values.
#pragma once

#include <string>
#include <vector>

#include "runtime/files/ini_document.h"

inline std::vector<std::string> ini_entries(const IniDocument& document) {
  std::vector<std::string> all;
  for (int32_t s = 0; s < document.sections.count; ++s) {
    const IniSection& section = document.sections.data[s];
    all.emplace_back("[" + std::string(section.name.data, section.name.length) + "]");
    for (int32_t e = 0; e < section.entries.count; ++e) {
      const IniEntry& entry = section.entries.data[e];
      all.push_back(std::string(entry.key.data, entry.key.length) + "=" +
                    std::string(entry.value.data, entry.value.length));
    }
  }
  return all;
}
