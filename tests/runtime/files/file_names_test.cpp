/*
 * Opens files by names whose letter case may differ from the disk, and checks what the lookup
 * finds, creates or refuses. fopen_case gives the handle, while find_file_case_insensitive reports
 * the spelling it settled on, so several tests put the same request to both. A refused open is
 * judged by its null handle and, in most tests, by the exact line captured from stdout.
 */
#include "runtime/files/file_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <utility>
#include <string>

#include "temp_folder.h"

namespace {

class FileNames : public TempFolderTest {};

// Takes over the handle: it is closed here, so a caller must not use it afterwards, and it must
// not be null.
std::string read_all(FILE* file) {
  std::string bytes;
  // c is an int so that a 0xFF byte stays distinct from EOF.
  for (int c; (c = std::fgetc(file)) != EOF;) bytes += static_cast<char>(c);
  std::fclose(file);
  return bytes;
}

TEST_F(FileNames, OpensTheCaseInsensitiveMatchOfTheLastComponent) {
  std::filesystem::create_directories("media");
  write("Title.PNG", "top");
  write("media/TITLE.png", "media");
  struct Case { const char* request; const char* opened; const char* content; };
  // An exact match comes back as requested, but a bare name matched by case gains "./":
  // "title.png" gives "./Title.PNG". A folder prefix is kept as the request spells it.
  for (const Case c : {Case{"title.png", "./Title.PNG", "top"}, {"Title.PNG", "Title.PNG", "top"},
                       {"media/title.png", "media/TITLE.png", "media"},
                       {"./media/Title.png", "./media/TITLE.png", "media"}}) {
    FILE* file = fopen_case(c.request, "rb");
    ASSERT_NE(file, nullptr) << c.request;
    EXPECT_EQ(read_all(file), c.content) << c.request;
    char out[kPathSize] = "unchanged";
    EXPECT_EQ(find_file_case_insensitive(c.request, out), 1);
    EXPECT_STREQ(out, c.opened);
  }
}

TEST_F(FileNames, MissingFolderPartFailsWithTheRequestLine) {
  std::filesystem::create_directories("media");
  write("media/title.png", "x");
  testing::internal::CaptureStdout();
  // The folder part must match exactly: "Media" does not reach "media", although title.png itself
  // is spelt as on disk.
  EXPECT_EQ(fopen_case("Media/title.png", "rb"), nullptr);
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "request: fopen(\"Media/title.png\", \"rb\") failed\n");
  char out[kPathSize] = "unchanged";
  EXPECT_EQ(find_file_case_insensitive("Media/title.png", out), 0);
  EXPECT_STREQ(out, "unchanged");
}

TEST_F(FileNames, WriteModesReuseACaseVariantOrCreate) {
  write("SAVE.DAT", "old");
  FILE* file = fopen_case("save.dat", "wb");
  ASSERT_NE(file, nullptr);
  std::fputs("new", file);
  std::fclose(file);
  EXPECT_EQ(read("SAVE.DAT"), "new");
  // A separate save.dat would show up as a second name here.
  EXPECT_EQ(listing(), "SAVE.DAT ");

  file = fopen_case("fresh.dat", "ab");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  EXPECT_TRUE(std::filesystem::exists("fresh.dat"));

  testing::internal::CaptureStdout();
  EXPECT_EQ(fopen_case("no/such/folder.dat", "wb"), nullptr);
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "can't write to file: no/such/folder.dat: no such file or directory\n");
}

TEST_F(FileNames, OverlongNamesOpenNothing) {
  std::string name(2000, 'a');
  testing::internal::CaptureStdout();
  EXPECT_EQ(fopen_case(name.c_str(), "rb"), nullptr);
  testing::internal::GetCapturedStdout();
  char out[kPathSize];
  EXPECT_EQ(find_file_case_insensitive(name.c_str(), out), 0);
}

// Every line a failed open prints is one line whatever bytes the name
// holds: the name's control bytes shown as escapes, as a write's line shows
// them. Tried through the opens themselves: a name that is not there, one
// that names a folder, one whose folder part is missing, a load's refusal.
TEST_F(FileNames, AFailedOpenIsOneLineWhateverTheName) {
  const char* const names[][2] = {
      {"a\nb.ini", "a\\x0Ab.ini"},
      {"\x1b[31mred\r", "\\x1B[31mred\\x0D"},
      {"\x7f\x01", "\\x7F\\x01"},
  };
  for (const auto& [name, shown] : names) {
    SCOPED_TRACE(shown);
    // Only the name prefixed with "folder" exists, so the bare name is missing both as a file and
    // as the folder part of "/x".
    std::filesystem::create_directories(std::string("folder") + name);
    const std::pair<std::function<void()>, std::string> opens[] = {
        {[&] { EXPECT_EQ(fopen_case(name, "rb"), nullptr); },
         std::string("request: fopen(\"") + shown + "\", \"rb\") failed\n"},
        {[&] { EXPECT_EQ(fopen_case((std::string("folder") + name).c_str(), "rb"), nullptr); },
         std::string("request: \"folder") + shown + "\" is not a regular file\n"},
        {[&] { EXPECT_EQ(fopen_case((std::string(name) + "/x").c_str(), "wb"), nullptr); },
         std::string("can't write to file: ") + shown + "/x: no such file or directory\n"},
        {[&] { report_load_failure(name, "it is damaged"); },
         std::string("can't load \"") + shown + "\": it is damaged\n"},
    };
    // Each open has a capture of its own, so an extra line or a raw line feed from the name breaks
    // the comparison.
    for (const auto& [open, line] : opens) {
      testing::internal::CaptureStdout();
      open();
      std::fflush(stdout);
      EXPECT_EQ(testing::internal::GetCapturedStdout(), line);
    }
  }
}

}  // namespace
