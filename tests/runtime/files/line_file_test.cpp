/*
 * Reads and writes numbered lines of text files through one shared table, line_file, and checks
 * the files on disk. A get or put loads the file it names unless the table already holds that
 * name; changed lines reach the disk when linefile_open is given another name or null. That is why
 * the tests open "other.txt" or null before they read a file back. Errors are left in the global
 * error_record, which a later success does not clear.
 */
#include "runtime/files/line_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "resolver_fixture.h"
#include "runtime/core/error_record.h"
#include "runtime/core/string_append.h"
#include "runtime/files/file_write_back.h"

namespace {

class Lines : public ResolverFolderTest {
 protected:
  void SetUp() override {
    ResolverFolderTest::SetUp();
    // The member is found by the last part of a name, so "data/packed.txt" reaches it although no
    // folder data exists yet.
    use_program_archive({{"packed.txt", pack_member("one\r\ntwo\r\n")}}, true);
    error_record.error_code = 0;
  }
  void TearDown() override {
    // With the flag cleared, closing the table drops pending puts instead of writing them. This
    // must come before the base TearDown, which destroys the resolvers.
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
  // The failed get still leaves the table under this name, but empty. The second get therefore
  // tries no load, returns 0 and finds no line.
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
  // Starts at -1 so that the 0 expected for a line past the end must come from the call.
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
  // The number is stored as ".5", with no zero before the point, and replaces "l1".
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
  // Naming another file writes a.txt back from the table, over what was put on disk meanwhile.
  linefile_open(line_file, "b.txt");
  EXPECT_EQ(read("a.txt"), "x\r\nb\r\n");
  write("c.txt", "c\n");
  EXPECT_EQ(get("c.txt", 0), "c");
  write("c.txt", "other\n");
  // c.txt was only read, so leaving it writes nothing and the newer text on disk survives.
  linefile_open(line_file, "a.txt");
  EXPECT_EQ(read("c.txt"), "other\n");
}

// What a put accepts, the write-back and a reload give back exactly: a text
// that holds a line break (the reader ends a line at LF, a CR before it
// goes) or a NUL is refused with one line and error 3 and changes nothing,
// so the lines after it stay where they are; a text longer than a line
// holds is cut to its 1023 characters, and a line says so.
TEST_F(Lines, APutIsTakenOnlyWhenAReloadGivesItBackAsItWasPut) {
  struct Case {
    std::string text;
    const char* printed;  // "" for nothing
    std::string stored;   // what the line holds afterwards; ignored when refused
  };
  const std::string refused = "can't put line 100 of full.txt: the text ";
  const Case cases[] = {
      {"one\r\n[two]", "holds a line break\n", ""},
      {"one\ntwo", "holds a line break\n", ""},
      {"cr\ralone", "holds a line break\n", ""},
      {"ends in CR\r", "holds a line break\n", ""},
      {std::string("a\0b", 3), "holds a NUL byte\n", ""},
      {"a tab at the end\t", "ends in a byte 0 to 31\n", ""},
      {"\x1b", "ends in a byte 0 to 31\n", ""},
      {"\tinner\x1b\x01controls stay.", "", "\tinner\x1b\x01controls stay."},
      {"  blanks stay  ", "", "  blanks stay  "},
      {std::string(1023, 'w'), "", std::string(1023, 'w')},
      {std::string(2000, 'z'), "line 100 of full.txt is cut to the 1023 characters a line holds\n",
       std::string(1023, 'z')},
  };
  std::string full;
  for (int i = 0; i < 256; ++i) full += "line " + std::to_string(i) + "\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text.substr(0, 40)));
    write("full.txt", full);
    error_record.error_code = 0;
    String text;
    // Appended with its length, because a String made from a C string would end at the NUL.
    string_append_bytes(text, c.text.data(), static_cast<uint32_t>(c.text.size()));
    testing::internal::CaptureStdout();
    const float answer = linefile_put("full.txt", 100, text);
    const std::string printed = testing::internal::GetCapturedStdout();
    linefile_put("full.txt", 200, String("a later put"));
    // An empty stored text marks a refusal, so a case that stores an empty line can't be written
    // here.
    const bool taken = c.stored.size() > 0;
    EXPECT_EQ(error_record.error_code, taken ? 0.0f : 3.0f);
    EXPECT_EQ(linefile_open(line_file, nullptr), 0.0f);  // the write-back
    linefile_open(line_file, "full.txt");                // and a reload
    const char* rule = "what a put takes, the write-back and a reload give back exactly";
    EXPECT_EQ(answer, taken ? 0.0f : 3.0f) << "a put the reader would not give back is refused";
    EXPECT_EQ(printed, taken ? c.printed : (refused + c.printed).c_str()) << "a refused or cut put says so in one line";
    EXPECT_EQ(line_file.last_index, 255) << rule;
    EXPECT_FALSE(line_file.partial) << rule;
    EXPECT_EQ(std::string(line_file.lines[100]), taken ? c.stored : "line 100") << rule;
    EXPECT_EQ(get("full.txt", 100), taken ? c.stored : "line 100") << rule;
    EXPECT_STREQ(line_file.lines[101], "line 101") << rule;
    EXPECT_STREQ(line_file.lines[200], "a later put") << rule;
  }
  const std::string long_name(1100, 'n');
  String text;
  EXPECT_EQ(linefile_get(long_name.c_str(), 0, text), 3.0f);
}

TEST_F(Lines, ArchiveFileReadsFromMemoryAndIsWrittenToDiskUnderItsName) {
  EXPECT_EQ(get("data/packed.txt", 1), "two");
  put("data/packed.txt", 2, "three");
  // Made after the get, so "two" can't have come from disk, and before the write-back, which puts
  // its file in this folder.
  std::filesystem::create_directory("data");
  linefile_open(line_file, nullptr);
  EXPECT_EQ(read("data/packed.txt"), "one\r\ntwo\r\nthree\r\n");
}

}  // namespace
