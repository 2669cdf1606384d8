/*
 * Reads bytes and lines through a FileStream, which is opened either on a disk file or on a memory
 * block by the name its MemoryFile hands out. The two sources differ when a byte read runs short:
 * a block gives what is left and succeeds, a file fails. Line reads must not differ, so
 * expect_lines sends each text through both sources and compares the lines and the final position.
 */
#include "runtime/files/file_stream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "runtime/files/memory_files.h"
#include "temp_folder.h"

namespace {

class FileStreams : public TempFolderTest {};

TEST(MemoryStream, ShortReadsAtTheEndSucceedUntilPastIt) {
  static const uint8_t block[3] = {7, 8, 9};
  MemoryFile memory(block, 3);
  FileStream stream;
  ASSERT_EQ(stream_open(stream, memory.name()), 1);
  // The block has 3 bytes and 4 are asked for, so the 0xAA in the last place must survive the
  // read.
  uint8_t out[4] = {0, 0, 0, 0xAA};
  EXPECT_EQ(stream_read(stream, out, 4), 1);
  EXPECT_EQ(out[0], 7);
  EXPECT_EQ(out[2], 9);
  EXPECT_EQ(out[3], 0xAA);  // kept
  EXPECT_EQ(stream.position, 3);
  // Position 3 equals the size: nothing is left, yet the read succeeds. Only from a position past
  // the size, such as 5, does it fail.
  EXPECT_EQ(stream_read(stream, out, 4), 1);
  EXPECT_EQ(stream_seek(stream, 5), 1);
  EXPECT_EQ(stream_read(stream, out, 1), 0);
  // A refused seek leaves the position where it was.
  EXPECT_EQ(stream_seek(stream, -1), 0);
  EXPECT_EQ(stream.position, 5);
  stream_close(stream);
  EXPECT_EQ(stream.memory, nullptr);
  EXPECT_EQ(stream.size, 0);
  EXPECT_EQ(stream.position, 0);
  EXPECT_EQ(stream_read(stream, out, 1), 0);
}

TEST_F(FileStreams, FileReadsNeedEveryByte) {
  write("data.bin", "abcdef");
  FileStream stream;
  ASSERT_EQ(stream_open(stream, "DATA.BIN"), 1);
  EXPECT_EQ(stream.size, 6);
  char out[8] = {};
  EXPECT_EQ(stream_read(stream, out, 4), 1);
  EXPECT_EQ(std::string(out), "abcd");
  // Two of the six bytes are left, too few for four. The seek that follows shows that the stream
  // still works after a failed read.
  EXPECT_EQ(stream_read(stream, out, 4), 0);
  EXPECT_EQ(stream_seek(stream, 1), 1);
  EXPECT_EQ(stream_read(stream, out, 2), 1);
  EXPECT_EQ(std::string(out, 2), "bc");
  EXPECT_EQ(stream.position, 3);

  // Blocks longer than a value's few bytes need every byte as well.
  write("long.bin", "0123456789ab");
  // The stream is still open on data.bin here, so this open has to replace the earlier file.
  ASSERT_EQ(stream_open(stream, "long.bin"), 1);
  char block[16] = {};
  EXPECT_EQ(stream_read(stream, block, 10), 1);
  EXPECT_EQ(std::string(block), "0123456789");
  EXPECT_EQ(stream_read(stream, block, 10), 0);
}

TEST_F(FileStreams, RefusesWhatIsNotARegularFile) {
  std::filesystem::create_directories("folder");
  FileStream stream;
  testing::internal::CaptureStdout();
  EXPECT_EQ(stream_open(stream, "folder"), 0);
  EXPECT_EQ(stream_open(stream, "missing"), 0);
  // The device exists and could be opened, but it is refused for its kind, as the folder is.
  EXPECT_EQ(stream_open(stream, "/dev/null"), 0);
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "request: \"folder\" is not a regular file\n"
            "request: fopen(\"missing\", \"rb\") failed\n"
            "request: \"/dev/null\" is not a regular file\n");
  EXPECT_FALSE(stream.is_open());
  EXPECT_EQ(stream.size, 0);
}

