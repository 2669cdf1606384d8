#include "game/damaged_file.h"

#include <cstdio>

#include "runtime/core/record_array.h"
#include "runtime/core/string_compare.h"

namespace {

// The names reported in this session, as the game wrote them.
RecordArray<String> reported;

bool already_reported(const String& name) {
  for (int32_t i = 0; i < reported.size1; ++i) {
    if (*reported.element_at(i) == name) return true;
  }
  return false;
}

}  // namespace

void report_damaged_file(const String& name, int32_t size, int32_t expected) {
  if (already_reported(name)) return;
  reported.append(name);
  if (size != expected) {
    std::printf("damaged file: %s (%d of %d bytes)\n", name.data, static_cast<int>(size), static_cast<int>(expected));
  } else {
    std::printf("damaged file: %s (values out of range)\n", name.data);
  }
}

void forget_reported_damaged_files() { reported.resize(0); }
