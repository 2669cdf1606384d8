// End to end: a real program file gets an archive appended by the tool, runs,
// and reads its members through the resource resolver.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/runtime/files/temp_folder.h"

namespace {

// The command's output without the open policy's "request:" lines.
std::string run(const std::string& command) {
  std::string output, line;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "<no run>";
  for (int c; (c = std::fgetc(pipe)) != EOF;) {
    line += static_cast<char>(c);
    if (c != '\n') continue;
    if (line.rfind("request:", 0) != 0) output += line;
    line.clear();
  }
  output += line;
  const int status = pclose(pipe);
  return status == 0 ? output : output + "<status " + std::to_string(status) + ">";
}

class ArchiveAppend : public TempFolderTest {};

TEST_F(ArchiveAppend, ProgramReadsItsOwnMembers) {
  std::filesystem::copy_file(ARCHIVE_PROBE_PATH, "probe");
  std::filesystem::create_directory("assets");
  write("assets/Hello.txt", "hello");
  std::string big;
  for (int i = 0; i < 20000; ++i) big += static_cast<char>("puzzle"[i % 6] + i / 4000);
  write("assets/big.dat", big);
  write("assets/empty", "");

  const std::string tool = ARCHIVE_APPEND_PATH;
  EXPECT_EQ(run(tool + " probe assets/Hello.txt assets/big.dat assets/empty 2>&1"),
            "archive_append: 3 members appended to probe\n");
  EXPECT_TRUE((std::filesystem::status("probe").permissions() & std::filesystem::perms::owner_exec) !=
              std::filesystem::perms::none);
  EXPECT_EQ(read("probe").substr(read("probe").size() - 7, 3), "sbX");

  // Run from another folder, so nothing is found on disk by accident.
  std::filesystem::create_directory("elsewhere");
  std::filesystem::current_path("elsewhere");
  EXPECT_EQ(run("../probe media/hello.TXT empty other 2>/dev/null"),
            "media/hello.TXT: hello\nmedia/hello.TXT file: hello\n"
            "empty: \nempty file: \n"
            "can't load \"other\": no such file\nother: missing\n");
  EXPECT_TRUE(run("../probe big.dat 2>/dev/null") == "big.dat: " + big + "\nbig.dat file: " + big + "\n");

  // A file on disk wins over the member.
  write("big.dat", "on disk");
  EXPECT_EQ(run("../probe big.dat 2>/dev/null"), "big.dat: on disk\nbig.dat file: on disk\n");
}

TEST_F(ArchiveAppend, RefusesWhatItCannotRead) {
  write("prog", "program");
  const std::string tool = ARCHIVE_APPEND_PATH;
  EXPECT_NE(run(tool + " prog missing.txt 2>&1").find("can't read missing.txt"), std::string::npos);
  EXPECT_NE(run(tool + " 2>&1").find("usage"), std::string::npos);
  EXPECT_EQ(read("prog"), "program");
}

}  // namespace
