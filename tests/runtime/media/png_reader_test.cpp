/*
 * Decodes PNGs with RgbaBuffer::load_png and compares pixels, answer and printed line with values
 * worked out here. A TestPng describes a picture by its samples, its bytes() encodes them, and a
 * MemoryFile gives the result a name to load; some tests go through a file on disk instead. The
 * first tests cover colour types, depths, interlacing and the key colour. The later ones use
 * oversized, cut, altered or extended files and check what is refused and what the buffer then
 * holds.
 */
#include "runtime/media/png_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "png_fixture.h"
#include "runtime/files/memory_files.h"
#include "runtime/media/rgba_buffer.h"

namespace {

// Returns a copy of the pixels, since the picture ends with this function, and passes load_png's
// answer out through the pointer. A buffer without pixels gives an empty vector, so callers check
// the answer as well. The MemoryFile has to live until the load is over.
std::vector<int> load(const std::string& bytes, uint32_t key, int32_t* answer) {
  MemoryFile file(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
  RgbaBuffer picture;
  *answer = picture.load_png(file.name(), key);
  return std::vector<int>(picture.bytes, picture.bytes + picture.width * picture.height * 4);
}

// Expands gray samples the way a reader must show them.
std::vector<int> gray_rgba(const std::vector<int>& samples, int scale, int shift) {
  std::vector<int> out;
  for (int v : samples) {
    // Small depths are multiplied up and 16 bits are shifted down: a 2-bit 2 becomes 2 * 85 = 170,
    // and 0x1234 becomes 0x12.
    int g = (v * scale) >> shift;
    out.insert(out.end(), {g, g, g, 255});
  }
  return out;
}

TEST(PngReader, EveryKindOfPictureReadsAs8BitRgba) {
  struct Case {
    const char* what;
    TestPng png;
    uint32_t key;
    std::vector<int> rgba;
  };
  std::vector<Case> cases;
  // The other pictures start as copies of this one or of each other, so they all keep the default
  // 3 x 2 size.
  TestPng rgb;
  rgb.samples = {255, 0, 128, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 255, 0, 128};
  // The key has red in its low byte, so 0x8000FF is the colour 255, 0, 128 of the first and last
  // pixels. A keyed pixel loses its colour too and becomes four zeros.
  cases.push_back({"RGB with the key", rgb, 0x8000FF,
                   {0, 0, 0, 0, 1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255, 0, 0, 0, 0}});
  TestPng rgba = rgb;
  rgba.colour_type = PNG_COLOR_TYPE_RGB_ALPHA;
  // The first pixel has the key's colour but must keep its alpha of 200, so the samples themselves
  // are the expected result.
  rgba.samples = {255, 0, 128, 200, 1, 2, 3, 0, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
  cases.push_back({"RGBA ignores the key", rgba, 0x8000FF, rgba.samples});
  TestPng palette = rgb;
  palette.colour_type = PNG_COLOR_TYPE_PALETTE;
  palette.palette = {{255, 0, 128}, {10, 20, 30}, {40, 50, 60}};
  palette.samples = {0, 1, 2, 2, 1, 0};
  cases.push_back({"palette without tRNS takes the key", palette, 0x8000FF,
                   {0, 0, 0, 0, 10, 20, 30, 255, 40, 50, 60, 255, 40, 50, 60, 255, 10, 20, 30, 255, 0, 0, 0, 0}});
  TestPng alpha_palette = palette;
  alpha_palette.depth = 4;
  // Two alphas for three entries: entry 2 has none and reads as opaque. Entry 0 has the key's
  // colour, yet it keeps 255, 0, 128 beside its alpha of 0, where a keyed pixel would be all
  // zeros.
  alpha_palette.palette_alpha = {0, 128};
  cases.push_back({"4-bit palette with tRNS keeps its alpha, no key", alpha_palette, 0x8000FF,
                   {255, 0, 128, 0, 10, 20, 30, 128, 40, 50, 60, 255, 40, 50, 60, 255, 10, 20, 30, 128, 255, 0, 128, 0}});
  TestPng gray = rgb;
  gray.colour_type = PNG_COLOR_TYPE_GRAY;
  struct GrayDepth { int depth; std::vector<int> samples; int scale; int shift; };
  // The scale is 255 divided by the largest sample: 255 / 3 = 85 and 255 / 15 = 17. The 16-bit
  // 0x00FF must give 0, which tells dropping the low byte from rounding to the nearest.
  for (const GrayDepth& g : {GrayDepth{1, {0, 1, 1, 0, 1, 0}, 255, 0}, {2, {0, 1, 2, 3, 0, 3}, 85, 0},
                             {4, {0, 15, 7, 8, 1, 2}, 17, 0}, {8, {0, 255, 7, 128, 1, 2}, 1, 0},
                             {16, {0x1234, 0xFF00, 0x00FF, 0x8080, 0xFFFF, 0x0100}, 1, 8}}) {
    gray.depth = g.depth;
    gray.samples = g.samples;
    // The key 0 is black and every set has a sample that decodes to black, yet all are expected
    // opaque: the key does not touch gray pictures.
    cases.push_back({"gray", gray, 0, gray_rgba(g.samples, g.scale, g.shift)});
  }
  TestPng deep = rgb;
  deep.depth = 16;
  deep.samples = {0xFF00, 0x0001, 0x80FF, 0x0102, 0x0304, 0x0506, 0x0708, 0x090A, 0x0B0C,
                  0x0D0E, 0x0F10, 0x1112, 0x1314, 0x1516, 0x1718, 0x191A, 0x1B1C, 0x1D1E};
  std::vector<int> deep_rgba;
  for (size_t i = 0; i < deep.samples.size(); i += 3)
    deep_rgba.insert(deep_rgba.end(), {deep.samples[i] >> 8, deep.samples[i + 1] >> 8, deep.samples[i + 2] >> 8, 255});
  cases.push_back({"16-bit RGB strips to 8", deep, kNoKeyColour, deep_rgba});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t answer;
    EXPECT_EQ(load(c.png.bytes(), c.key, &answer), c.rgba);
    EXPECT_EQ(answer, 1);
  }
}

// Rows wider than a few pixels, of an odd width, land whole and in place for
// every kind the rows are converted from, against a pixel-by-pixel expansion.
TEST(PngReader, WideRowsConvertPixelForPixel) {
  struct Kind {
    const char* what;
    int colour_type, depth;
    uint32_t key;
  };
  // The RGBA kind has a key that must have no effect. So has the gray one, whose sample 91 is (91
  // * 59 + 7) % 256 = 0, black like its key, and must stay opaque.
  const Kind kinds[] = {{"RGBA", PNG_COLOR_TYPE_RGB_ALPHA, 8, 0x8000FF},
                        {"RGB keyed", PNG_COLOR_TYPE_RGB, 8, 0x030201},
                        {"RGB", PNG_COLOR_TYPE_RGB, 8, kNoKeyColour},
                        {"16-bit RGBA", PNG_COLOR_TYPE_RGB_ALPHA, 16, kNoKeyColour},
                        {"gray", PNG_COLOR_TYPE_GRAY, 8, 0}};
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.what);
    TestPng png;
    png.width = 37;
    png.height = 5;
    png.colour_type = kind.colour_type;
    png.depth = kind.depth;
    for (int i = 0; i < png.width * png.height * png.channels(); ++i) {
      // Every fifth pixel of the RGB picture is its key colour.
      const int pixel = i / png.channels(), channel = i % png.channels();
      // Channels 1, 2, 3 make up the key 0x030201. As 37 is no multiple of 5, the keyed columns
      // move from row to row: column 0 comes first in row 0, column 3 in row 1.
      const int v = kind.key == 0x030201 && pixel % 5 == 0 ? channel + 1 : (i * 59 + 7) % 256;
      // The low byte of a 16-bit sample is filler that the reader has to drop: sample 1 is 66 << 8
      // | 1 and must come back as 66.
      png.samples.push_back(kind.depth == 16 ? v << 8 | (i & 255) : v);
    }
    std::vector<int> expected;
    for (int pixel = 0; pixel < png.width * png.height; ++pixel) {
      std::vector<int> rgba;
      for (int c = 0; c < png.channels(); ++c) rgba.push_back(png.samples[pixel * png.channels() + c] >> (kind.depth - 8));
      // Gray has to spread to three values first, so that the next line then gives it its opaque
      // alpha.
      if (rgba.size() == 1) rgba = {rgba[0], rgba[0], rgba[0]};
      if (rgba.size() == 3) rgba.push_back(255);
      // Asks the picture for its channel count, because rgba has four values for every kind by
      // now.
      if (png.channels() == 3 && static_cast<uint32_t>(rgba[0] | rgba[1] << 8 | rgba[2] << 16) == kind.key)
        rgba = {0, 0, 0, 0};
      expected.insert(expected.end(), rgba.begin(), rgba.end());
    }
    int32_t answer;
    EXPECT_EQ(load(png.bytes(), kind.key, &answer), expected);
    EXPECT_EQ(answer, 1);
  }
}

