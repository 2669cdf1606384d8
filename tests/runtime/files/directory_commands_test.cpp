/*
 * Runs the directory commands in a temporary folder and compares their answers with what the
 * standard filesystem library sees or creates. A listing fills an array with directories first and
 * matching files after them, and returns both counts in one float. The tests split the array at
 * the directory count and compare each part as a set, so the order within a part does not matter.
 */
#include "runtime/files/directory_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include "temp_folder.h"
#include "tests/runtime/core/counting_allocator.h"

namespace {

class Directories : public TempFolderTest {
 protected:
  // The listing's names from `from` to `to` (exclusive), sorted.
  std::set<std::string> names(int32_t from, int32_t to) const {
    std::set<std::string> out;
    for (int32_t i = from; i < to; ++i) out.insert(listing_.element_at(i)->data);
    return out;
  }
  // The answer is directories * 65536 + files, so "." and ".." alone give 131072. The totals used
  // here are small enough for a float to hold exactly.
  float list(const char* pattern) { return list_directory(String(pattern), listing_); }
  RecordArray<String> listing_;
};

TEST_F(Directories, EmptyFolderListsDotAndDotDot) {
  EXPECT_EQ(list("*"), 131072.0f);
  EXPECT_EQ(names(0, 2), (std::set<std::string>{".", ".."}));
  EXPECT_EQ(list(""), 131072.0f);
}

TEST_F(Directories, DirectoriesFirstThenMatchingFiles) {
  std::filesystem::create_directory("sub");
  std::filesystem::create_directory("data.txt.d");
  for (const char* f : {"a.txt", "B.TXT", "b.d.txt", "txt", "readme"}) write(f, "");
  // The pattern filters files only, so "sub" is listed too. Case is ignored, which lets "B.TXT"
  // in, while "txt" has no dot and stays out.
  EXPECT_EQ(list("*.txt"), 4 * 65536.0f + 3);
  EXPECT_EQ(listing_.size1, 7);
  EXPECT_EQ(names(0, 4), (std::set<std::string>{".", "..", "sub", "data.txt.d"}));
  EXPECT_EQ(names(4, 7), (std::set<std::string>{"a.txt", "B.TXT", "b.d.txt"}));
  // "*.*" also takes names without a dot, such as "readme"; an empty pattern takes no files at
  // all.
  EXPECT_EQ(list("*.*"), 4 * 65536.0f + 5);
  EXPECT_EQ(list("*"), 4 * 65536.0f + 5);
  EXPECT_EQ(list(""), 4 * 65536.0f);
}

TEST_F(Directories, CurrentAndChange) {
  const std::string here = std::filesystem::current_path().string() + "/";
  EXPECT_STREQ(current_directory().data, here.c_str());
  std::filesystem::create_directory("inner");
  EXPECT_EQ(change_directory(String("inner")), 1.0f);
  EXPECT_STREQ(current_directory().data, (here + "inner/").c_str());
  EXPECT_EQ(change_directory(String("missing")), 0.0f);
  EXPECT_EQ(change_directory(String("/")), 1.0f);
  // The root already ends in a slash, so no second one is added.
  EXPECT_STREQ(current_directory().data, "/");
}

TEST_F(Directories, IsDirectoryAndDelete) {
  std::filesystem::create_directory("d");
  write("f", "x");
  EXPECT_EQ(is_directory("d"), 1);
  EXPECT_EQ(is_directory("f"), 0);
  EXPECT_EQ(is_directory("none"), 0);
  EXPECT_EQ(delete_file(String("f")), 0);
  EXPECT_EQ(delete_file(String("f")), -1);
  EXPECT_EQ(delete_file(String("d")), 0);  // an empty directory goes too
  EXPECT_EQ(listing(), "");
}

// A listing takes storage in proportion to the names it holds: its lists
// do not move every name at each fixed step.
TEST_F(Directories, ListingTakesStorageInProportionToTheFolder) {
  const auto bytes_to_list = [this](int files) {
    std::filesystem::create_directory("many");
    for (int k = 0; k < files; ++k) write("many/f" + std::to_string(k), "");
    std::filesystem::current_path("many");
    // Read after the files are made, so that the difference covers the listing alone.
    const int64_t before = allocation_log.bytes;
    EXPECT_EQ(list("*"), 2 * 65536.0f + static_cast<float>(files));
    const int64_t bytes = allocation_log.bytes - before;
    std::filesystem::current_path("..");
    std::filesystem::remove_all("many");
    return bytes;
  };
  const int64_t small = bytes_to_list(512);
  const int64_t large = bytes_to_list(8 * 512);
  // Eight times the names should take about eight times the bytes, and 9 leaves some slack. Moving
  // all names at each fixed step would grow with the square, towards 64 times.
  EXPECT_LT(large, small * 9) << small << " then " << large;
}

}  // namespace
