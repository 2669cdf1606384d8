/*
 * Checks the frame encoding byte for byte, with no socket or session. A frame is seven header
 * bytes (type, then payload length, addressee and sender, each two bytes with the low one first),
 * the payload and a closing NUL that the length does not count. The tests build a message and
 * compare its raw bytes, or read a registration record back from it.
 */
#include "net/net_message.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> frame_bytes(const NetMessage& message) {
  // Copies only the frame itself, so leftover bytes behind it in the fixed buffer cannot affect a
  // comparison.
  return {message.bytes, message.bytes + message.frame_size()};
}

TEST(NetMessage, TextFrameIsHeaderTextAndNul) {
  NetMessage message;
  ASSERT_TRUE(build_message(message, NET_TEXT, 0x0102, 101, "hello", 5));
  EXPECT_EQ(frame_bytes(message),
            (std::vector<uint8_t>{3, 5, 0, 0x02, 0x01, 101, 0, 'h', 'e', 'l', 'l', 'o', 0}));
  EXPECT_EQ(message.frame_size(), 13);
}

TEST(NetMessage, AnswersAndNoticesAreByteExact) {
  NetMessage message;
  build_value_message(message, NET_COUNT_QUERY, 0x1234, NET_ID_HOST, 3);
  EXPECT_EQ(frame_bytes(message), (std::vector<uint8_t>{101, 2, 0, 0x34, 0x12, 0, 0, 3, 0, 0}));

  build_message(message, NET_NAME_QUERY, 102, NET_ID_HOST, "NO_DATA", 7);
  EXPECT_EQ(message.frame_size(), 15);
  EXPECT_STREQ(message.text(), "NO_DATA");

  build_message(message, NET_REMOVE_PLAYER, NET_ID_HOST, 0xFEFF, nullptr, 0);
  // Even an empty payload is followed by the NUL, so the smallest frame is 8 bytes.
  EXPECT_EQ(frame_bytes(message), (std::vector<uint8_t>{4, 0, 0, 0, 0, 0xFF, 0xFE, 0}));
}

TEST(NetMessage, PayloadsOverTheLimitAreRefused) {
  NetMessage message;
  // The pattern shows that a refused build leaves the first byte as it was.
  std::memset(message.bytes, 0xAA, sizeof message.bytes);
  std::vector<char> text(1025, 'x');
  EXPECT_FALSE(build_message(message, NET_TEXT, 1, 2, text.data(), 1025));
  EXPECT_FALSE(build_message(message, NET_TEXT, 1, 2, text.data(), -1));
  EXPECT_EQ(message.bytes[0], 0xAA);
  EXPECT_TRUE(build_message(message, NET_TEXT, 1, 2, text.data(), 1024));
  // The largest frame fills the buffer exactly: 7 + 1024 + 1 bytes.
  EXPECT_EQ(message.frame_size(), NET_MESSAGE_SIZE);
  EXPECT_EQ(message.bytes[NET_MESSAGE_SIZE - 1], 0);
}

TEST(NetMessage, RegistrationIs156BytesWithItsRecord) {
  NetMessage message;
  build_registration(message, -1, NET_ID_QUEUED, 1, 0, "query");
  ASSERT_EQ(message.frame_size(), 156);
  const std::vector<uint8_t> header{1, 148, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 1, 0};
  EXPECT_EQ(std::vector<uint8_t>(message.bytes, message.bytes + header.size()), header);
  EXPECT_STREQ(reinterpret_cast<const char*>(message.bytes + 15), "query");
  // From the end of the name through the rest of the record and the closing NUL.
  for (int i = 15 + 5; i < 156; ++i) EXPECT_EQ(message.bytes[i], 0) << i;

  uint8_t anonymous = 0;
  char name[NET_NAME_SIZE];
  ASSERT_TRUE(read_registration(message, &anonymous, name));
  EXPECT_EQ(anonymous, 1);
  EXPECT_STREQ(name, "query");
}

TEST(NetMessage, NamesAreCutTo127BytesAndTerminated) {
  const std::string long_name(200, 'n');
  NetMessage message;
  build_registration(message, -1, NET_ID_QUEUED, 0, 0, long_name.c_str());
  EXPECT_EQ(message.bytes[15 + 126], 'n');
  EXPECT_EQ(message.bytes[15 + 127], 0);

  // A hostile record: 128 name bytes without a terminator.
  std::memset(message.bytes + 15, 'm', NET_NAME_SIZE);
  // Starts at neither 0 nor 1, so the 0 expected below must have been written by the read.
  uint8_t anonymous = 7;
  char name[NET_NAME_SIZE];
  ASSERT_TRUE(read_registration(message, &anonymous, name));
  EXPECT_EQ(std::string(name), std::string(127, 'm'));
  EXPECT_EQ(anonymous, 0);

  // Too short to hold a record.
  build_message(message, NET_REGISTER, 0, 0, "abc", 3);
  EXPECT_FALSE(read_registration(message, &anonymous, name));
}

}  // namespace