TEST(PngReader, InterlacedReadsLikePlain) {
  TestPng png;
  png.width = 11;
  png.height = 9;
  for (int i = 0; i < png.width * png.height * 3; ++i) png.samples.push_back(i * 37 % 256);
  int32_t answer;
  std::vector<int> plain = load(png.bytes(), kNoKeyColour, &answer);
  // Without this check, two failed loads could compare equal as empty vectors.
  ASSERT_EQ(answer, 1);
  // Adam7 stores the same samples in seven passes; only their order in the file changes, so the
  // plain result is the reference.
  png.interlace = PNG_INTERLACE_ADAM7;
  EXPECT_EQ(load(png.bytes(), kNoKeyColour, &answer), plain);
  EXPECT_EQ(answer, 1);
}

// Every kind of picture the format allows (each colour type at each depth,
// with and without a tRNS chunk, plain and interlaced) decodes into 8-bit
// RGBA, against a pixel-by-pixel expansion of its samples.
TEST(PngReader, EveryKindTheFormatAllowsDecodes) {
  struct Kind {
    int colour_type;
    std::vector<int> depths;
    bool may_have_trns;
  };
  // The format forbids a tRNS chunk for the two types that carry an alpha channel.
  const Kind kinds[] = {{PNG_COLOR_TYPE_GRAY, {1, 2, 4, 8, 16}, true},
                        {PNG_COLOR_TYPE_RGB, {8, 16}, true},
                        {PNG_COLOR_TYPE_PALETTE, {1, 2, 4, 8}, true},
                        {PNG_COLOR_TYPE_GRAY_ALPHA, {8, 16}, false},
                        {PNG_COLOR_TYPE_RGB_ALPHA, {8, 16}, false}};
  const uint32_t key = 0x000000;  // black, which every kind below holds
  for (const Kind& kind : kinds) {
    for (const int depth : kind.depths) {
      for (const bool trns : {false, true}) {
        if (trns && !kind.may_have_trns) continue;
        for (const int interlace : {PNG_INTERLACE_NONE, PNG_INTERLACE_ADAM7}) {
          TestPng png;
          png.width = 9;
          png.height = 7;
          png.colour_type = kind.colour_type;
          png.depth = depth;
          png.interlace = interlace;
          // The largest sample of the depth, 15 for 4 bits, and also the last palette index.
          const int top = (1 << depth) - 1;
          if (kind.colour_type == PNG_COLOR_TYPE_PALETTE) {
            for (int i = 0; i <= top; ++i) png.palette.push_back({png_byte(i * 37), png_byte(i * 91), png_byte(255 - i)});
            // The formula gives entry 0 a blue of 255; black makes it match the key.
            png.palette[0] = {0, 0, 0};
            // Entry 0 is transparent and entry 1 has alpha 100; entries past these two are opaque.
            // At 1 bit the palette has just these two.
            if (trns) png.palette_alpha = {0, 100};
          } else if (trns) {
            png.trns_value = 0;
          }
          const int channels = png.channels();
          std::vector<int> expected;
          for (int p = 0; p < png.width * png.height; ++p) {
            std::vector<int> sample;
            // Every third pixel is zero in all channels, alpha included, so each kind has pixels
            // for the key or the tRNS value to match. The others wrap within the depth: at 4 bits,
            // pixel 4 starts with 28 % 16 = 12.
            for (int c = 0; c < channels; ++c) sample.push_back(p % 3 == 0 ? 0 : (p * 7 + c * 5) % (top + 1));
            png.samples.insert(png.samples.end(), sample.begin(), sample.end());
            std::vector<int> rgba;
            if (kind.colour_type == PNG_COLOR_TYPE_PALETTE) {
              const png_color& entry = png.palette[static_cast<size_t>(sample[0])];
              const size_t index = static_cast<size_t>(sample[0]);
              rgba = {entry.red, entry.green, entry.blue, index < png.palette_alpha.size() ? png.palette_alpha[index] : 255};
            } else {
              // To 8 bits: small depths scale up, 16 bits keep the high byte.
              auto eight = [&](int v) { return depth == 16 ? v >> 8 : depth < 8 ? v * 255 / top : v; };
              const bool colour = (kind.colour_type & PNG_COLOR_MASK_COLOR) != 0;
              const int r = eight(sample[0]), g = eight(colour ? sample[1] : sample[0]),
                        b = eight(colour ? sample[2] : sample[0]);
              int a = 255;
              if (kind.colour_type & PNG_COLOR_MASK_ALPHA) a = eight(sample.back());
              // tRNS is matched against the samples at full depth, before they are cut to 8 bits.
              // In 16-bit RGB, pixel 1 is 7, 12, 17: it decodes to black but stays opaque, as its
              // samples are not 0.
              bool transparent = trns;
              for (int c = 0; c < channels; ++c) transparent = transparent && sample[static_cast<size_t>(c)] == 0;
              rgba = {r, g, b, transparent ? 0 : a};
            }
            // The key applies to pictures of three channels: RGB, or a palette without tRNS.
            const bool three_channels = (kind.colour_type == PNG_COLOR_TYPE_RGB && !trns) ||
                                        (kind.colour_type == PNG_COLOR_TYPE_PALETTE && !trns);
            // The key, unlike tRNS, is compared after the reduction to 8 bits, so that same 16-bit
            // pixel 7, 12, 17 does become four zeros when there is no tRNS chunk.
            if (three_channels && (rgba[0] | rgba[1] << 8 | rgba[2] << 16) == static_cast<int>(key)) rgba = {0, 0, 0, 0};
            expected.insert(expected.end(), rgba.begin(), rgba.end());
          }
          SCOPED_TRACE(testing::Message() << "colour type " << kind.colour_type << ", " << depth << " bits"
                                          << (trns ? ", tRNS" : "") << (interlace ? ", interlaced" : ""));
          testing::internal::CaptureStdout();
          int32_t answer;
          EXPECT_EQ(load(png.bytes(), key, &answer), expected);
          EXPECT_EQ(answer, 1);
          // A picture the format allows must load without printing a line.
          EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        }
      }
    }
  }
}

