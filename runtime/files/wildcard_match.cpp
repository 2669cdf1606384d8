/*
 * Matches a whole name against a pattern without recursion, walking both together and backing up
 * only to the latest star.
 */
#include "runtime/files/wildcard_match.h"

#include <cstring>

namespace {

char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool at_end_after_stars(const char* p) {
  while (*p == '*') ++p;
  return *p == '\0';
}

}  // namespace

// A single restart point: after a star, a mismatch retries the rest of the
// pattern one name character further on.
int match_wildcard(const char* pattern, const char* name) {
  // Otherwise the dot would be literal, and a name without one, such as README, would fail.
  if (std::strcmp(pattern, "*.*") == 0) return 1;
  const char* restart_pattern = pattern;
  const char* restart_name = name;
  bool star = false;
  while (*restart_name != '\0') {
    const char* p = restart_pattern;
    const char* n = restart_name;
    for (;;) {
      if (*p == '*') {
        while (*p == '*') ++p;
        if (*p == '\0') return 1;
        restart_pattern = p;
        restart_name = n;
        star = true;
        break;
      }
      // The name is never at its end here, so a used-up pattern is a mismatch.
      const bool same = (*p == '?') ? *n != '.' : fold(*p) == fold(*n);
      if (same) {
        ++p;
        ++n;
        // No retry: a later start would have even fewer characters left.
        if (*n == '\0') return at_end_after_stars(p) ? 1 : 0;
        continue;
      }
      if (!star) return 0;
      ++restart_name;
      break;
    }
  }
  return at_end_after_stars(restart_pattern) ? 1 : 0;
}
