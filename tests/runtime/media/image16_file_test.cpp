/*
 * Writes small picture files into a temporary folder, loads them into 16-bit images and checks
 * pixels, key state and size. One test gives a BMP and a PNG each other's extension; the other
 * checks saved BMP bytes one by one, then loads the file back.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bmp_fixture.h"
#include "runtime/media/image16.h"
#include "runtime/media/png_writer.h"
#include "runtime/media/rgba_buffer.h"
#include "tests/runtime/files/temp_folder.h"

namespace {

class Image16Files : public TempFolderTest {};

// Reads four bytes, lowest first: 56 00 00 00 gives 86. The cast stops a negative char from
// spreading its sign over the higher bytes; at + 3 must lie inside the string.
uint32_t u32_at(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(s[at + i]);
  return v;
}

TEST_F(Image16Files, TheContentDecidesTheFormat) {
  write_bmp_file("bmp_named.png", 2, 1, [](int32_t x, int32_t) -> uint32_t { return x ? 0xFF0080 : 0x00FF00; });
  const uint8_t bgra[8] = {0, 0, 255, 255, 255, 0, 0, 0};  // red; blue with alpha 0
  ASSERT_EQ(save_png_file("png_named.bmp", bgra, 2, 1), 1);

  Image16 image;
  // The key has red in its low byte, the fixture colour in its high one, so 0x8000FF matches
  // 0xFF0080.
  image.load_file("bmp_named.png", 0x8000FF, nullptr);
  ASSERT_EQ(image.width, 2);
  EXPECT_EQ(image.pixels[0], 0x07E0);
  EXPECT_EQ(image.pixels[1], 0xF810);  // the key colour's pixel became a key pixel
  EXPECT_EQ(image.row_flags[0], 1);

  image.load_file("png_named.bmp", kNoKeyColour, nullptr);
  ASSERT_EQ(image.width, 2);
  EXPECT_EQ(image.pixels[0], 0xF800);
  // No key colour was given; the pixel with alpha 0 alone makes the image keyed.
  EXPECT_EQ(image.has_key, 1);

  testing::internal::CaptureStdout();
  // The image still holds the PNG, so a failed load has to drop the old pixels and size.
  image.load_file("nothing.png", kNoKeyColour, nullptr);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(image.pixels, nullptr);
  EXPECT_EQ(image.width, 0);
}

TEST_F(Image16Files, WriteBmpLayoutAndRoundTrip) {
  Image16 image;
  ASSERT_TRUE(image.allocate(5, 2));
  for (int i = 0; i < 10; ++i) image.pixels[i] = static_cast<uint16_t>(0x1111 * i + 0x0841 * (i % 3));
  std::fill(image.row_flags, image.row_flags + 2, 0);
  ASSERT_EQ(image.write_bmp("five.bmp"), 1);
  std::string bytes = read("five.bmp");
  ASSERT_EQ(bytes.size(), 86u);  // 54 + 16 x 2
  EXPECT_EQ(bytes.substr(0, 2), "BM");
  const uint32_t header[][2] = {{2, 86}, {10, 54}, {14, 40}, {18, 5}, {22, 2}, {30, 0}, {34, 0},
                                {38, 10000}, {42, 10000}, {46, 0}, {50, 0}};
  for (const auto& field : header) EXPECT_EQ(u32_at(bytes, field[0]), field[1]) << "offset " << field[0];
  // The fields at 26 and 28 are two bytes wide, so u32_at would mix them.
  EXPECT_EQ(static_cast<uint8_t>(bytes[26]), 1);
  EXPECT_EQ(static_cast<uint8_t>(bytes[28]), 24);
  // The bottom row comes first; each row ends in one zero byte.
  EXPECT_EQ(bytes[54 + 15], '\0');
  EXPECT_EQ(bytes[70 + 15], '\0');

  Image16 back;
  back.load_file("five.bmp", kNoKeyColour, nullptr);
  ASSERT_EQ(back.width, 5);
  ASSERT_EQ(back.height, 2);
  EXPECT_EQ(std::vector<uint16_t>(back.pixels, back.pixels + 10), std::vector<uint16_t>(image.pixels, image.pixels + 10));

  Image16 empty;
  EXPECT_EQ(empty.write_bmp("empty.bmp"), 0);
  EXPECT_EQ(listing(), "five.bmp ");
}

}  // namespace
