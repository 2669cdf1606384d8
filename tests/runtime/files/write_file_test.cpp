#include "runtime/files/write_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>

#include "runtime/files/memory_files.h"
#include "temp_folder.h"

namespace {

class WriteFile : public TempFolderTest {};

TEST_F(WriteFile, ReplacesTheFileAtTheClose) {
  write("SAVE.DAT", "old contents");
  chmod("SAVE.DAT", 0640);
  FileStream stream;
  ASSERT_EQ(open_write_file(stream, "save.dat"), 1);
  EXPECT_EQ(stream.size, 0);
  EXPECT_EQ(stream.position, 0);
  EXPECT_EQ(stream_write(stream, "new", 3), 1);
  std::fputs("!", stream.file);
  EXPECT_EQ(read("SAVE.DAT"), "old contents");  // untouched until the close
  EXPECT_EQ(close_write_file(stream), 1);
  EXPECT_EQ(stream.file, nullptr);
  EXPECT_EQ(read("SAVE.DAT"), "new!");
  EXPECT_EQ(listing(), "SAVE.DAT ");  // the case variant kept, no temporary left
  struct stat info;
  ASSERT_EQ(stat("SAVE.DAT", &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST_F(WriteFile, CreatesNewFilesAndStreamCloseFinishesToo) {
  std::filesystem::create_directories("data");
  FileStream stream;
  ASSERT_EQ(open_write_file(stream, "data/new.txt"), 1);
  stream_write(stream, "x\r\n", 3);
  stream_close(stream);
  EXPECT_EQ(read("data/new.txt"), "x\r\n");
  EXPECT_EQ(listing("data"), "new.txt ");
}

TEST_F(WriteFile, FailuresKeepTheOldFile) {
  write("keep.dat", "precious");
  FileStream stream;
  // Abandoned by its writer.
  ASSERT_EQ(open_write_file(stream, "keep.dat"), 1);
  stream_write(stream, "half", 4);
  abandon_write_file(stream);
  EXPECT_EQ(read("keep.dat"), "precious");
  EXPECT_EQ(listing(), "keep.dat ");

  // A write that fails (the stream is read-only underneath) fails the close.
  ASSERT_EQ(open_write_file(stream, "keep.dat"), 1);
  FILE* reading = std::fopen("keep.dat", "rb");
  std::fclose(stream.file);
  stream.file = reading;
  EXPECT_EQ(stream_write(stream, "lost", 4), 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(close_write_file(stream), 0);
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "can't write to file: keep.dat\n");
  EXPECT_EQ(read("keep.dat"), "precious");
  EXPECT_EQ(listing(), "keep.dat ");
}

TEST_F(WriteFile, FullDeviceFailsTheClose) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // A write that the system refuses only shows at the flush.
  FileStream stream;
  write("keep.dat", "precious");
  ASSERT_EQ(open_write_file(stream, "keep.dat"), 1);
  FILE* full = std::fopen("/dev/full", "wb");
  ASSERT_NE(full, nullptr);
  std::fclose(stream.file);
  stream.file = full;
  std::fputs("more than nothing", stream.file);
  testing::internal::CaptureStdout();
  EXPECT_EQ(close_write_file(stream), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(read("keep.dat"), "precious");
}

TEST_F(WriteFile, RefusesMemoryNamesAndMissingFolders) {
  FileStream stream;
  EXPECT_EQ(open_write_file(stream, "mem://       4.12345678"), 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(open_write_file(stream, "nowhere/x.dat"), 0);
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "wrt-request: fopen(\"nowhere/x.dat\", \"wb\") failed\n\ncan't write to file: nowhere/x.dat\n");
  std::filesystem::create_directories("a_folder");
  testing::internal::CaptureStdout();
  EXPECT_EQ(open_write_file(stream, "a_folder"), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(stream.is_open());
  EXPECT_EQ(listing(), "a_folder ");
}

}  // namespace
