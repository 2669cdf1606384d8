/*
 * Covers the conversions between numbers and text in both directions, along with fixed-width and
 * hexadecimal output. Number constructors build a String with up to ten significant digits and no
 * leading zero before the point, while to_float and to_int read the longest numeric prefix and
 * give 0 when there is none. Several tests also pin length and capacity, since the room reserved
 * for a result is part of the expected behaviour.
 */
#include "runtime/core/number_text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

namespace {

TEST(NumberText, DoublesPrintShortText) {
  struct Case { double value; const char* text; };
  // Ten significant digits decide the form: 9999999999 still prints in full, 1e10 has eleven
  // digits and switches to an exponent. On the small side .0001 stays plain and 0.00001 switches.
  // Negative zero loses its sign.
  const Case cases[] = {
      {0.0, "0"},          {-0.0, "0"},         {1.0, "1"},
      {-1.0, "-1"},        {0.5, ".5"},         {-0.5, "-.5"},
      {2.5, "2.5"},        {10.0, "10"},        {100.0, "100"},
      {123.456, "123.456"}, {0.0001, ".0001"},  {0.00001, "1.000000000e-05"},
      {3.141592653589793, "3.141592654"},       {1000000000.0, "1000000000"},
      {9999999999.0, "9999999999"},             {1234567890.0, "1234567890"},
      {1e10, "1.000000000e+10"},                {12345678901.0, "1.234567890e+10"},
      {1e20, "1.000000000e+20"},                {-1.7976931348623157e308, "-1.797693135e+308"},
      {-1e-300, "-1.000000000e-300"},
  };
  for (const Case& c : cases) {
    const String s(c.value);
    EXPECT_STREQ(s.data, c.text) << "value " << c.value;
    EXPECT_EQ(s.length, std::string(c.text).size());
    EXPECT_EQ(s.capacity, 68u);
  }
}

TEST(NumberText, FloatsShowTheirRounding) {
  struct Case { float value; const char* text; };
  // Ten digits are more than a float holds, so the stored value shows: 0.1f prints as .1000000015.
  // 16777217 is 2^24 + 1, which a float cannot represent, so it is already 16777216 before
  // printing.
  const Case cases[] = {
      {0.1f, ".1000000015"}, {1.1f, "1.100000024"},   {3.3f, "3.299999952"},
      {16777217.0f, "16777216"}, {0.001f, ".001000000047"}, {-0.0f, "0"},
      {std::numeric_limits<float>::infinity(), "inf"}, {-std::numeric_limits<float>::infinity(), "-inf"},
  };
  for (const Case& c : cases) EXPECT_STREQ(String(c.value).data, c.text) << "value " << c.value;
  EXPECT_STREQ(String(std::nanf("")).data, "nan");
}

TEST(NumberText, IntsAndTextLengths) {
  const String low(INT32_MIN);
  EXPECT_STREQ(low.data, "-2147483648");
  EXPECT_EQ(low.capacity, 20u);
  EXPECT_STREQ(String(int32_t{0}).data, "0");
  // The length is that of the printed text, so 0.5 counts as \".5\", two characters.
  EXPECT_EQ(float_text_length(0.5f), 2u);
  EXPECT_EQ(int_text_length(-7), 2u);
  EXPECT_EQ(int_text_length(0), 1u);
}

TEST(NumberText, TextReadAsFloat) {
  struct Case { const char* text; float value; };
  // Reading skips leading blanks and stops at the first character that does not fit. Hexadecimal
  // is accepted here, unlike in to_int, and overflow gives infinity with the sign of the text.
  const Case cases[] = {
      {"", 0.0f},        {"  12abc", 12.0f}, {"word", 0.0f},         {"0.1", 0.1f},
      {"-2.5e3", -2500.0f}, {"0x10", 16.0f}, {"1e39", INFINITY},     {"-1e39", -INFINITY},
      {"3.4028235e38", FLT_MAX},
      // Beyond FLT_MAX the nearest float stays FLT_MAX up to the halfway point to 2^128.
      {"3.40282356e38", FLT_MAX}, {"3.40282357e38", INFINITY},
  };
  for (const Case& c : cases) EXPECT_EQ(String(c.text).to_float(), c.value) << c.text;
  EXPECT_TRUE(std::isnan(String("nan").to_float()));
}

TEST(NumberText, TextReadAsIntClampsLikeA32BitLong) {
  struct Case { const char* text; int32_t value; };
  // Digits are read in base 10 only, so \"0x10\" stops at the x and gives 0. 99999999999 would fit
  // a 64-bit long, so the clamp to 32 bits has to be explicit where long is that wide.
  const Case cases[] = {
      {"", 0},  {"3.9", 3}, {"0x10", 0}, {"  -42x", -42}, {"+7", 7},
      {"2147483647", INT32_MAX}, {"99999999999", INT32_MAX}, {"-99999999999", INT32_MIN},
      {"-2147483648", INT32_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(String(c.text).to_int(), c.value) << c.text;
  EXPECT_EQ(text_to_int("123"), 123);
}

TEST(NumberText, FixedWidthText) {
  struct Case { float width; float decimals; float value; const char* text; };
  // Rows hold width, decimals and value. In the third, 8.9 becomes 8 and 1.9 becomes 1; 1.25 is an
  // exact half at one decimal and rounds to the even 1.2, padded with five blanks.
  const Case cases[] = {
      {8, 2, 3.14159f, "    3.14"},
      {0, 0, 2.5f, "2"},             // the exact half rounds to even
      {8.9f, 1.9f, 1.25f, "     1.2"},  // width and decimals cut toward zero
      {-6, 1, 1.5f, "1.5   "},       // a negative width pads on the right
      {6, -3, 2.25f, "     2"},      // negative decimals count as 0
      {NAN, 2, 1.5f, "1.50"},        // a NaN width is 0
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(string_format_fixed(c.width, c.decimals, c.value).data, c.text)
        << c.width << " " << c.decimals << " " << c.value;
  }
}

TEST(NumberText, FixedWidthTextLongerThanTheDefaultRoom) {
  const String big = string_format_fixed(8, 2, 3.4e38f);
  // 3.4e38 has 39 digits before the point; the point and two decimals make 42, more than the
  // default capacity of 40, so the buffer must grow beyond the usual room.
  EXPECT_EQ(big.length, 42u);
  EXPECT_STREQ(big.data + 36, "704.00");
  EXPECT_GT(big.capacity, big.length);
  const String wide = string_format_fixed(60, 0, 7);
  EXPECT_EQ(wide.length, 60u);
  EXPECT_EQ(wide.data[59], '7');
  EXPECT_EQ(string_format_fixed(8, 2, 1).capacity, 40u);
  // Absurd fields and decimals stop at 4096 characters instead of taking gigabytes.
  EXPECT_EQ(string_format_fixed(-1e30f, 0, 1).length, 4096u);
  // 3e9 exceeds INT32_MAX, so the limit must apply before the width is converted to an integer.
  EXPECT_EQ(string_format_fixed(3e9f, 0, 1).length, 4096u);
  // The limit of 4096 applies to the decimals alone; the leading 1 and the point bring the total
  // to 4098.
  EXPECT_EQ(string_format_fixed(0, 1e9f, 1).length, 4098u);
}

TEST(NumberText, HexFromBytes) {
  const uint8_t bytes[] = {0x00, 0xAB, 0x7F};
  const String hex = string_hex_from_bytes(bytes, 3);
  EXPECT_STREQ(hex.data, "00AB7F");
  EXPECT_EQ(hex.length, 6u);
  // No bytes, or a negative count, gives the shared empty text and takes no buffer.
  for (int32_t count : {0, -1}) {
    const String none = string_hex_from_bytes(bytes, count);
    EXPECT_EQ(none.data, string_shared_empty);
    EXPECT_EQ(none.capacity, 0u);
  }
}

TEST(NumberText, FormatIntoACallersBuffer) {
  char buffer[32];
  EXPECT_STREQ(format_number_g(0.25, 10, buffer), ".25");
  EXPECT_STREQ(format_number_g(-0.0, 10, buffer), "-");  // the constructors turn this into "0"
  EXPECT_STREQ(format_number_g(1e-7, 3, buffer), "1.00e-07");
  // Whole numbers print their digits while the precision holds them all.
  struct Case {
    double value;
    int32_t precision;
    const char* text;
  };
  // The switch comes when the digit count exceeds the precision: 999 has three and prints in full
  // at 3, 1000 has four and becomes 1.00e+03. 4294967296 is 2^32, so the whole-number path cannot
  // rely on 32-bit integers.
  for (const Case& c : {Case{999, 3, "999"}, Case{1000, 3, "1.00e+03"}, Case{-12, 2, "-12"}, Case{100, 2, "1.0e+02"},
                        Case{-9999999999.0, 10, "-9999999999"}, Case{4294967296.0, 10, "4294967296"},
                        Case{7, 1, "7"}, Case{10, 1, "1e+01"}}) {
    EXPECT_STREQ(format_number_g(c.value, c.precision, buffer), c.text) << c.value << " " << c.precision;
  }
}

}  // namespace
