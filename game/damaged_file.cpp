/*
 * Tells readable, unreadable and missing game files apart, and prints damage lines. Both report
 * functions share one list of names, so the first report of a name silences later ones of either
 * kind until the list is emptied.
 */
#include "game/damaged_file.h"

#include <sys/stat.h>

#include <cstdio>

#include "runtime/core/record_array.h"
#include "runtime/core/string_compare.h"
#include "runtime/files/file_channels.h"
#include "runtime/files/file_names.h"

namespace {

// The names reported in this session, as the game wrote them.
RecordArray<String> reported;

// True the first time a name is asked about in a session.
bool first_report(const String& name) {
  for (int32_t i = 0; i < reported.size1; ++i) {
    if (*reported.element_at(i) == name) return false;
  }
  reported.append(name);
  return true;
}

}  // namespace

GameFile game_file_state(const String& name) {
  if (file_exists(name) == 1) return GameFile::readable;
  char spelling[kPathSize];
  struct stat link;
  // lstat does not follow links, so a symbolic link whose target is gone still counts as
  // unreadable, not missing.
  if (find_spelling(name.data, spelling) != PathKind::none || lstat(name.data, &link) == 0) {
    return GameFile::unreadable;
  }
  return GameFile::missing;
}

void report_damaged_file(const String& name, int32_t size, int32_t expected) {
  if (!first_report(name)) return;
  // A size of 90 against 100 prints both numbers; 100 against 100 leaves only the values to blame.
  if (size != expected) {
    std::printf("damaged file: %s (%d of %d bytes)\n", name.data, static_cast<int>(size), static_cast<int>(expected));
  } else {
    std::printf("damaged file: %s (values out of range)\n", name.data);
  }
}

void report_unreadable_file(const String& name) {
  if (first_report(name)) std::printf("damaged file: %s (cannot be read)\n", name.data);
}

// Names reported before this call can be printed again.
void forget_reported_damaged_files() { reported.resize(0); }
