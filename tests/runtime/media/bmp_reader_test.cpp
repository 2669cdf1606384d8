/*
 * Checks how RgbaBuffer reads BMP files, and how it resizes its storage. BmpFixture builds the
 * bytes of a file, MemoryFile gives them a name that load_bmp can open, and the decoded pixels are
 * compared with colours worked out directly from the fixture, without going through the file
 * bytes. Later tests damage or shorten such files and expect a result of 0, an emptied buffer and
 * an exact message on standard output.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bmp_fixture.h"
#include "runtime/files/memory_files.h"
#include "runtime/media/rgba_buffer.h"

namespace {

// The values run past the small depths, and both the fixture and expected_pixel keep just the low
// bits: at 4 bits, x = 3 and y = 1 give 24, stored as 8.
uint32_t index_pattern(int32_t x, int32_t y) { return static_cast<uint32_t>(x * 7 + y * 3); }
// Each channel has its own step along x and along y, so swapped channels or rows show. Red passes
// 255 in wide rows: at x = 22, y = 0 it is 16 + 22 * 11 = 258 and the carry out of the 24 bits is
// dropped, leaving 2.
uint32_t rgb_pattern(int32_t x, int32_t y) { return static_cast<uint32_t>(0x102030 + x * 0x0B0501 + y * 0x01070D); }

std::vector<uint32_t> test_palette(int entries) {
  std::vector<uint32_t> palette;
  // No entry is black, so an index past a short palette can be told from a real entry. From entry
  // 191 on the sum passes 24 bits (0x0100803D), which puts a 1 in the fourth byte of a 4-byte
  // entry; the reader must ignore that byte.
  for (int i = 0; i < entries; ++i) palette.push_back(static_cast<uint32_t>(0x010203 * i + 0x400000));
  return palette;
}

// The RGBA a fixture pixel must read as: its colour, or (0, 0, 0, 0) when it
// is the key (0x00BBGGRR).
void expected_pixel(const BmpFixture& bmp, int32_t x, int32_t y, uint32_t key, uint8_t out[4]) {
  uint32_t rgb;
  if (bmp.bits <= 8) {
    // Masks the index to the pixel's depth, as the fixture does when it packs the pixel.
    uint32_t index = bmp.pixel(x, y) & ((1u << bmp.bits) - 1);
    rgb = index < bmp.palette.size() ? bmp.palette[index] : 0;  // past the palette: black
  } else {
    rgb = bmp.pixel(x, y) & 0xFFFFFF;
  }
  // The key has red in its low byte and the fixture colour has it in the high one, so the ends are
  // swapped first: 0x8000FF becomes 0xFF0080. kNoKeyColour is tested before that, so that it
  // matches no pixel.
  const bool keyed = key != kNoKeyColour && rgb == ((key & 0xFF) << 16 | (key & 0xFF00) | (key >> 16 & 0xFF));
  out[0] = keyed ? 0 : static_cast<uint8_t>(rgb >> 16);
  out[1] = keyed ? 0 : static_cast<uint8_t>(rgb >> 8);
  out[2] = keyed ? 0 : static_cast<uint8_t>(rgb);
  out[3] = keyed ? 0 : 255;
}

// Loads the fixture from memory and compares it pixel by pixel. A failed ASSERT leaves only this
// helper, so a caller's loop goes on with its next case.
void expect_reads_as_fixture(const BmpFixture& bmp, uint32_t key = kNoKeyColour) {
  std::string bytes = bmp.bytes();
  MemoryFile file(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
  RgbaBuffer picture;
  ASSERT_EQ(picture.load_bmp(file.name(), key), 1);
  int32_t rows = bmp.height < 0 ? -bmp.height : bmp.height;
  ASSERT_EQ(picture.width, bmp.width);
  ASSERT_EQ(picture.height, rows);
  // The buffer is new here, so its capacity is exactly 4 bytes a pixel; a reused one may be
  // larger.
  EXPECT_EQ(picture.capacity, bmp.width * rows * 4);
  for (int32_t y = 0; y < rows; ++y) {
    for (int32_t x = 0; x < bmp.width; ++x) {
      uint8_t want[4];
      expected_pixel(bmp, x, y, key, want);
      ASSERT_EQ(std::vector<uint8_t>(picture.pixel(x, y), picture.pixel(x, y) + 4), std::vector<uint8_t>(want, want + 4))
          << "pixel " << x << "," << y;
    }
  }
}

TEST(BmpReader, EveryDepthWidthAndRowOrder) {
  for (int bits : {1, 4, 8, 24, 32}) {
    // Rows of 8 to 11 pixels and more are done in groups of 8 where the
    // processor can: one group, overlapping groups, whole groups.
    for (int32_t width : {1, 3, 4, 5, 8, 11, 12, 16, 17, 33}) {
      // The sign only changes the order in which rows are stored; the picture must read the same
      // from the top in both cases.
      for (int32_t height : {3, -3}) {
        SCOPED_TRACE(testing::Message() << bits << " bits, " << width << " x " << height);
        BmpFixture bmp;
        bmp.bits = bits;
        bmp.width = width;
        bmp.height = height;
        if (bits <= 8) bmp.palette = test_palette(1 << bits);
        bmp.pixel = bits <= 8 ? index_pattern : rgb_pattern;
        expect_reads_as_fixture(bmp);
      }
    }
  }
}

TEST(BmpReader, RowSizes) {
  struct Case { int bits; int32_t width; int64_t row; };
  // This tests the fixture's own arithmetic, on which the other tests rest. Rows are rounded up to
  // 32 bits: 3 pixels of 24 bits are 72 bits, so 3 words or 12 bytes, and 33 pixels of 1 bit need
  // 2 words or 8 bytes.
  for (const Case c : {Case{24, 3, 12}, {24, 4, 12}, {32, 3, 12}, {4, 12, 8}, {1, 16, 4}, {1, 33, 8}, {8, 5, 8}}) {
    BmpFixture bmp;
    bmp.bits = c.bits;
    bmp.width = c.width;
    EXPECT_EQ(bmp.row_bytes(), c.row) << c.bits << " bits, width " << c.width;
  }
}

TEST(BmpReader, SmallHeadersAndShortPalettes) {
  BmpFixture bmp;
  bmp.pixel = index_pattern;
  bmp.width = 9;
  bmp.height = 4;
  for (int bits : {1, 4, 8}) {
    SCOPED_TRACE(bits);
    bmp.bits = bits;
    bmp.header_size = 12;  // 3-byte palette entries
    bmp.palette = test_palette(1 << bits);
    expect_reads_as_fixture(bmp);
    bmp.header_size = 40;
    // The fixture leaves the header's count of colours at 0, so only the pixel offset shows that
    // the palette is short: 5 entries end at 14 + 40 + 20 = 74, where a full 4-bit palette would
    // end at 118. Indices 5 to 15 must then give black and not bytes of the pixel rows.
    bmp.palette = test_palette(bits == 1 ? 1 : 5);  // indices past the palette read black
    expect_reads_as_fixture(bmp);
  }
}

TEST(BmpReader, KeyColourBecomesTransparent) {
  BmpFixture bmp;
  bmp.width = 2;
  // The left pixel is one step of blue away from the key and must stay opaque, so the match has to
  // be exact.
  bmp.pixel = [](int32_t x, int32_t) -> uint32_t { return x ? 0xFF0080 : 0xFF0081; };  // red 255, blue 128
  std::string bytes = bmp.bytes();
  MemoryFile file(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
  RgbaBuffer picture;
  ASSERT_EQ(picture.load_bmp(file.name(), 0x8000FF), 1);
  EXPECT_EQ(std::vector<uint8_t>(picture.bytes, picture.bytes + 8), (std::vector<uint8_t>{255, 0, 129, 255, 0, 0, 0, 0}));
  // The second load goes into the same buffer without a key; byte 7 is the alpha of the right
  // pixel, which must be opaque again.
  ASSERT_EQ(picture.load_bmp(file.name(), kNoKeyColour), 1);
  EXPECT_EQ(picture.bytes[7], 255);
}

// Wherever key pixels stand in a row, at every depth (palette entries too).
TEST(BmpReader, KeyColourAtEveryDepthAndPlace) {
  constexpr uint32_t key = 0x8000FF;  // red 255, blue 128; 0xFF0080 as a fixture colour
  for (int bits : {1, 4, 8, 24, 32}) {
    for (int32_t width : {5, 27}) {
      SCOPED_TRACE(testing::Message() << bits << " bits, width " << width);
      BmpFixture bmp;
      bmp.bits = bits;
      bmp.width = width;
      bmp.height = 3;
      if (bits <= 8) {
        bmp.palette = test_palette(1 << bits);
        // Index 3 occurs in the pattern at x = 0, y = 1; with 1 bit there are just two entries, so
        // the key takes entry 1, which the odd pattern values select.
        bmp.palette[bits == 1 ? 1 : 3] = 0xFF0080;
        bmp.pixel = index_pattern;
      } else {
        // Key pixels stand three apart and shift with each row. In the first row of 27 they fall
        // on x = 0, 3, 6 up to 24, which covers each of the eight places in a group of 8.
        bmp.pixel = [](int32_t x, int32_t y) { return (x + y) % 3 == 0 ? 0xFF0080 : rgb_pattern(x, y); };
      }
      expect_reads_as_fixture(bmp, key);
    }
  }
}

// Writes a bad header field into a valid 8-bit fixture.
std::string patched(int offset, int64_t value, int size) {
  BmpFixture bmp;
  bmp.bits = 8;
  bmp.width = 4;
  bmp.height = 2;
  bmp.palette = test_palette(4);
  bmp.pixel = index_pattern;
  std::string bytes = bmp.bytes();
  // Low byte first, as BMP fields are stored; a value of -1 gives 0xFF in each byte. The offsets
  // used below are 10 for the start of the pixels, 14 for the header size, 18 and 22 for the
  // sides, 28 for the depth and 30 for the compression.
  for (int i = 0; i < size; ++i) bytes[offset + i] = static_cast<char>(value >> (8 * i));
  return bytes;
}

// A file that begins with "BM" and is refused says why in one line; one
// that does not is no BMP and says nothing (the PNG reader has its turn).
TEST(BmpReader, HostileHeadersAnswerZeroAndEmptyTheBuffer) {
  struct Case { const char* what; std::string bytes; const char* reason; };
  // Each case breaks one rule, so its message shows which check refused it. The picture of 4096 x
  // 1025 has both sides in range, but its 4198400 pixels pass the limit. INT32_MIN has no positive
  // counterpart in 32 bits, so the reader must work out the row count in a wider type to report
  // 2147483648.
  const Case cases[] = {
      {"not BM", patched(0, 'X', 1), nullptr},
      {"header 108", patched(14, 108, 4), "a BMP info header of 108 bytes (12 or 40 are read)"},
      {"header 0", patched(14, 0, 4), "a BMP info header of 0 bytes (12 or 40 are read)"},
      {"16 bits", patched(28, 16, 2), "a BMP of 16 bits a pixel (1, 4, 8, 24 or 32 are read)"},
      {"0 bits", patched(28, 0, 2), "a BMP of 0 bits a pixel (1, 4, 8, 24 or 32 are read)"},
      {"RLE8", patched(30, 1, 4), "a compressed BMP (plain rows are read)"},
      {"RLE4", patched(30, 2, 4), "a compressed BMP (plain rows are read)"},
      {"JPEG", patched(30, 4, 4), "a compressed BMP (plain rows are read)"},
      {"width 0", patched(18, 0, 4), "its sides of 0 x 2 pixels (1 to 16384 are read)"},
      {"width -1", patched(18, -1, 4), "its sides of -1 x 2 pixels (1 to 16384 are read)"},
      {"width 16385", patched(18, 16385, 4), "its sides of 16385 x 2 pixels (1 to 16384 are read)"},
      {"height 0", patched(22, 0, 4), "its sides of 4 x 0 pixels (1 to 16384 are read)"},
      {"height 16385", patched(22, 16385, 4), "its sides of 4 x 16385 pixels (1 to 16384 are read)"},
      {"height -16385", patched(22, -16385, 4), "its sides of 4 x 16385 pixels (1 to 16384 are read)"},
      {"height INT32_MIN", patched(22, INT32_MIN, 4), "its sides of 4 x 2147483648 pixels (1 to 16384 are read)"},
      {"more pixels than a picture may have", patched(18, 4096, 4).replace(22, 4, std::string("\x01\x04\0\0", 4)),
       "its 4096 x 1025 pixels pass the limit of 4194304"},
      {"offset inside the header", patched(10, 20, 4), "its pixel rows would begin inside its headers"},
      {"offset past the data", patched(10, 0xFFFFFFF0, 4), "the file ends before its pixel rows do"},
      {"empty", "", nullptr},
      {"cut in the file header", "BM\x10", "the file ends inside its headers"},
      {"cut in the info header", patched(0, 'B', 1).substr(0, 30), "the file ends inside its headers"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> block(c.bytes.size() + 1);  // an empty block still has an address
    std::copy(c.bytes.begin(), c.bytes.end(), block.begin());
    // The size given is that of the case, not of the block, so the extra byte stays outside the
    // file.
    MemoryFile memory(block.data(), static_cast<int32_t>(c.bytes.size()));
    RgbaBuffer picture;
    // Gives the buffer contents beforehand, so that the checks below prove that a refused load
    // empties it.
    ASSERT_TRUE(picture.resize(2, 2));
    testing::internal::CaptureStdout();
    EXPECT_EQ(picture.load_bmp(memory.name(), kNoKeyColour), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              c.reason ? "can't load \"" + std::string(memory.name()) + "\": " + c.reason + "\n" : "");
    EXPECT_EQ(picture.bytes, nullptr);
    EXPECT_EQ(picture.width, 0);
    EXPECT_EQ(picture.capacity, 0);
  }
}

TEST(BmpReader, BigSidesWithinTheLimitLoad) {
  BmpFixture bmp;
  bmp.bits = 1;
  bmp.width = 16384;
  bmp.height = -2;
  bmp.palette = {0x000000, 0xFFFFFF};
  // Only the last pixel of the last stored row is white. It is the lowest bit of its byte (16383 %
  // 8 = 7), so a slip of one bit or one row shows in the two checks below.
  bmp.pixel = [](int32_t x, int32_t y) -> uint32_t { return static_cast<uint32_t>(x == 16383 && y == 1); };
  std::string bytes = bmp.bytes();
  MemoryFile memory(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
  RgbaBuffer picture;
  ASSERT_EQ(picture.load_bmp(memory.name(), kNoKeyColour), 1);
  EXPECT_EQ(picture.pixel(16383, 1)[0], 255);
  EXPECT_EQ(picture.pixel(16382, 1)[0], 0);
}

// Every row must be in the file or block: one cut anywhere in its rows is
// refused, from a file as from a block (which could otherwise claim a large
// picture in a few bytes), and so is a block of headers alone.
TEST(BmpReader, RowsCutShortAreRefusedFromFilesAndBlocksAlike) {
  BmpFixture bmp;
  bmp.width = 2;
  bmp.height = 2;
  bmp.pixel = [](int32_t, int32_t) -> uint32_t { return 0x336699; };
  const std::string whole = bmp.bytes();
  // 2048 x 2048 is exactly the limit of 4194304 pixels, so the size checks let it pass and the
  // missing rows alone must stop it.
  BmpFixture large;
  large.width = 2048;
  large.height = 2048;
  large.pixel = [](int32_t, int32_t) -> uint32_t { return 0; };
  const std::string headers_only = large.bytes().substr(0, 54);
  // The whole file is 54 bytes of headers and two rows of 8, 70 in all. One byte less loses only
  // padding and is still refused; five less lose the last pixel and the padding after it.
  const std::string cuts[] = {whole.substr(0, whole.size() - 1), whole.substr(0, whole.size() - 5),
                              whole.substr(0, 54), headers_only};
  for (const std::string& bytes : cuts) {
    {
      // The temporary stream is closed at the end of this statement, so the bytes are in the file
      // before load_bmp opens it.
      std::ofstream("short.bmp", std::ios::binary) << bytes;
    }
    MemoryFile memory(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
    for (const std::string& name : {std::string("short.bmp"), std::string(memory.name())}) {
      SCOPED_TRACE(name + ", " + std::to_string(bytes.size()) + " bytes");
      RgbaBuffer picture;
      testing::internal::CaptureStdout();
      EXPECT_EQ(picture.load_bmp(name.c_str(), kNoKeyColour), 0);
      EXPECT_EQ(testing::internal::GetCapturedStdout(),
                "can't load \"" + name + "\": the file ends before its pixel rows do\n");
      EXPECT_EQ(picture.bytes, nullptr);
    }
  }
  std::remove("short.bmp");
  RgbaBuffer picture;
  MemoryFile memory(reinterpret_cast<const uint8_t*>(whole.data()), static_cast<int32_t>(whole.size()));
  // The same bytes uncut load, so the refusals above come from the cuts and not from the fixture.
  EXPECT_EQ(picture.load_bmp(memory.name(), kNoKeyColour), 1);
}

TEST(RgbaBuffer, DoubleSizeAndCapacityReuse) {
  RgbaBuffer picture;
  ASSERT_TRUE(picture.resize(2, 1));
  picture.pixel(1, 0)[0] = 9;
  picture.double_size();
  ASSERT_EQ(picture.width, 4);
  ASSERT_EQ(picture.height, 2);
  EXPECT_EQ(picture.capacity, 32);
  // The right pixel becomes the 2 x 2 block at x = 2 and 3. The left one was not written here, so
  // the expected 0 also relies on resize giving cleared bytes.
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(picture.pixel(x, y)[0], x >= 2 ? 9 : 0);
  uint8_t* bytes = picture.bytes;
  // Needs 4 bytes where 32 are held: the block and its capacity stay, so capacity can be more than
  // width * height * 4.
  ASSERT_TRUE(picture.resize(1, 1));
  EXPECT_EQ(picture.bytes, bytes);  // large enough: reused
  EXPECT_EQ(picture.capacity, 32);
  // A side of 0 is refused, and the refusal also gives up the block that was held.
  EXPECT_FALSE(picture.resize(0, 5));
  EXPECT_EQ(picture.bytes, nullptr);
}

}  // namespace