// A side beyond the reader's limit is libpng's complaint, and more pixels
// than a picture may have the reader's; each is one line naming the file.
TEST(PngReader, PicturesTooLargeAreRefusedWithTheirLine) {
  // Only the side can be at fault here: 16385 pixels are far below the limit on the count.
  TestPng wide;
  wide.width = 16385;
  wide.height = 1;
  wide.samples = std::vector<int>(16385 * 3, 1);
  // 4096 x 1025 is 4,198,400 pixels, one row more than the limit of 4,194,304, while both sides
  // are shorter than the refused one above.
  TestPng large;
  large.colour_type = PNG_COLOR_TYPE_GRAY;
  large.width = 4096;
  large.height = 1025;
  large.samples = std::vector<int>(4096 * 1025, 0);
  for (const auto& [png, line] :
       {std::pair{&wide, ": Invalid IHDR data\n"}, {&large, ": its 4096 x 1025 pixels pass the limit of 4194304\n"}}) {
    std::string bytes = png->bytes();
    MemoryFile file(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
    RgbaBuffer picture;
    // A picture of known size, so that the width of 1 at the end shows the refused load left it
    // alone.
    ASSERT_TRUE(picture.resize(1, 1));
    testing::internal::CaptureStdout();
    EXPECT_EQ(picture.load_png(file.name(), kNoKeyColour), 0);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "can't load \"" + std::string(file.name()) + "\"" + line);
    EXPECT_EQ(picture.width, 1);  // left as it was
  }
}

