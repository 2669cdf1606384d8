/*
 * Exercises the search, cut, split, replace and repair functions, mostly from tables of small
 * inputs with their exact results. Much of it turns on two ways to find a text's end, the length
 * field and the first NUL, so several tests plant a NUL inside a String to see which one a
 * function obeys. Results that are empty are in places also checked by pointer against the shared
 * empty buffer.
 */
#include "runtime/core/string_library.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

TEST(StringLibrary, MidClampsToTheText) {
  const String five("abcde");
  // Start counts from 0. A negative count means up to the end, so {3, -1} gives "de"; a start
  // below 0 or at the length gives an empty text. With {1, INT32_MAX}, start + count would
  // overflow an int32, yet the result must still be "bcde".
  struct Case { int32_t start; int32_t count; const char* text; };
  const Case cases[] = {
      {1, 3, "bcd"}, {3, -1, "de"}, {3, 10, "de"},  {0, 5, "abcde"},
      {5, 1, ""},    {-1, 2, ""},   {1, 0, ""},     {4, -5, "e"},
      {1, INT32_MAX, "bcde"},       {INT32_MAX, INT32_MAX, ""}, {INT32_MIN, -1, ""},
  };
  for (const Case& c : cases) {
    const String part = string_mid(five, c.start, c.count);
    EXPECT_STREQ(part.data, c.text) << c.start << "," << c.count;
    EXPECT_EQ(part.length, std::string(c.text).size());
    if (part.length == 0) {
      EXPECT_EQ(part.data, string_shared_empty);
    }
  }
  // Room is asked for 3 characters, which gives 8 bytes; asking for 2 would give 4.
  EXPECT_EQ(string_mid(five, 0, 2).capacity, 8u);  // one character more than the text needs
}

TEST(StringLibrary, FindInEveryKindPair) {
  String with_nul("ab?cd");
  with_nul.data[2] = '\0';
  // An empty needle is found at the start position itself, up to and including the text's length:
  // 5 in "hello" gives 5, but 6 gives -1.
  struct Case { const char* haystack; const char* needle; int32_t start; int32_t at; };
  const Case cases[] = {
      {"hello", "l", 0, 2},  {"hello", "l", 3, 3},   {"hello", "lo", 0, 3}, {"hello", "z", 0, -1},
      {"hello", "", 2, 2},   {"hello", "", 5, 5},    {"hello", "", 6, -1},  {"hello", "h", -1, -1},
      {"hello", "h", 1, -1}, {"", "", 0, 0},         {"", "a", 0, -1},
  };
  for (const Case& c : cases) {
    const String h(c.haystack), n(c.needle);
    SCOPED_TRACE(std::string(c.haystack) + " / " + c.needle);
    EXPECT_EQ(string_find_text_text(c.haystack, c.needle, c.start), c.at);
    EXPECT_EQ(string_find_text_str(c.haystack, n, c.start), c.at);
    EXPECT_EQ(string_find_str_text(h, c.needle, c.start), c.at);
    EXPECT_EQ(string_find_str_str(h, n, c.start), c.at);
  }
  EXPECT_EQ(string_find_str_text(with_nul, "cd", 0), -1);  // the search ends at the NUL
  // Position 3 lies inside the length of 5 but past the NUL at 2, so even an empty needle is not
  // found there.
  EXPECT_EQ(string_find_str_text(with_nul, "", 3), -1);
}

TEST(StringLibrary, CharacterSets) {
  const char* text = "  hello, world";
  // The earliest match in the text wins, whatever the order in the set: the comma is at 7, the w
  // at 9.
  EXPECT_EQ(find_char_in_set(text, ",w"), text + 7);
  EXPECT_EQ(find_char_in_set(text, "xyz"), nullptr);
  EXPECT_EQ(find_char_in_set(text, ""), nullptr);
  EXPECT_EQ(find_char_not_in_set(text, " "), text + 2);
  EXPECT_EQ(find_char_not_in_set(text, ""), text);
  EXPECT_EQ(find_char_not_in_set("   ", " "), nullptr);
  EXPECT_EQ(find_char_not_in_set("", ""), nullptr);
}

TEST(StringLibrary, CaseChangesTouchOnlyAsciiLetters) {
  // The characters @ [ ` { sit directly beside the letter ranges in ASCII and catch a range that
  // is off by one; the two bytes above 127 must pass through unchanged.
  String s("Hello, World! \xE9\xC9 az AZ @[`{");
  s.data[5] = '\0';  // the length field, not the NUL, ends the change
  const String upper = string_to_upper(s);
  const String lower = string_to_lower(s);
  EXPECT_EQ(std::string(upper.data, upper.length), std::string("HELLO\0 WORLD! \xE9\xC9 AZ AZ @[`{", s.length));
  EXPECT_EQ(std::string(lower.data, lower.length), std::string("hello\0 world! \xE9\xC9 az az @[`{", s.length));
  EXPECT_EQ(s.data[0], 'H');
  String empty;
  empty.to_upper_in_place();
  EXPECT_EQ(empty.data, string_shared_empty);
}

