#include "runtime/files/line_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "resolver_fixture.h"
#include "runtime/core/error_record.h"
#include "runtime/files/file_write_back.h"

namespace {

class Lines : public ResolverFolderTest {
 protected:
  void SetUp() override {
    ResolverFolderTest::SetUp();
    use_program_archive({{"packed.txt", pack_member("one\r\ntwo\r\n")}}, true);
    error_record.error_code = 0;
  }
  void TearDown() override {
    line_file.changed = 0;
    linefile_open(line_file, nullptr);
    ResolverFolderTest::TearDown();
  }
  static std::string get(const char* name, float line) {
    String text;
    linefile_get_float_index(String(name), line, text);
    return text.data;
  }
  static void put(const char* name, float line, const char* text) {
    linefile_put_float_index(String(name), line, String(text));
  }
};

TEST_F(Lines, LineNumbersOutsideTheTableAreErrorSeven) {
  write("f.txt", "zero\n");
  for (const float bad : {256.0f, -1.0f, NAN, 1e30f, -1e30f}) {
    error_record.error_code = 0;
    EXPECT_EQ(get("f.txt", bad), "NO_DATA") << bad;
    EXPECT_EQ(error_record.error_code, 7.0f);
    put("f.txt", bad, "x");
    EXPECT_EQ(error_record.error_code, 7.0f);
  }
  EXPECT_EQ(get("f.txt", -0.5f), "zero");
  EXPECT_EQ(get("f.txt", 0.9f), "zero");
  EXPECT_EQ(line_file.changed, 0);
}

TEST_F(Lines, MissingFileIsNoFileThenEmpty) {
  String text;
  EXPECT_EQ(linefile_get("gone.txt", 0, text), 3.0f);
  EXPECT_STREQ(text.data, "NO_FILE");
  EXPECT_EQ(error_record.error_code, 3.0f);
  EXPECT_EQ(linefile_get("gone.txt", 0, text), 0.0f);
  EXPECT_STREQ(text.data, "NO_DATA");
  put("gone.txt", 2, "two");
  linefile_open(line_file, "other.txt");
  EXPECT_EQ(read("gone.txt"), "\r\n\r\ntwo\r\n");
}

TEST_F(Lines, TrailingControlsGoBlanksStay) {
  write("t.txt", "  \nabc\t\t\r\n\nlast");
  EXPECT_EQ(get("t.txt", 0), "  ");
  EXPECT_EQ(get("t.txt", 1), "abc");
  EXPECT_EQ(get("t.txt", 2), "NO_DATA");
  EXPECT_EQ(get("t.txt", 3), "last");
  EXPECT_EQ(line_file.last_index, 3);
  write("n.txt", "2\n1.5\n");
  int32_t i = -1;
  float f = 0;
  linefile_get_int(String("n.txt"), 7, i);
  EXPECT_EQ(i, 0);
  linefile_get_float(String("n.txt"), 1, f);
  EXPECT_EQ(f, 1.5f);
}

TEST_F(Lines, WriteBackFillsTheGapsWithEmptyLines) {
  std::string ten;
  for (int i = 0; i < 10; ++i) ten += "l" + std::to_string(i) + "\n";
  write("ten.txt", ten);
  put("ten.txt", 20, "twenty");
  linefile_put_number(String("ten.txt"), 1, 0.5f);
  linefile_open(line_file, "other.txt");
  std::string expected = "l0\r\n.5\r\n";
  for (int i = 2; i < 10; ++i) expected += "l" + std::to_string(i) + "\r\n";
  for (int i = 10; i < 20; ++i) expected += "\r\n";
  EXPECT_EQ(read("ten.txt"), expected + "twenty\r\n");
}

// (What a write-back does with the lines past the table: file_write_back_test.)
TEST_F(Lines, OnlyTheFirst256LinesAreRead) {
  std::string many;
  for (int i = 0; i < 300; ++i) many += std::to_string(i) + "\n";
  write("many.txt", many);
  EXPECT_EQ(get("many.txt", 255), "255");
  EXPECT_EQ(line_file.last_index, 255);
}

TEST_F(Lines, SameNameKeepsChangesUnchangedFileIsNeverRewritten) {
  write("a.txt", "a\r\nb\r\n");
  put("a.txt", 0, "x");
  write("a.txt", "changed on disk\n");  // naming it again does not reread
  EXPECT_EQ(get("a.txt", 0), "x");
  EXPECT_EQ(get("a.txt", 1), "b");
  linefile_open(line_file, "b.txt");
  EXPECT_EQ(read("a.txt"), "x\r\nb\r\n");
  write("c.txt", "c\n");
  EXPECT_EQ(get("c.txt", 0), "c");
  write("c.txt", "other\n");
  linefile_open(line_file, "a.txt");
  EXPECT_EQ(read("c.txt"), "other\n");
}

TEST_F(Lines, LongTextIsCutToTheSlot) {
  put("long.txt", 0, std::string(1500, 'z').c_str());
  EXPECT_EQ(get("long.txt", 0), std::string(1023, 'z'));
  const std::string long_name(1100, 'n');
  String text;
  EXPECT_EQ(linefile_get(long_name.c_str(), 0, text), 3.0f);
}

TEST_F(Lines, ArchiveFileReadsFromMemoryAndIsWrittenToDiskUnderItsName) {
  EXPECT_EQ(get("data/packed.txt", 1), "two");
  put("data/packed.txt", 2, "three");
  std::filesystem::create_directory("data");
  linefile_open(line_file, nullptr);
  EXPECT_EQ(read("data/packed.txt"), "one\r\ntwo\r\nthree\r\n");
}

}  // namespace
