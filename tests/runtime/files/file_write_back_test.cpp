// Write-back is a round trip: load a file, change one thing, write it back,
// reload. Everything the program did not change reads back as the file held
// it, whatever its line ends, a byte-order mark or a line's length; where the
// reader cannot hold a file whole, a put is refused in one line and the file
// stays as it was.
#include "runtime/files/file_write_back.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "resolver_fixture.h"
#include "runtime/files/ini_document.h"
#include "runtime/files/line_file.h"

namespace {

class WriteBack : public ResolverFolderTest {
 protected:
  void SetUp() override {
    ResolverFolderTest::SetUp();
    use_program_archive({{"packed.ini", pack_member("[P]\r\nk=v\r\n")}, {"packed.txt", pack_member("one\r\n")}},
                        false);
  }
  void TearDown() override {
    ini_document.changed = 0;
    ini_load(ini_document, String(""));
    line_file.changed = 0;
    linefile_open(line_file, nullptr);
    ResolverFolderTest::TearDown();
  }
};

std::string bytes_of(const String& s) { return std::string(s.data, s.length); }

// Every entry of the global document, in order, as "section/key=value".
std::vector<std::string> entries() {
  std::vector<std::string> all;
  for (int32_t s = 0; s < ini_document.sections.count; ++s) {
    const IniSection& section = ini_document.sections.data[s];
    for (int32_t e = 0; e < section.entries.count; ++e) {
      all.push_back(bytes_of(section.name) + "/" + bytes_of(section.entries.data[e].key) + "=" +
                    bytes_of(section.entries.data[e].value));
    }
  }
  return all;
}

struct IniCase {
  const char* what;
  std::string text;
  std::vector<std::string> held;  // what the text holds, in order
};

TEST_F(WriteBack, IniKeepsEveryEntryItDidNotChange) {
  const std::string long_value(1100, 'x');
  const std::string long_key(1100, 'k');
  const IniCase cases[] = {
      {"line feeds", "[player]\nname=Ann\nscore=12\n", {"player/name=Ann", "player/score=12"}},
      {"CR LF", "[player]\r\nname=Ann\r\nscore=12\r\n", {"player/name=Ann", "player/score=12"}},
      {"CR only", "[player]\rname=Ann\rscore=12\r", {"player/name=Ann", "player/score=12"}},
      {"mixed ends", "[a]\r\nx=1\ry=2\nz=3", {"a/x=1", "a/y=2", "a/z=3"}},
      {"byte-order mark", "\xEF\xBB\xBF[player]\r\nname=Ann\r\n", {"player/name=Ann"}},
      {"mark before an entry", "\xEF\xBB\xBFtop=1\r\n[s]\r\nk=v\r\n", {"/top=1", "s/k=v"}},
      {"long value", "[s]\nlong=" + long_value + "\nafter=1\n", {"s/long=" + long_value, "s/after=1"}},
      {"long key", "[s]\n" + long_key + "=v\nafter=1\n", {"s/" + long_key + "=v", "s/after=1"}},
      {"value longer than a piece read", "[s]\nlong=" + std::string(10000, 'y') + "\rafter=1\n",
       {"s/long=" + std::string(10000, 'y'), "s/after=1"}},
      {"NUL in a value", std::string("[s]\nk=a\0b\nz=1\n", 14), {std::string("s/k=a\0b", 7), "s/z=1"}},
  };
  for (const IniCase& c : cases) {
    write("case.ini", c.text);
    ini_open(String("case.ini"));
    EXPECT_EQ(entries(), c.held) << c.what << ": as read";
    ini_put_or_delete(String("added"), String("k"), String("v"));
    write_back_changed_files();
    ini_open(String("case.ini"));
    std::vector<std::string> expected = c.held;
    expected.push_back("added/k=v");
    EXPECT_EQ(entries(), expected) << c.what << ": written back as " << read("case.ini");
  }
}

// An entry put in the section with the empty name reads back there,
// whatever sections the file held before it.
TEST_F(WriteBack, IniKeepsEntriesOfTheSectionWithTheEmptyName) {
  for (const char* text : {"", "[a]\nx=1\n", "top=0\n[a]\nx=1\n", "\xEF\xBB\xBF[a]\nx=1\n[b]\ny=2\n"}) {
    SCOPED_TRACE(text);
    write("case.ini", text);
    ini_open(String("case.ini"));
    std::vector<std::string> expected = entries();
    ini_put_or_delete(String(""), String("k"), String("v"));
    write_back_changed_files();
    ini_open(String("case.ini"));
    std::vector<std::string> got = entries();
    expected.push_back("/k=v");
    std::sort(expected.begin(), expected.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected) << "written back as " << read("case.ini");
    EXPECT_STREQ(ini_get(String(""), String("k")).data, "v");
  }
}

TEST_F(WriteBack, IniKeepsItsByteOrderMark) {
  write("mark.ini", "\xEF\xBB\xBF[s]\nk=v\n");
  ini_open(String("mark.ini"));
  ini_put_or_delete(String("s"), String("k"), String("w"));
  write_back_changed_files();
  EXPECT_EQ(read("mark.ini"), "\xEF\xBB\xBF[s]\r\nk=w\r\n");
}

// A document from the program's archive is saved to disk under the name the
// program asked for; the saved file then shadows the member.
TEST_F(WriteBack, IniFromTheArchiveIsSavedUnderItsName) {
  ini_open(String("packed.ini"));
  EXPECT_EQ(entries(), std::vector<std::string>{"P/k=v"});
  ini_put_or_delete(String("P"), String("k"), String("changed"));
  write_back_changed_files();
  EXPECT_EQ(read("packed.ini"), "[P]\r\nk=changed\r\n");
  ini_open(String("packed.ini"));
  EXPECT_EQ(entries(), std::vector<std::string>{"P/k=changed"});
}

struct LineCase {
  const char* what;
  std::string text;
  bool held_whole;  // else the write-back is refused with one line
};

// The lines of a text as the line file reads them (LF or CR LF ends a line).
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r' && end < text.size()) line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

TEST_F(WriteBack, LineFileKeepsEveryLineOrLeavesTheFileAlone) {
  std::string many;
  for (int i = 0; i < 300; ++i) many += "line " + std::to_string(i) + "\n";
  const LineCase cases[] = {
      {"ten lines", "a\nb\r\nc\nd\ne\nf\ng\nh\ni\nlast", true},
      {"a line of 1023", std::string(1023, 'y') + "\nz\n", true},
      {"300 lines", many, false},
      {"a line of 1100", "a\n" + std::string(1100, 'y') + "\nz\n", false},
      {"NUL in a line", std::string("a\nb\0c\nd\n", 8), false},
  };
  for (const LineCase& c : cases) {
    write("case.txt", c.text);
    testing::internal::CaptureStdout();
    const float put = linefile_put("case.txt", 0, String("changed"));
    EXPECT_TRUE(write_back_changed_files()) << c.what;
    const std::string printed = testing::internal::GetCapturedStdout();
    if (!c.held_whole) {
      // The put is refused: the write-back would lose what the table left out.
      EXPECT_EQ(put, 3.0f) << c.what;
      EXPECT_EQ(read("case.txt"), c.text) << c.what;
      EXPECT_EQ(printed, "can't put line 0 of case.txt: it was not read whole\n") << c.what;
      continue;
    }
    EXPECT_EQ(put, 0.0f) << c.what;
    std::vector<std::string> expected = lines_of(c.text);
    expected[0] = "changed";
    EXPECT_EQ(lines_of(read("case.txt")), expected) << c.what;
    EXPECT_EQ(printed, "") << c.what;
  }
}

}  // namespace
