#include "runtime/files/wildcard_match.h"

#include <gtest/gtest.h>

namespace {

TEST(MatchWildcard, Table) {
  struct Case { const char* pattern; const char* name; int match; };
  const Case cases[] = {
      {"*.*", "readme", 1},   {"*.*", "", 1},        {"*", "readme", 1},    {"*", "", 1},
      {"**", "", 1},          {"", "", 1},           {"", "a", 0},          {"*.txt", "a.txt", 1},
      {"*.txt", "A.TXT", 1},  {"*.txt", "b.d.txt", 1}, {"*.txt", "txt", 0}, {"*.txt", "a.txt2", 0},
      {"?.txt", ".txt", 0},   {"?.txt", "x.txt", 1}, {"a?z", "a.z", 0},     {"a?z", "abz", 1},
      {"a?z", "aBz", 1},      {"A*", "abc", 1},      {"a*c", "abbc", 1},    {"a*c", "abcb", 0},
      {"a**b", "axyb", 1},    {"*a", "bbba", 1},     {"abc", "ab", 0},      {"ab", "abc", 0},
      {"a*", "a", 1},         {"*b*", "abc", 1},     {"\xC4", "\xE4", 0},   {"*?", "", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(match_wildcard(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
}

}  // namespace
