/*
 * Checks the names that let a block of memory be opened like a file. A MemoryFile registers its
 * block while it lives, and stream_open or find_memory_block accepts a name only if its text is
 * well formed and both address and size match a live block.
 */
#include "runtime/files/memory_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/files/file_stream.h"

namespace {

TEST(MemoryFiles, NameHoldsSizeAndFullAddress) {
  static const uint8_t block[16] = {1, 2, 3};
  MemoryFile memory(block, 16);
  const char* name = memory.name();
  // The size is hexadecimal, right-aligned in 8 places: 16 gives "10" after six blanks. Prefix,
  // size and dot take 15 characters, and the address follows.
  EXPECT_EQ(std::string(name, 15), "mem://      10.");
  char address[32];
  std::snprintf(address, sizeof address, "%8llx",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(block)));
  EXPECT_STREQ(name + 15, address);

  FileStream stream;
  ASSERT_EQ(stream_open(stream, name), 1);
  EXPECT_EQ(stream.memory, block);
  EXPECT_EQ(stream.size, 16);
  EXPECT_EQ(stream.position, 0);
}

TEST(MemoryFiles, OnlyLiveRegisteredBlocksOpen) {
  static const uint8_t block[8] = {};
  char name[kMemoryNameSize];
  // Formatting a name registers nothing, so the first open must fail.
  format_memory_name(name, block, 8);
  FileStream stream;
  testing::internal::CaptureStdout();
  EXPECT_EQ(stream_open(stream, name), 0);  // never handed out
  {
    MemoryFile live(block, 8);
    EXPECT_EQ(stream_open(stream, name), 1);
    stream_close(stream);
    char other_size[kMemoryNameSize];
    format_memory_name(other_size, block, 9);
    EXPECT_EQ(stream_open(stream, other_size), 0);  // not the size handed out
  }
  // The MemoryFile ended with its scope, so the same name no longer opens.
  EXPECT_EQ(stream_open(stream, name), 0);  // released
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(stream.is_open());
}

TEST(MemoryFiles, MalformedNamesAreUnknownFiles) {
  static const uint8_t block[4] = {};
  MemoryFile live(block, 4);
  std::string good = live.name();
  const uint8_t* found;
  int32_t size;
  // The undamaged name is found first, so each refusal below is due to the damage alone.
  ASSERT_TRUE(find_memory_block(good.c_str(), &found, &size));
  for (const std::string& bad : {std::string("mem://"), std::string("mem://       4"), std::string("mem://       4."),
                                 good.substr(0, 14), good.substr(0, 15), good + "0", good + " ",
                                 "mem://      4." + good.substr(15), "mem://     x4." + good.substr(15),
                                 "mem://123456789" + good.substr(14)}) {
    // The name is copied into a block of its exact length, so a read past its
    // terminator would show under the address sanitizer.
    std::unique_ptr<char[]> exact(new char[bad.size() + 1]);
    std::memcpy(exact.get(), bad.c_str(), bad.size() + 1);
    EXPECT_FALSE(find_memory_block(exact.get(), &found, &size)) << bad;
  }
  // Only the prefix is looked at here, so a name that could never open still counts.
  EXPECT_TRUE(is_memory_name("mem://x"));
  EXPECT_FALSE(is_memory_name("mem:/x"));
  EXPECT_FALSE(is_memory_name(nullptr));
}

}  // namespace
