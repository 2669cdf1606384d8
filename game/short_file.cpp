/*
 * Prints a console line for a short file unless its name is already in the session's list, which
 * can be emptied to start over.
 */
#include "game/short_file.h"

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

void report_short_file(const String& name, int32_t size, int32_t expected) {
  if (already_reported(name)) return;
  reported.append(name);
  std::printf("short file: %s (%d of %d bytes)\n", name.data, size, expected);
}

// After this, a name reported before is printed again.
void forget_reported_short_files() { reported.resize(0); }