// A refused header leaves the buffer as it was (above); rows that
// fail to read leave it empty, whatever the kind of picture.
TEST(PngReader, RowsThatFailLeaveNoPictureBehind) {
  for (const int colour_type : {PNG_COLOR_TYPE_RGB_ALPHA, PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_GRAY}) {
    TestPng png;
    png.colour_type = colour_type;
    png.width = 64;
    png.height = 64;
    for (int i = 0; i < 64 * 64 * png.channels(); ++i) png.samples.push_back(i * 7919 % 251);
    const std::string good = png.bytes();
    // The closing chunk takes 12 of the 40 bytes and the CRC before it 4, so the compressed rows
    // lose their end while the header stays whole.
    const std::string cut = good.substr(0, good.size() - 40);  // inside the picture's data
    MemoryFile file(reinterpret_cast<const uint8_t*>(cut.data()), static_cast<int32_t>(cut.size()));
    RgbaBuffer picture;
    // Starts with a picture in place, so that an emptied buffer can be told from an untouched one.
    ASSERT_TRUE(picture.resize(2, 2));
    testing::internal::CaptureStdout();
    EXPECT_EQ(picture.load_png(file.name(), kNoKeyColour), 0) << colour_type;
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::tuple(picture.width, picture.height, picture.bytes), std::tuple(0, 0, nullptr)) << colour_type;
  }
}

