#include "runtime/files/packed_codec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytes_of(const char* text) { return Bytes(text, text + std::strlen(text)); }

struct CodecTest : ::testing::Test {
  std::unique_ptr<PackedCodec> codec = std::make_unique<PackedCodec>();  // 256 KB: not on the stack

  Bytes out() const { return Bytes(codec->out, codec->out + codec->out_length); }
  // Exactly sized copies, so a read past the input is caught by the sanitizer.
  int32_t unpack(int32_t mode, const Bytes& in) {
    codec->mode = mode;
    auto copy = std::make_unique<uint8_t[]>(in.size());
    std::copy(in.begin(), in.end(), copy.get());
    return codec->unpack(copy.get(), static_cast<int32_t>(in.size()));
  }
  int32_t pack(int32_t mode, const Bytes& in) {
    codec->mode = mode;
    auto copy = std::make_unique<uint8_t[]>(in.size());
    std::copy(in.begin(), in.end(), copy.get());
    return codec->pack(copy.get(), static_cast<int32_t>(in.size()));
  }
};

TEST_F(CodecTest, LzoMemberFormOfHello) {
  const Bytes packed = {0x05, 0x00, 0x00, 0x00, 0x16, 0x68, 0x65, 0x6C, 0x6C, 0x6F, 0x11, 0x00, 0x00};
  EXPECT_EQ(pack(1, bytes_of("hello")), 13);
  EXPECT_EQ(out(), packed);
  EXPECT_EQ(unpack(1, packed), 5);
  EXPECT_EQ(out(), bytes_of("hello"));
}

TEST_F(CodecTest, LzoRefusesDamagedAndImpossibleInput) {
  const Bytes cases[] = {
      {},
      {0x05, 0x00, 0x00},                                                    // shorter than the size prefix
      {0x05, 0x00, 0x00, 0x00, 0x16, 0x68, 0x65, 0x6C, 0x6C, 0x6F, 0x11},    // end code cut off
      {0x05, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},    // garbage stream
      {0x04, 0x00, 0x00, 0x00, 0x16, 0x68, 0x65, 0x6C, 0x6C, 0x6F, 0x11, 0x00, 0x00},  // output overrun
      {0xFF, 0xFF, 0xFF, 0xFF, 0x16, 0x68, 0x65, 0x6C, 0x6C, 0x6F, 0x11, 0x00, 0x00},  // 4 GB claimed
      {0x00, 0x00, 0x00, 0x01, 0x11, 0x00, 0x00},                            // 16 MB from 3 bytes
  };
  for (const Bytes& in : cases) {
    EXPECT_EQ(unpack(1, in), 0) << in.size();
    EXPECT_EQ(codec->out_length, 0);
  }
}

TEST_F(CodecTest, LzssOverlappingReference) {
  EXPECT_EQ(unpack(0, {0x30, 'a', 'b', 0x01, 0x02, 0x00}), 5);
  EXPECT_EQ(out(), bytes_of("ababa"));
}

TEST_F(CodecTest, LzssPackedForms) {
  struct Case { Bytes in; Bytes packed; };
  const Case cases[] = {
      {bytes_of("abababab"), {0x30, 'a', 'b', 0x04, 0x02, 0x00}},
      // Eight literals fill one group; the end code gets a group of its own.
      {bytes_of("abcdefgh"), {0x00, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 0xFF, 0x00}},
      {bytes_of("ab"), {0x20, 'a', 'b', 0x00}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pack(0, c.in), static_cast<int32_t>(c.packed.size()));
    EXPECT_EQ(out(), c.packed);
    const Bytes packed = out();
    EXPECT_EQ(unpack(0, packed), static_cast<int32_t>(c.in.size()));
    EXPECT_EQ(out(), c.in);
  }
  EXPECT_EQ(pack(0, bytes_of("a")), 0);
}

TEST_F(CodecTest, LzssRefusesDamagedStreams) {
  const Bytes cases[] = {
      {},
      {0x00, 'a', 'b'},                  // no end code
      {0x40, 'a', 0x01},                 // reference cut after b0
      {0x80, 0x01, 0x02, 0x00},          // reference before the first byte
      {0x40, 'a', 0x01, 0x02, 0x00},     // distance 2 with one byte out
      {0x40, 'a', 0x01, 0x00, 0x00},     // distance 0
      {0x40, 'a', 0xF1, 0xFF, 0x00},     // distance 2175
  };
  for (const Bytes& in : cases) {
    EXPECT_EQ(unpack(0, in), 0) << in.size();
    EXPECT_EQ(codec->out_length, 0);
  }
}

// Round trips in both modes: text, random bytes, and a random block repeated
// at distance 2047 (the farthest the history reaches).
TEST_F(CodecTest, RoundTrips) {
  std::mt19937 random(7);
  Bytes block(2047);
  for (auto& b : block) b = static_cast<uint8_t>(random());
  for (const int32_t size : {2, 3, 17, 18, 1024, 2049, 5000, 70000}) {
    Bytes repeated(size), noise(size), text(size);
    for (int32_t i = 0; i < size; ++i) {
      repeated[i] = block[i % 2047];
      noise[i] = static_cast<uint8_t>(random());
      text[i] = static_cast<uint8_t>("the quick brown fox "[i % 20] + (i / 997) % 3);
    }
    for (const Bytes* in : {&repeated, &noise, &text}) {
      for (const int32_t mode : {0, 1}) {
        ASSERT_GT(pack(mode, *in), 0) << size;
        const Bytes packed = out();
        ASSERT_EQ(unpack(mode, packed), size) << size << " mode " << mode;
        EXPECT_EQ(out(), *in);
      }
    }
    if (size == 70000) {
      pack(0, repeated);
      EXPECT_LT(codec->out_length, 2047 + 2047 / 8 + (size - 2047) / 17 * 2 + size / 64 + 64);
    }
  }
}

TEST_F(CodecTest, TakeOutHandsOverTheBuffer) {
  pack(0, bytes_of("abababab"));
  uint8_t* taken = codec->take_out();
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(codec->out, nullptr);
  EXPECT_EQ(codec->out_length, 0);
  std::free(taken);
}

}  // namespace
