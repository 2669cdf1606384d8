#include "runtime/files/file_channels.h"

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/resource.h>

#include "resolver_fixture.h"
#include "runtime/core/end_program.h"
#include "runtime/core/load_rules.h"
#include "runtime/files/memory_files.h"
#include "save_failures.h"
#include "tests/runtime/core/fatal_error_expect.h"

namespace {

class Channels : public ResolverFolderTest {
 protected:
  void TearDown() override {
    file_close_all();
    ResolverFolderTest::TearDown();
  }
  // Writes through channel 3 into out.bin and answers the file's bytes.
  static std::string written(const std::function<void()>& writes) {
    EXPECT_EQ(file_open(3, String("out.bin"), 0), 1);
    writes();
    file_close(3);
    return read("out.bin");
  }
};

TEST_F(Channels, ByteExactWrites) {
  struct Case { std::function<void()> write; std::string bytes; };
  const Case cases[] = {
      {[] { file_write_byte(3, 300); }, "\x2C"},
      {[] { file_write_word(3, -2); }, "\xFE\xFF"},
      {[] { file_write_word(3, 65537); }, std::string("\x01\x00", 2)},
      {[] { file_write_long(3, -2); }, "\xFE\xFF\xFF\xFF"},
      {[] { file_write_long(3, 1.0f); }, std::string("\x00\x00\x80\x3F", 4)},
      {[] { file_write_double(3, 1.5f); }, std::string("\x00\x00\x00\x00\x00\x00\xF8\x3F", 8)},
      {[] { file_write_bytes(3, String("ab")); }, "ab"},
      {[] { file_write_bytes(3, String("")); }, ""},
      {[] { file_write_line(3, String("xyz")); }, "xyz\r\n"},
      {[] { file_write_line(3, String("")); }, "\r\n"},
      {[] { file_write_int_line(3, 42); }, "42\r\n"},
      {[] { file_write_float_line(3, 0.5f); }, ".5\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(written(c.write), c.bytes);
}

// The same values read back from a disk file and from a memory block.
TEST_F(Channels, ValuesReadBackFromFileAndMemory) {
  const std::string bytes = written([] {
    file_write_word(3, -2);
    file_write_word(3, -2);
    file_write_long(3, -2);
    file_write_long(3, 2.25f);
    file_write_double(3, 1.5f);
    file_write_byte(3, 255);
    file_write_line(3, String("xyz"));
    file_write_int_line(3, 42);
    file_write_float_line(3, -1.25f);
  });
  MemoryFile block(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
  for (const char* name : {"out.bin", block.name()}) {
    ASSERT_EQ(file_open(5, String(name), 1), 1) << name;
    int32_t i = 0;
    float f = 0;
    String line;
    file_read_word(5, i);
    EXPECT_EQ(i, 65534);
    file_read_short(5, i);
    EXPECT_EQ(i, -2);
    file_read_long(5, i);
    EXPECT_EQ(i, -2);
    file_read_float(5, f);
    EXPECT_EQ(f, 2.25f);
    file_read_double(5, f);
    EXPECT_EQ(f, 1.5f);
    file_read_byte(5, i);
    EXPECT_EQ(i, 255);
    file_read_line(5, line);
    EXPECT_STREQ(line.data, "xyz");
    EXPECT_EQ(line.length, 3u);
    file_read_line_int(5, i);
    EXPECT_EQ(i, 42);
    EXPECT_EQ(file_is_at_end(5), 0);
    file_read_line_float(5, f);
    EXPECT_EQ(f, -1.25f);
    EXPECT_EQ(file_is_at_end(5), 1);
    EXPECT_EQ(file_get_position(5), static_cast<int32_t>(bytes.size()));
    file_close(5);
  }
}

TEST_F(Channels, MemoryBlockEndsGentlyDiskFileDoesNot) {
  static const uint8_t three[3] = {1, 2, 3};
  MemoryFile block(three, 3);
  ASSERT_EQ(file_open(0, String(block.name()), 1), 1);
  int32_t value = -1;
  file_read_long(0, value);
  EXPECT_EQ(value, 0x030201);
  EXPECT_EQ(file_get_position(0), 3);
  EXPECT_EQ(file_is_at_end(0), 1);
  file_read_long(0, value);
  EXPECT_EQ(value, 0);

  write("three.bin", "\x01\x02\x03");
  EXPECT_FATAL_ERROR(
      {
        file_open(0, String("three.bin"), 1);
        file_read_long(0, value);
      },
      3);
}

// A disk file's bytes one at a time, read unsigned, between a word, seeks
// and the end: each byte comes from where the position stands, and one past
// the last is error 3.
TEST_F(Channels, DiskFileBytesOneAtATime) {
  write("bytes.bin", "\x01\xff\x03\x04\x05");
  ASSERT_EQ(file_open(2, String("bytes.bin"), 1), 1);
  int32_t value = -1;
  file_read_byte(2, value);
  EXPECT_EQ(value, 1);
  file_read_byte(2, value);
  EXPECT_EQ(value, 255);
  EXPECT_EQ(file_get_position(2), 2);
  file_read_word(2, value);
  EXPECT_EQ(value, 0x0403);
  file_seek(2, 1, 0);
  file_read_byte(2, value);
  EXPECT_EQ(value, 255);
  file_seek(2, 4, 0);
  file_read_byte(2, value);
  EXPECT_EQ(value, 5);
  EXPECT_EQ(file_is_at_end(2), 1);
  EXPECT_FATAL_ERROR(file_read_byte(2, value), 3);
  file_close(2);
}

TEST_F(Channels, BadChannelsAreErrorSeven) {
  int32_t value;
  EXPECT_FATAL_ERROR(file_open(8, String("x"), 1), 7);
  EXPECT_FATAL_ERROR(file_close(-1), 7);
  EXPECT_FATAL_ERROR(file_is_at_end(8), 7);
  EXPECT_FATAL_ERROR(file_write_byte(-1, 0), 7);
  EXPECT_FATAL_ERROR(file_read_byte(8, value), 7);
  EXPECT_FATAL_ERROR(file_seek(INT_MIN, 0, 0), 7);
}

TEST_F(Channels, FailedReadsAndWritesAreErrorThree) {
  static const uint8_t block[2] = {0, 0};
  MemoryFile memory(block, 2);
  String text;
  int32_t value;
  write("in.txt", "line");
  EXPECT_EQ(file_open(3, String(memory.name()), 0), 0);  // writers refuse memory names
  EXPECT_EQ(file_open(3, String(memory.name()), -1), 0);
  EXPECT_FATAL_ERROR(file_write_byte(3, 1), 3);           // closed
  EXPECT_FATAL_ERROR(file_read_byte(3, value), 3);
  EXPECT_FATAL_ERROR(file_read_line(3, text), 3);
  EXPECT_FATAL_ERROR({ file_open(3, String(memory.name()), 1); file_write_byte(3, 1); }, 3);
  EXPECT_FATAL_ERROR({ file_open(3, String("in.txt"), 1); file_write_byte(3, 1); }, 3);
  EXPECT_FATAL_ERROR({ file_open(3, String("in.txt"), 1); file_read_line(3, text); file_read_line(3, text); }, 3);
  EXPECT_FATAL_ERROR({ file_open(3, String("in.txt"), 0); file_read_byte(3, value); }, 3);
  // A count beyond the data fails before anything is allocated for it.
  EXPECT_FATAL_ERROR({ file_open(3, String("in.txt"), 1); file_read_string(3, text, INT_MAX); }, 3);
  EXPECT_FATAL_ERROR({ file_open(3, String(memory.name()), 1); file_seek(3, 5, 0); file_read_byte(3, value); }, 3);
}

// Value reads and line reads of a disk file both take what the file holds
// when they read, bytes appended since the open included.
TEST_F(Channels, ReadsTakeBytesAppendedSinceTheOpen) {
  // An error here would end the whole program with status 0: fail it instead.
  shutdown_handler = [] { std::_Exit(1); };
  write("grow.bin", "ab\n");
  ASSERT_EQ(file_open(1, String("grow.bin"), 1), 1);
  String text;
  file_read_line(1, text);
  EXPECT_STREQ(text.data, "ab");
  ASSERT_EQ(file_open(2, String("grow.bin"), -1), 1);
  file_write_line(2, String("cd"));
  file_write_word(2, 0x0201);
  file_write_bytes(2, String("xyz"));
  file_close(2);
  int32_t value;
  file_read_word(1, value);  // "cd": the first value past the size at the open
  EXPECT_EQ(value, 0x6463);
  file_read_line(1, text);
  EXPECT_STREQ(text.data, "");
  file_read_word(1, value);
  EXPECT_EQ(value, 0x0201);
  file_read_string(1, text, 3);
  EXPECT_STREQ(text.data, "xyz");
  shutdown_handler = nullptr;
  EXPECT_FATAL_ERROR(file_read_byte(1, value), 3);  // nothing more in the file
}

TEST_F(Channels, ReadStringStopsAtNulAndAtTheBlockEnd) {
  String text("old");
  file_read_string(99, text, 0);  // no channel is examined for nothing
  EXPECT_STREQ(text.data, "");
  static const uint8_t bytes[6] = {'a', 'b', 0, 'c', 'd', 'e'};
  MemoryFile block(bytes, 6);
  ASSERT_EQ(file_open(1, String(block.name()), 1), 1);
  file_read_string(1, text, 4);
  EXPECT_STREQ(text.data, "ab");
  EXPECT_EQ(text.length, 2u);
  file_read_string(1, text, 100);
  EXPECT_STREQ(text.data, "de");
  EXPECT_EQ(file_get_position(1), 6);
}

TEST_F(Channels, LongLinesComeBackInPieces) {
  const std::string long_line(1024, 'x');
  write("lines.txt", long_line + "\r\n" + std::string(1500, 'y') + "\nlast");
  ASSERT_EQ(file_open(2, String("lines.txt"), 1), 1);
  String line;
  file_read_line(2, line);
  EXPECT_EQ(line.length, 1024u);
  file_read_line(2, line);
  EXPECT_EQ(line.length, 1024u);
  EXPECT_EQ(line.data[0], 'y');
  file_read_line(2, line);
  EXPECT_EQ(line.length, 476u);
  file_read_line(2, line);
  EXPECT_STREQ(line.data, "last");
}

TEST_F(Channels, SeeksNeverGoBeforeTheStart) {
  write("hundred.bin", std::string(100, '\0'));
  ASSERT_EQ(file_open(4, String("hundred.bin"), 1), 1);
  file_seek(4, -4, -1);
  EXPECT_EQ(file_get_position(4), 96);
  file_seek(4, 2, 1);
  EXPECT_EQ(file_get_position(4), 98);
  file_seek(4, -200, 1);
  EXPECT_EQ(file_get_position(4), 98);
  file_seek(4, INT_MAX, 1);  // past the int32 range
  EXPECT_EQ(file_get_position(4), 98);
  file_seek(4, 7, 0);
  EXPECT_EQ(file_get_position(4), 7);

  ASSERT_EQ(file_open(4, String("new.bin"), 0), 1);
  file_write_long(4, 0x44434241);
  file_seek(4, -4, -1);  // size 0: before the start
  EXPECT_EQ(file_get_position(4), 0);
  file_seek(4, 1, 0);
  file_write_byte(4, 'z');
  file_close(4);
  EXPECT_EQ(read("new.bin"), "AzCD");
}

TEST_F(Channels, AppendKeepsWhatIsThere) {
  write("log.txt", "one\r\n");
  ASSERT_EQ(file_open(6, String("LOG.TXT"), -1), 1);
  file_write_line(6, String("two"));
  file_close(6);
  EXPECT_EQ(read("log.txt"), "one\r\ntwo\r\n");
}

// Closing answers whether what the channel wrote is on the disk: a file
// written or appended on a full disk answers 0 and says so in one line, and
// the file is as it was (a new file leaves the old one; an append that got
// part of its bytes in is cut back to where the file ended); a write that
// held, a reading channel and a closed one answer 1.
TEST_F(Channels, CloseAnswersWhetherTheWritesHeld) {
  struct Case {
    const char* what;
    int32_t mode;       // file_open's: 0 write, -1 append, 1 read, 2 leave closed
    rlim_t disk_holds;  // the full disk's room, as a file-size limit; 0 for no limit
    int32_t answer;
    const char* after;  // the file's contents afterwards
  };
  const Case cases[] = {
      {"write", 0, 0, 1, "new contents"},
      {"write on a full disk", 0, 1, 0, "old contents"},
      {"append", -1, 0, 1, "old contentsnew contents"},
      {"append on a full disk", -1, 1, 0, "old contents"},
      {"append that fits in part", -1, 17, 0, "old contents"},
      {"read", 1, 0, 1, "old contents"},
      {"closed", 2, 0, 1, "old contents"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write("keep.bin", "old contents");
    if (c.mode <= 1) {
      ASSERT_EQ(file_open(3, String("keep.bin"), c.mode), 1);
    }
    testing::internal::CaptureStdout();
    int32_t answer;
    {
      std::optional<FileSizeLimit> full;
      if (c.disk_holds) full.emplace(c.disk_holds);
      if (c.mode <= 0) file_write_bytes(3, String("new contents"));
      answer = file_close(3);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              c.disk_holds ? write_failure_line("keep.bin", every_save_failure[0]) : "");
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(read("keep.bin"), c.after) << "a write that failed leaves the file as it was";
    EXPECT_EQ(listing(), "keep.bin ");  // no temporary file left
  }
}

// A save through a channel (open, write, close) that fails in any way answers
// 0 at the open or at the close, says which file, and leaves an old file as
// it was.
TEST_F(Channels, EveryWayASaveFailsIsAnswered) {
  std::filesystem::create_directories("data");
  for (const SaveFailureCase& c : every_save_failure) {
    SCOPED_TRACE(c.what);
    write("data/keep.bin", "old contents");
    testing::internal::CaptureStdout();
    const int answer = save_under(c.failure, "data/keep.bin", [] {
      if (file_open(3, String("data/keep.bin"), 0) == 0) return 0;
      file_write_bytes(3, String("new contents"));
      return static_cast<int>(file_close(3));
    });
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(out, write_failure_line("data/keep.bin", c));
    if (c.old_file_stays) {
      EXPECT_EQ(read("data/keep.bin"), "old contents");
    }
    EXPECT_EQ(listing("data"), c.old_file_stays ? "keep.bin " : "");
  }
}

TEST_F(Channels, ArchiveMembersReadLikeFilesAndStayWithTheirChannel) {
  use_program_archive({{"a.dat", pack_member("AAAA")}, {"b.dat", pack_member("BB")}}, true);
  EXPECT_EQ(file_exists(String("a.dat")), 0.0f);  // only the disk is asked
  EXPECT_EQ(file_size(String("a.dat")), 0);
  ASSERT_EQ(file_open(0, String("media/A.DAT"), 1), 1);
  ASSERT_EQ(file_open(1, String("b.dat"), 1), 1);
  char other[1024];
  {
    const LoadScope load(CHANNEL_LOAD_RULE);  // a later load through the same context
    ASSERT_EQ(resolve_resource(asset_resolver, "a.dat", other, 1), 1);
  }
  int32_t value = 0;
  file_read_long(0, value);
  EXPECT_EQ(value, 0x41414141);
  file_read_word(1, value);
  EXPECT_EQ(value, 0x4242);
}

TEST_F(Channels, SizeExistsAndCopy) {
  write("src.bin", "copy me");
  EXPECT_EQ(file_size(String("SRC.BIN")), 7);
  EXPECT_EQ(file_exists(String("SRC.BIN")), 1.0f);
  testing::internal::CaptureStdout();
  EXPECT_EQ(file_exists(String("nothing")), 0.0f);
  EXPECT_EQ(file_size(String("nothing")), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // questions, not failed loads
  file_copy(String("src.bin"), String("dst.bin"));
  EXPECT_EQ(read("dst.bin"), "copy me");
  file_copy(String("src.bin"), String("SRC.bin"));  // onto itself through a case variant
  EXPECT_EQ(read("src.bin"), "copy me");
  EXPECT_EQ(listing(), "dst.bin src.bin ");

  static const uint8_t bytes[4] = {0, 1, 2, 255};
  MemoryFile block(bytes, 4);
  file_copy(String(block.name()), String("mem.bin"));
  EXPECT_EQ(read("mem.bin"), std::string("\x00\x01\x02\xFF", 4));
  file_copy(String("src.bin"), String(block.name()));
  EXPECT_EQ(bytes[0], 0);
  file_copy(String("nothing"), String("never.bin"));
  EXPECT_FALSE(std::filesystem::exists("never.bin"));
}

// An append refused at its open, or failing part-way, says so in the
// writers' one line with the system's reason.
TEST_F(Channels, AFailedAppendSaysTheSystemsReason) {
  write("fixed.txt", "old contents");
  chmod("fixed.txt", 0444);
  chmod(".", 0755);
  testing::internal::CaptureStdout();
  const int answer = save_failures_detail::run_as_a_user([] {
    const int opened = file_open(5, String("fixed.txt"), -1);
    std::fflush(nullptr);
    return opened;
  });
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "can't write to file: fixed.txt: permission denied\n");
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(read("fixed.txt"), "old contents");
  chmod("fixed.txt", 0644);
  // Writes past what the disk holds fail before the close: the program
  // ends with error 3, and the close on the way out says why.
  EXPECT_EXIT(
      {
        dup2(2, 1);
        platform_set_dry_run(true);
        shutdown_handler = [] {
          file_close_all();
          std::fflush(nullptr);
        };
        std::signal(SIGXFSZ, SIG_DFL);
        rlimit limit;
        limit.rlim_cur = limit.rlim_max = 64;
        setrlimit(RLIMIT_FSIZE, &limit);
        file_open(0, String("fixed.txt"), -1);
        for (int i = 0; i < 10000; ++i) file_write_line(0, String("new contents"));
        file_close(0);
      },
      ::testing::ExitedWithCode(0), "can't write to file: fixed.txt: file too large\n");
  EXPECT_EQ(read("fixed.txt"), "old contents");
}

// A write that fails part-way ends the program with error 3; the file that
// was there before is untouched and no temporary file stays behind.
TEST_F(Channels, FailedWriteKeepsTheOldFile) {
  write("keep.txt", "old contents");
  EXPECT_EXIT(
      {
        platform_set_dry_run(true);
        shutdown_handler = [] {
          file_close_all();
          print_recorded_error();
        };
        std::signal(SIGXFSZ, SIG_DFL);  // the runtime's own setting keeps it alive
        rlimit limit;
        limit.rlim_cur = limit.rlim_max = 64;
        setrlimit(RLIMIT_FSIZE, &limit);
        file_open(0, String("keep.txt"), 0);
        for (int i = 0; i < 10000; ++i) file_write_line(0, String("new contents"));
        file_close(0);
      },
      ::testing::ExitedWithCode(0), "error 3\n");
  EXPECT_EQ(read("keep.txt"), "old contents");
  EXPECT_EQ(listing(), "keep.txt ");
}

}  // namespace
