#include "runtime/platform/shown_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Every byte, against the rule written out: 0..31 and 127 as \xNN with two
// capital hex digits, every other byte as it is.
TEST(ShownText, EveryControlByteAndOnlyThoseIsShownAsAnEscape) {
  for (int byte = 0; byte < 256; ++byte) {
    const char c = static_cast<char>(byte);
    const bool control = byte < 32 || byte == 127;
    EXPECT_EQ(is_control_byte(c), control) << byte;
    EXPECT_EQ(is_control_byte(static_cast<unsigned char>(byte)), control) << byte;
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\x%02X", byte);
    const std::string text = std::string("a") + c + "b";
    EXPECT_EQ(shown_text(text), control ? "a" + std::string(escape) + "b" : text) << byte;
  }
}

TEST(ShownText, PastTheLimitTheRestIsDots) {
  struct Case {
    std::string text;
    size_t limit;
    const char* shown;
  };
  const Case cases[] = {
      {"abcdef", 6, "abcdef"},
      {"abcdefg", 6, "abcdef..."},
      {"", 0, ""},
      {"a", 0, "..."},
      {"abcde\n", 6, "abcde\\x0A"},  // an escape begun before the limit is shown whole
      {"abcde\nf", 6, "abcde\\x0A..."},
      {std::string("\0\0", 2), 8, "\\x00\\x00"},
  };
  for (const Case& c : cases) {
    char out[64];
    show_text(c.text.data(), c.text.size(), c.limit, out, c.limit + 8);
    EXPECT_STREQ(out, c.shown) << c.text;
  }
  const std::string every_byte_a_control(300, '\x1b');
  EXPECT_EQ(shown_text(every_byte_a_control).size(), 4 * every_byte_a_control.size());
}

}  // namespace