TEST(StringLibrary, SplitMakesNoEmptyPieces) {
  struct Case { const char* text; const char* delimiters; std::vector<std::string> pieces; };
  const Case cases[] = {
      {"", " ,", {}},
      {" ,, ,", " ,", {}},
      {"one, two  ,three", " ,", {"one", "two", "three"}},
      {",,a,,b,,", ",", {"a", "b"}},
      {"a b", "", {"a b"}},
      {"x", ",", {"x"}},
  };
  // One array serves all the cases, so pieces left from a longer result must go when a shorter one
  // follows, as with three pieces and then two.
  RecordArray<String> pieces;
  pieces.dimension(3, 2);  // a former two-dimensional shape goes too
  for (const Case& c : cases) {
    EXPECT_EQ(string_split(String(c.text), pieces, String(c.delimiters)), static_cast<int32_t>(c.pieces.size()));
    EXPECT_EQ(pieces.size1, static_cast<int32_t>(c.pieces.size()));
    EXPECT_EQ(pieces.size2, 0);
    for (size_t i = 0; i < c.pieces.size(); ++i) {
      const String& piece = *pieces.element_at(static_cast<int32_t>(i));
      EXPECT_STREQ(piece.data, c.pieces[i].c_str()) << c.text;
      EXPECT_EQ(piece.length, c.pieces[i].size());
    }
  }
  // The source may be one of the array's own elements.
  string_split(String("p-q-r"), pieces, String("-"));
  // The call refills the array that holds its source, so "p" has to survive until it has been
  // read.
  EXPECT_EQ(string_split(*pieces.element_at(0), pieces, String("x")), 1);
  EXPECT_STREQ(pieces.element_at(0)->data, "p");
}

TEST(StringLibrary, ReplaceAll) {
  struct Case { const char* source; const char* pattern; const char* replacement; const char* text; };
  const Case cases[] = {
      {"aaa", "a", "aa", "aaaaaa"},    // the inserted text is not searched again
      {"aabb", "ab", "", "ab"},        // nor is the text a removal brings together
      {"abcabc", "b", "X", "aXcaXc"},  // same length: in place
      {"abc", "x", "y", "abc"},        {"", "a", "b", ""},
      {"abc", "", "x", "abc"},         // an empty pattern changes nothing
      {"one two one", "one", "three", "three two three"},
      {"x.y.z", ".", "::", "x::y::z"},
  };
  for (const Case& c : cases) {
    const String result = string_replace_all(String(c.source), String(c.pattern), String(c.replacement));
    EXPECT_STREQ(result.data, c.text) << c.source << " " << c.pattern << " " << c.replacement;
    EXPECT_EQ(result.length, std::string(c.text).size());
  }
  // A pattern whose length field runs past a NUL matches its text only.
  String pattern("b?x");
  pattern.data[1] = '\0';
  EXPECT_STREQ(string_replace_all(String("ab"), pattern, String("xyz")).data, "axyz");
  // The length field says 3 but the pattern's text is just "b", so one character is replaced;
  // taking out three would lose the "c".
  EXPECT_STREQ(string_replace_all(String("abc"), pattern, String("xyz")).data, "axyzc");
}

TEST(StringLibrary, CharacterFromCode) {
  EXPECT_STREQ(string_from_char_code(65).data, "A");
  // Only the low byte counts: 321 - 256 is 65, and -23 + 256 is 233.
  EXPECT_STREQ(string_from_char_code(321).data, "A");
  const String nul = string_from_char_code(0);
  EXPECT_EQ(nul.length, 1u);
  EXPECT_EQ(nul.data[0], '\0');
  EXPECT_EQ(string_from_char_code(-23).first_char_code(), 233);
}

TEST(StringLibrary, InPlaceRepairs) {
  String line("abc \r\n");
  // The space stays although the line end goes; in the next case a tab is removed along with it.
  line.trim_line_end();
  EXPECT_STREQ(line.data, "abc ");
  EXPECT_EQ(line.length, 4u);
  String controls("\t\r\n");
  controls.trim_line_end();
  EXPECT_EQ(controls.length, 0u);
  EXPECT_STREQ(controls.data, "");
  String empty;
  empty.trim_line_end();
  EXPECT_EQ(empty.convert_backslashes(), 0);

  String path("C:\\games\\vesk\\puzzle.dat");
  // The answer is the text's length, 24, not the number of backslashes changed, which is 3.
  EXPECT_EQ(path.convert_backslashes(), 24);
  EXPECT_STREQ(path.data, "C:/games/vesk/puzzle.dat");
}

}  // namespace
