/*
 * Checks the folder cut, the program path and the ways the program ends. Ending exits the process,
 * so those tests run it in a death-test child with the platform in dry-run mode, where commands
 * are recorded instead of run. The parent then compares the child's exit status, its log file or
 * its captured output with what is expected.
 */
#include "runtime/core/end_program.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "runtime/core/error_record.h"
#include "runtime/core/project_settings.h"
#include "runtime/platform/platform_process.h"

namespace {

// A temporary file that a death-test child records its requests in.
class RequestLog {
 public:
  // mkstemp creates the file and writes its unique name over the X's in path_, so it must run
  // before setenv. The child inherits the variable, so a log must be constructed before
  // EXPECT_EXIT.
  RequestLog() {
    close(mkstemp(path_));
    setenv("VESK_PLATFORM_LOG", path_, 1);
  }
  ~RequestLog() {
    unsetenv("VESK_PLATFORM_LOG");
    std::remove(path_);
  }
  std::string text() const {
    std::ifstream in(path_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  char path_[32] = "/tmp/vesk_end_XXXXXX";
};

constexpr const char* menu_attempts =
    "exec: gp2xmenu.pge gp2xmenu.gpe\n"
    "exec: gp2xmenu.pgu gp2xmenu.gpu\n"
    "exec: gp2xmenu gp2xmenu\n"
    "exec: gp2xmenu gp2xmenu\n";

TEST(FolderCut, Table) {
  struct Case { const char* path; const char* folder; };
  // Both slash and backslash separate folders. A path whose only separator comes first, or that
  // has none, stays whole: "/prog" is not cut to an empty text.
  for (const Case c : {Case{"/mnt/sd/games/puzzle/prog", "/mnt/sd/games/puzzle"}, {"./", "."}, {"/prog", "/prog"},
                       {"prog", "prog"}, {"a\\b", "a"}, {"", ""}}) {
    String s(c.path);
    cut_to_folder(s);
    EXPECT_STREQ(s.data, c.folder) << c.path;
  }
}

TEST(ProgramPath, IsThisTestProgram) {
  String path;
  find_program_path(path);
  // Holds only while the test executable's name contains this text.
  EXPECT_NE(std::string(path.data).find("end_program_test"), std::string::npos) << path.data;
}

// The end sequence runs once: "sync", the four menu attempts in order, exit 0;
// the exit-time run that follows repeats nothing.
TEST(EndProgramDeathTest, HandsOverToTheMenuProgramThenExitsZero) {
  RequestLog log;
  EXPECT_EXIT(
      {
        platform_set_dry_run(true);
        std::atexit(end_program_at_exit);
        project_settings.debug_mode = 1;
        set_current_line(0, 0);
        set_error_code(9);
        end_program();
      },
      ::testing::ExitedWithCode(0), "");
  // Comparing the whole log also catches a second sequence from the atexit handler, which a search
  // for the expected lines would miss.
  EXPECT_EQ(log.text(), std::string("shell: sync\n") + menu_attempts);
}

TEST(EndProgramDeathTest, DebugReportShowsTheErrorRecord) {
  ::testing::internal::CaptureStdout();
  EXPECT_EXIT(
      {
        platform_set_dry_run(true);
        project_settings.debug_mode = 1;
        set_current_line(0, 0);
        set_error_code(9);
        std::fflush(stdout);
        // Death-test children share stdout with the parent; the report goes there.
        end_program();
      },
      ::testing::ExitedWithCode(0), "");
  const std::string out = ::testing::internal::GetCapturedStdout();
  // The 9 is the code passed to set_error_code in the child.
  EXPECT_NE(out.find("-End On Line\n9\n-1\n0\n0\n"), std::string::npos) << out;
}

// A program that cannot be started: its line, then the end sequence through exit.
TEST(EndProgramDeathTest, EndAndRunProgramFallsBackToTheMenuProgram) {
  RequestLog log;
  ::testing::internal::CaptureStdout();
  EXPECT_EXIT(
      {
        platform_set_dry_run(true);
        std::atexit(end_program_at_exit);
        end_and_run_program(String("/nowhere/prog\r\n\x1b"));
      },
      ::testing::ExitedWithCode(0), "");
  const std::string out = ::testing::internal::GetCapturedStdout();
  // The printed report escapes control characters, so carriage return shows as \x0D, while the
  // exec request logged below carries the path's raw bytes.
  EXPECT_NE(out.find("end with: /nowhere/prog\\x0D\\x0A\\x1B\nfailed to call: /nowhere/prog\\x0D\\x0A\\x1B\n"), std::string::npos) << out;
  EXPECT_EQ(log.text(), std::string("exec: /nowhere/prog\r\n\x1b /nowhere/prog\r\n\x1b\nshell: sync\n") + menu_attempts);
}

}  // namespace
