/*
 * Feeds the console functions through real streams: standard input is reopened on a temporary
 * file, and output is captured by the test framework. The reads depend on their order, since each
 * one continues where the last stopped.
 */
#include "runtime/core/string_console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

TEST(StringConsole, ReadsLinesFromStandardInput) {
  // A writable array, because mkstemp puts the chosen name into it.
  char path[] = "/tmp/vesk_stdin_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const std::string long_line(5000, 'x');
  const std::string input = "first\n\nsecond\r\n" + long_line + "\nlast";
  ASSERT_EQ(write(fd, input.data(), input.size()), static_cast<ssize_t>(input.size()));
  close(fd);
  ASSERT_NE(std::freopen(path, "r", stdin), nullptr);
  EXPECT_STREQ(read_stdin_line().data, "first");
  EXPECT_EQ(read_stdin_line().length, 0u);
  // Only the newline is removed; the carriage return stays in the text.
  EXPECT_STREQ(read_stdin_line().data, "second\r");
  EXPECT_EQ(read_stdin_line().length, 4094u);  // a longer line comes in pieces
  EXPECT_EQ(read_stdin_line().length, 5000u - 4094u);
  EXPECT_STREQ(read_stdin_line().data, "last");
  const String end = read_stdin_line();
  EXPECT_EQ(end.length, 0u);
  EXPECT_EQ(end.data, string_shared_empty);
  std::remove(path);
}

TEST(StringConsole, PrintsTheTextUpToItsNul) {
  // The percent sign would start a conversion if the text were used as a printf format.
  String text("100% sure?no");
  text.data[9] = '\0';
  testing::internal::CaptureStdout();
  print_text_stdout(text);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "100% sure");
  testing::internal::CaptureStderr();
  print_text_stderr(text);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "100% sure");
}

TEST(StringConsole, CommandLineIsCopied) {
  command_line = "prog a b ";
  const String copy = get_command_line();
  EXPECT_STREQ(copy.data, "prog a b ");
  EXPECT_NE(copy.data, command_line.data);
  // The command line is a global, so it is emptied again for later tests.
  command_line.clear();
}

}  // namespace
