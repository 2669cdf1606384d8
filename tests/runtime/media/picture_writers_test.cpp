/*
 * Saves small pictures through save_png_file and save_bmp_file, then inspects the files byte by
 * byte or loads them back. The last two tests check that a refusal answers 0, prints its line and
 * leaves an existing file as it was. The fixture's read, write and listing use the same relative
 * names that the writers are given.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "runtime/media/bmp_writer.h"
#include "runtime/media/png_writer.h"
#include "runtime/media/rgba_buffer.h"
#include "tests/runtime/files/save_failures.h"
#include "tests/runtime/files/temp_folder.h"

namespace {

class PictureWriters : public TempFolderTest {};
class PngWriter : public TempFolderTest {};
class BmpWriter : public TempFolderTest {};

// B, G, R, A pixels of a w x h test picture.
std::vector<uint8_t> bgra_picture(int32_t w, int32_t h) {
  std::vector<uint8_t> pixels;
  // The colour bytes grow at different rates, so swapped channels show from the second pixel on.
  for (int32_t i = 0; i < w * h; ++i)
    pixels.insert(pixels.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(i * 3), static_cast<uint8_t>(i * 7),
                                 static_cast<uint8_t>(255 - i)});
  return pixels;
}

TEST_F(PngWriter, RoundTripWithOnlyTheThreeChunks) {
  std::vector<uint8_t> pixels = bgra_picture(7, 3);
  ASSERT_EQ(save_png_file("out.png", pixels.data(), 7, 3), 1);
  RgbaBuffer back;
  ASSERT_EQ(back.load_png("out.png", kNoKeyColour), 1);
  ASSERT_EQ(back.width, 7);
  for (size_t i = 0; i < pixels.size(); i += 4) {
    // The writer takes B, G, R, A and the buffer holds R, G, B, A, so pixel 2 goes in as 2, 6, 14,
    // 253 and comes back as 14, 6, 2, 253.
    EXPECT_EQ(back.bytes[i], pixels[i + 2]);
    EXPECT_EQ(back.bytes[i + 1], pixels[i + 1]);
    EXPECT_EQ(back.bytes[i + 2], pixels[i]);
    EXPECT_EQ(back.bytes[i + 3], pixels[i + 3]);
  }
  std::string bytes = read("out.png");
  std::string chunks;
  // Starts past the 8-byte signature. A chunk is a big-endian length, a type, its data and a CRC,
  // hence 12 + length: IHDR with 13 bytes puts the next chunk at 33.
  for (size_t at = 8; at + 8 <= bytes.size();) {
    uint32_t length = 0;
    for (int i = 0; i < 4; ++i) length = length << 8 | static_cast<uint8_t>(bytes[at + i]);
    chunks += bytes.substr(at + 4, 4) + " ";
    at += 12 + length;
  }
  EXPECT_EQ(chunks, "IHDR IDAT IEND ");
  std::remove("out.png");
}

TEST_F(BmpWriter, RowsComeFromTheStrideInEitherDirection) {
  // Three rows of 2 pixels stored bottom-up in the source.
  const uint8_t rows[3][6] = {{1, 1, 1, 2, 2, 2}, {3, 3, 3, 4, 4, 4}, {5, 5, 5, 6, 6, 6}};
  // The pointer names the top row, rows[2], and the stride of -6 steps back to rows[0].
  ASSERT_EQ(save_bmp_file("up.bmp", rows[2], 2, 3, -6), 1);
  std::string bytes = read("up.bmp");
  ASSERT_EQ(bytes.size(), 54u + 8 * 3);
  // File rows are bottom-up: the first is the picture's bottom row, rows[0].
  EXPECT_EQ(bytes.substr(54, 8), std::string("\1\1\1\2\2\2\0\0", 8));
  EXPECT_EQ(bytes.substr(70, 8), std::string("\5\5\5\6\6\6\0\0", 8));
  std::remove("up.bmp");
}

TEST_F(PictureWriters, RefuseMemoryNamesAndMissingFolders) {
  std::vector<uint8_t> pixels = bgra_picture(2, 2);
  EXPECT_EQ(save_png_file("mem://       4.12345678", pixels.data(), 2, 2), 0);
  EXPECT_EQ(save_bmp_file("mem://       4.12345678", pixels.data(), 2, 2, 6), 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(save_png_file("no/folder.png", pixels.data(), 2, 2), 0);
  EXPECT_EQ(save_bmp_file("no/folder.bmp", pixels.data(), 2, 2, 6), 0);
  std::fflush(stdout);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "can't write to file: no/folder.png: no such file or directory\n"
            "can't write to file: no/folder.bmp: no such file or directory\n");
  EXPECT_EQ(save_png_file("zero.png", pixels.data(), 0, 2), 0);
  EXPECT_EQ(read("zero.png"), "");
}

TEST_F(PictureWriters, AFailedWriteKeepsTheOldFile) {
  write("keep.png", "old png");
  write("keep.bmp", "old bmp");
  std::vector<uint8_t> noise(320 * 240 * 4);
  // Deflate can shrink a flat picture about a thousandfold, which would fit 307,200 bytes under
  // the limit; scrambled bytes keep the PNG above it.
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
  testing::internal::CaptureStdout();
  {
    FileSizeLimit limit(1000);
    EXPECT_EQ(save_png_file("keep.png", noise.data(), 320, 240), 0);
    EXPECT_EQ(save_bmp_file("keep.bmp", noise.data(), 320, 240, 320 * 4), 0);
  }
  std::fflush(stdout);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("can't write to file: keep.png: "), std::string::npos) << out;
  EXPECT_NE(out.find("can't write to file: keep.bmp: file too large\n"), std::string::npos) << out;
  EXPECT_EQ(read("keep.png"), "old png");
  EXPECT_EQ(read("keep.bmp"), "old bmp");
  EXPECT_EQ(listing(), "keep.bmp keep.png ");  // no temporary file left
  std::vector<uint8_t> small = bgra_picture(2, 2);
  // Rows lie 8 bytes apart in the source; in the file, 6 bytes of pixels are padded to 8, twice.
  EXPECT_EQ(save_bmp_file("keep.bmp", small.data(), 2, 2, 8), 1);
  EXPECT_EQ(read("keep.bmp").size(), 54u + 16);
  std::remove("keep.png");
  std::remove("keep.bmp");
}

}  // namespace