std::vector<std::string> lines_of(FileStream& stream, int32_t max) {
  std::vector<std::string> lines;
  // The '#' fill means that on the first read a terminator can only come from stream_read_line;
  // without one strnlen returns max and the check fails.
  std::vector<char> buffer(static_cast<size_t>(max) + 8, '#');
  while (stream_read_line(stream, buffer.data(), max) == 1) {
    // Always terminated within the buffer.
    size_t length = strnlen(buffer.data(), static_cast<size_t>(max));
    EXPECT_LT(length, static_cast<size_t>(max));
    lines.emplace_back(buffer.data(), length);
    // Ends the loop if the reader never reports the end; the 101 lines then fail the caller's
    // comparison.
    if (lines.size() > 100) break;
  }
  return lines;
}

// Reads the same bytes from a file and from a memory block: the lines, the
// final position and the block must agree.
void expect_lines(const std::string& bytes, int32_t max, const std::vector<std::string>& expected) {
  TempFolderTest::write("lines.txt", bytes);
  FileStream file;
  ASSERT_EQ(stream_open(file, "lines.txt"), 1);
  EXPECT_EQ(lines_of(file, max), expected);
  std::vector<uint8_t> block(bytes.size() + 1);  // an empty block still has an address
  std::copy(bytes.begin(), bytes.end(), block.begin());
  MemoryFile memory(block.data(), static_cast<int32_t>(bytes.size()));
  FileStream in_memory;
  ASSERT_EQ(stream_open(in_memory, memory.name()), 1);
  EXPECT_EQ(lines_of(in_memory, max), expected);
  EXPECT_EQ(file.position, in_memory.position);
  // Reading must not write into the block, for instance to terminate a line in place. The spare
  // last byte is left out.
  EXPECT_EQ(std::string(block.begin(), block.end() - 1), bytes);
}

TEST_F(FileStreams, LinesAreTheSameFromFileAndMemory) {
  std::string x1023(1023, 'x'), x1024(1024, 'y'), x1025(1025, 'z'), x63(63, 'c'), x64(64, 'd'), x128(128, 'e');
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  // With max 1024 a line holds at most 1023 characters and the rest becomes the next line: 1500
  // give 1023 and 477. A line end right after a full 1023 is consumed with it and adds no empty
  // line. A CR with no LF after it stays in the text.
  const Case cases[] = {
      {"ab\r\nxy\n\nlast", {"ab", "xy", "", "last"}},
      {"", {}},
      {"\n", {""}},
      {"\r\n\r\n", {"", ""}},
      {"cr\r", {"cr\r"}},
      {x63 + "\r\n" + "end", {x63, "end"}},
      {x64, {x64}},
      {x128, {x128}},
      {x1023 + "\n" + "a", {x1023, "a"}},
      {x1023 + "\r\n" + "a\r\n", {x1023, "a"}},
      {x1023, {x1023}},
      {x1024 + "\n", {x1024.substr(0, 1023), "y"}},
      {x1024 + "\r\n", {x1024.substr(0, 1023), "y"}},
      {x1024, {x1024.substr(0, 1023), "y"}},
      {x1025 + "\r\n" + "b", {x1025.substr(0, 1023), "zz", "b"}},
      {std::string(1500, 'w') + "\n", {std::string(1023, 'w'), std::string(477, 'w')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.size());
    expect_lines(c.bytes, 1024, c.lines);
  }
}

TEST_F(FileStreams, LastLinePositionAndSmallBuffers) {
  expect_lines("ab\ncd", 3, {"ab", "cd"});
  expect_lines("abc\r\n", 3, {"ab", "c"});
  expect_lines("abcd", 2, {"a", "b", "c", "d"});
  write("t.txt", "ab\ncd");
  FileStream stream;
  ASSERT_EQ(stream_open(stream, "t.txt"), 1);
  char buffer[16];
  // A buffer of 1 has room for the terminator alone; the call fails and consumes nothing, as both
  // lines are still read afterwards.
  EXPECT_EQ(stream_read_line(stream, buffer, 1), 0);
  EXPECT_EQ(stream_read_line(stream, buffer, 16), 1);
  EXPECT_EQ(stream_read_line(stream, buffer, 16), 1);
  // The text has 5 bytes, but its last line has no line end and still moves the position one
  // further, to 6.
  EXPECT_EQ(stream.position, 6);  // one past the end
  EXPECT_EQ(stream_read_line(stream, buffer, 16), 0);
}

}  // namespace
