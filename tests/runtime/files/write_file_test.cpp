#include "runtime/files/write_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "runtime/files/file_channels.h"
#include "runtime/files/line_file.h"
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
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "can't write to file: keep.dat: bad file descriptor\n");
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

// A writer killed before its close leaves its temporary file; the next open
// of the same file removes those whose process is gone, and nothing else.
TEST_F(WriteFile, LeftoversOfGoneWritersAreRemoved) {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_EQ(waitpid(child, nullptr, 0), child);  // its pid now names no process
  const std::string gone = std::to_string(child), running = std::to_string(getppid());
  std::filesystem::create_directories("data");
  for (const std::string folder : {"data/", ""}) {
    SCOPED_TRACE(folder);
    const std::vector<std::string> removed = {".profile.cfg." + gone + "-0.tmp", ".profile.cfg." + gone + "-17.tmp"};
    std::vector<std::string> kept = {
        "profile.cfg",
        ".profile.cfg." + running + "-3.tmp",  // its writer still runs
        ".other.cfg." + gone + "-1.tmp",       // another file's
        ".profile.cfg.x" + gone + "-1.tmp",    // not the name of a temporary file
        ".profile.cfg." + gone + "-1.tmp.old", ".profile.cfg." + gone + ".tmp", "profile.cfg." + gone + "-2.tmp"};
    for (const std::string& name : removed) write(folder + name, "half");
    for (const std::string& name : kept) write(folder + name, "kept");
    FileStream stream;
    ASSERT_EQ(open_write_file(stream, (folder + "profile.cfg").c_str()), 1);
    ASSERT_EQ(close_write_file(stream), 1);
    if (folder.empty()) kept.push_back("data");
    std::sort(kept.begin(), kept.end());
    std::string expected;
    for (const std::string& name : kept) expected += name + " ";
    EXPECT_EQ(listing(folder.empty() ? "." : folder), expected);
  }
}

// Runs `body` in a child process that may not write to folders it does not
// own (as root, whom permissions do not stop, it becomes the user nobody);
// answers the child's exit status.
template <typename Body>
int run_as_another_user(Body body) {
  const pid_t child = fork();
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
    _exit(body());
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 101;
}

// A folder that takes no new file takes no save: its file is never written
// in place, where a failure or a kill would cut it, whether it may be
// written or not.
TEST_F(WriteFile, FolderThatTakesNoNewFileTakesNoSave) {
  struct Case { const char* what; bool exists; mode_t mode; };
  const Case cases[] = {{"writable file", true, 0666}, {"read-only file", true, 0444}, {"no file", false, 0}};
  chmod(".", 0755);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::create_directories("locked");
    if (c.exists) {
      write("locked/profile.cfg", "old contents, longer");
      chmod("locked/profile.cfg", c.mode);
    }
    chmod("locked", 0555);
    std::fflush(nullptr);
    testing::internal::CaptureStdout();
    const int answer = run_as_another_user([] {
      FileStream stream;
      const int opened = open_write_file(stream, "locked/profile.cfg");
      std::fflush(nullptr);
      return opened;
    });
    chmod("locked", 0755);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "can't write to file: locked/profile.cfg: permission denied\n");
    EXPECT_EQ(answer, 0);
    if (c.exists) {
      EXPECT_EQ(read("locked/profile.cfg"), "old contents, longer");
    }
    EXPECT_EQ(listing("locked"), c.exists ? "profile.cfg " : "");
    std::filesystem::remove_all("locked");
  }
}

TEST_F(WriteFile, RefusesMemoryNamesAndMissingFolders) {
  FileStream stream;
  EXPECT_EQ(open_write_file(stream, "mem://       4.12345678"), 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(open_write_file(stream, "nowhere/x.dat"), 0);
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "can't write to file: nowhere/x.dat: no such file or directory\n");
  std::filesystem::create_directories("a_folder");
  testing::internal::CaptureStdout();
  EXPECT_EQ(open_write_file(stream, "a_folder"), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(stream.is_open());
  EXPECT_EQ(listing(), "a_folder ");
}

// Whatever bytes a name holds, a writer's failure is one line, the name's
// control bytes shown as escapes.
TEST_F(WriteFile, AFailureIsOneLineWhateverTheName) {
  struct Case {
    const char* what;
    std::function<void(const String&)> fail;
    const char* line;  // with %s for the name as shown
  };
  const Case cases[] = {
      {"a save", [](const String& name) { FileStream f; open_write_file(f, name.data); },
       "can't write to file: %s: no such file or directory\n"},
      {"a copy", [](const String& name) { file_copy(name, String("copy.dat")); },
       "can't write to file: copy.dat: its source %s cannot be read\n"},
      {"a line put", [](const String& name) { linefile_put(name.data, 0, String("a\nb")); },
       "can't put line 0 of %s: the text holds a line break\n"},
  };
  const char* const names[][2] = {
      {"no/a\nb.ini", "no/a\\x0Ab.ini"},
      {"no/\x1b[31mred\r", "no/\\x1B[31mred\\x0D"},
      {"no/\x7f\x01", "no/\\x7F\\x01"},
  };
  for (const Case& c : cases) {
    for (const auto& [name, shown] : names) {
      SCOPED_TRACE(std::string(c.what) + " of " + shown);
      char expected[256];
      std::snprintf(expected, sizeof expected, c.line, shown);
      testing::internal::CaptureStdout();
      c.fail(String(name));
      EXPECT_EQ(testing::internal::GetCapturedStdout(), expected) << "a failure is said in one line";
      line_file.changed = 0;
      linefile_open(line_file, nullptr);
    }
  }
}

}  // namespace