TEST(PngReader, DamagedFilesAnswerZero) {
  TestPng png;
  png.width = 7;
  png.height = 5;
  for (int i = 0; i < 7 * 5 * 3; ++i) png.samples.push_back(i);
  const std::string good = png.bytes();
  testing::internal::CaptureStdout();  // each refusal's line
  // Every cut of the file before its closing IEND chunk (12 bytes; without it
  // the picture is whole), read from memory and, for a few, from disk.
  for (size_t length = 0; length < good.size() - 12; ++length) {
    int32_t answer;
    load(good.substr(0, length), kNoKeyColour, &answer);
    EXPECT_EQ(answer, 0) << "cut at " << length;
  }
  // The signature alone, the signature with the header chunk, and everything up to the last CRC
  // byte of the picture's data.
  for (size_t length : {size_t{8}, size_t{33}, good.size() - 13}) {
    { std::ofstream("cut.png", std::ios::binary) << good.substr(0, length); }
    RgbaBuffer picture;
    EXPECT_EQ(picture.load_png("cut.png", kNoKeyColour), 0) << "file cut at " << length;
  }
  std::remove("cut.png");
  // A flipped byte in every position: the answer is whatever the CRCs allow,
  // but never a crash or a leak.
  for (size_t i = 8; i < good.size(); ++i) {
    std::string bad = good;
    bad[i] = static_cast<char>(bad[i] ^ 0x41);
    int32_t answer;
    load(bad, kNoKeyColour, &answer);
  }
  testing::internal::GetCapturedStdout();
  int32_t answer;
  // A whole picture must still load after all the refusals. The comma runs the load first and then
  // yields its answer.
  EXPECT_EQ((load(good, kNoKeyColour, &answer), answer), 1);
}

// The bytes with a chunk of the given type and data put in after the header
// chunk (the signature and IHDR take 33 bytes), with its CRC.
std::string with_chunk(const std::string& png, const std::string& type, const std::string& data) {
  std::string chunk = type + data;
  uint32_t crc = 0xFFFFFFFFu;
  // Taken as unsigned, so that a byte such as 0xFF is not sign-extended into the upper bits of the
  // CRC.
  for (unsigned char c : chunk) {
    crc ^= c;
    // One bit of the reflected CRC-32 that PNG uses: 0u - (crc & 1) is all ones when the low bit
    // is set and 0 otherwise, so the polynomial is applied only for a set bit.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  crc ^= 0xFFFFFFFFu;
  auto be32 = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
  // The length counts the data alone, while the CRC covers type and data.
  return png.substr(0, 33) + be32(static_cast<uint32_t>(data.size())) + chunk + be32(crc) + png.substr(33);
}

// Chunks beside the picture's own (palette, transparency, data) are passed
// over unread: broken ones cost nothing and change nothing.
TEST(PngReader, OtherChunksArePassedOver) {
  TestPng png;
  png.samples = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
  int32_t answer;
  const std::vector<int> plain = load(png.bytes(), kNoKeyColour, &answer);
  ASSERT_EQ(answer, 1);
  struct Case { const char* type; std::string data; };
  // Strings with zero bytes inside are given their length, or they would end at the first zero.
  // with_chunk adds a correct CRC, so it is only the contents that are broken.
  const Case cases[] = {{"gAMA", std::string("\0\0\0\0", 4)},  // a gamma of 0
                        {"sPLT", "no terminator, no entries"},
                        {"zTXt", std::string("key\0\0not deflate", 16)},
                        {"iCCP", std::string("p\0\0\x78\x9c\xff\xff", 7)},
                        {"tEXt", std::string(70000, 'x')},
                        {"prVt", "private"}};
  for (const Case& c : cases) {
    // libpng prints its warnings to stderr by default, so an empty capture shows that no chunk
    // drew one.
    testing::internal::CaptureStderr();
    EXPECT_EQ(load(with_chunk(png.bytes(), c.type, c.data), kNoKeyColour, &answer), plain) << c.type;
    EXPECT_EQ(answer, 1) << c.type;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.type;
  }
}

// A damaged picture is refused with one line that names it; a chunk that
// claims 1.6 GB (the file holds 5 bytes of it) is refused before anything of
// that size is asked for.
TEST(PngReader, DamagedPicturesAreNamedInTheLine) {
  // 33 bytes of signature and header, 8 of length and type, and the 5 bytes present make 46; the
  // count is passed because the text contains zeros.
  const std::string huge_chunk(
      "\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x03\0\0\0\x02\x08\x03\0\0\0\xaa\xaa\x96\x28"
      "\x65\0\0\0sPLTE\xff\0\x98\x44",
      46);
  ASSERT_EQ(huge_chunk.size(), 46u);
  struct Case { const char* what; std::string bytes; const char* reason; };
  const Case cases[] = {{"not a PNG", "BM not a picture at all", "Not a PNG file"},
                        {"cut after the header", huge_chunk.substr(0, 33), "Read Error"},
                        {"a chunk of 1.6 GB", huge_chunk, "Read Error"}};
  for (const Case& c : cases) {
    for (bool on_disk : {false, true}) {
      // Declared outside the choice between memory and disk, so that its name stays valid through
      // the load.
      MemoryFile memory(reinterpret_cast<const uint8_t*>(c.bytes.data()), static_cast<int32_t>(c.bytes.size()));
      // The temporary stream closes at the end of this statement, so the file is complete before
      // it is loaded.
      if (on_disk) std::ofstream("damaged.png", std::ios::binary) << c.bytes;
      const std::string name = on_disk ? "damaged.png" : memory.name();
      RgbaBuffer picture;
      testing::internal::CaptureStdout();
      EXPECT_EQ(picture.load_png(name.c_str(), kNoKeyColour), 0) << c.what;
      std::fflush(stdout);
      EXPECT_EQ(testing::internal::GetCapturedStdout(), "can't load \"" + name + "\": " + c.reason + "\n") << c.what;
    }
  }
  std::remove("damaged.png");
}

TEST(PngReader, LoadsFromAFileAndNotFromUnknownNames) {
  TestPng png;
  png.samples = std::vector<int>(18, 77);
  { std::ofstream("Picture.PNG", std::ios::binary) << png.bytes(); }
  RgbaBuffer picture;
  // The file was written as Picture.PNG, so this load succeeds only if names are matched
  // regardless of case.
  EXPECT_EQ(picture.load_png("picture.png", kNoKeyColour), 1);
  EXPECT_EQ(picture.bytes[0], 77);
  std::remove("Picture.PNG");
  testing::internal::CaptureStdout();
  EXPECT_EQ(picture.load_png("picture.png", kNoKeyColour), 0);
  // It has the form of a memory name, but no MemoryFile in this test stands behind it.
  EXPECT_EQ(picture.load_png("mem://      10.1234", kNoKeyColour), 0);
  testing::internal::GetCapturedStdout();
}

}  // namespace
