#include "runtime/files/ini_document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "resolver_fixture.h"
#include "runtime/core/string_append.h"
#include "runtime/files/file_write_back.h"
#include "runtime/files/memory_files.h"
#include "tests/runtime/core/counting_allocator.h"

namespace {

class Ini : public ResolverFolderTest {
 protected:
  void SetUp() override {
    ResolverFolderTest::SetUp();
    // An archive that holds only "packed.ini", so every other miss reaches it.
    use_program_archive({{"packed.ini", pack_member("[P]\r\nk=v\r\n")}}, false);
  }
  void TearDown() override {
    ini_document.changed = 0;
    ini_load(ini_document, String(""));
    ResolverFolderTest::TearDown();
  }
  static std::string get(const char* section, const char* key) {
    return ini_get(String(section), String(key)).data;
  }
};

const char* const fixture =
    "; leading comment\r\n"
    "top=level\r\n"
    "[Main Section]\r\n"
    "  key = value  \r\n"
    "a=1\n"
    "a=2\n"
    "key=\n"
    "key=   \n"
    "key\n"
    "key value\n"
    "my key=1\n"
    "#x=1\n"
    "\t; x=1\n"
    "=5\n"
    "\n"
    "[ Other ]\n"
    "; only comments here\n"
    "[Third]x\n"
    "t=3\n"
    "[]\n"
    "u=4\n"
    "[a=b]\n"
    "w=last line";

TEST_F(Ini, ParsesTheFixture) {
  write("fixture.ini", fixture);
  ini_open(String("fixture.ini"));
  EXPECT_EQ(ini_document.sections.count, 5);
  EXPECT_EQ(get("", "top"), "level");
  EXPECT_EQ(get("main", "KEY"), "value  ");
  EXPECT_EQ(get("Main", "a"), "1");
  EXPECT_EQ(get("Main", "#x"), "1");
  EXPECT_EQ(get("Main", ""), "5");
  EXPECT_EQ(get("Main", "my"), "NO_DATA");
  EXPECT_EQ(get("Other", "x"), "NO_DATA");
  EXPECT_EQ(get("third]X", "t"), "3");
  EXPECT_EQ(get("Third]x", "u"), "NO_DATA");  // the second section of that name is never searched
  EXPECT_EQ(get("a", "w"), "last line");
  EXPECT_EQ(get("Nowhere", "a"), "NO_DATA");
  EXPECT_EQ(ini_document.changed, 0);
}

TEST_F(Ini, SavesByteExactAfterAChange) {
  write("fixture.ini", fixture);
  ini_open(String("fixture.ini"));
  ini_put(ini_document, String("MAIN"), String("a"), String(""));  // the others keep their order
  ini_put(ini_document, String("Main"), String("key"), String("new"));
  ini_put(ini_document, String("Added"), String("empty"), String(""));  // removes nothing, adds nothing
  EXPECT_EQ(get("Added", "empty"), "NO_DATA");
  write_back_changed_files();
  EXPECT_EQ(read("fixture.ini"),
            "[]\r\ntop=level\r\n"
            "[Main]\r\nkey=new\r\na=2\r\n#x=1\r\n=5\r\n"
            "[Third]x]\r\nt=3\r\n"
            "[Third]x]\r\nu=4\r\n"
            "[a]\r\nw=last line\r\n");
  EXPECT_EQ(ini_document.changed, 0);
  EXPECT_EQ(listing(), "fixture.ini prog ");
}

TEST_F(Ini, SavedFormReloadsToItself) {
  write("fixture.ini", fixture);
  ini_open(String("fixture.ini"));
  ini_document.changed = 1;
  ini_save(ini_document);
  const std::string first = read("fixture.ini");
  ini_open(String("fixture.ini"));
  ini_document.changed = 1;
  ini_save(ini_document);
  EXPECT_EQ(read("fixture.ini"), first);
}

TEST_F(Ini, MissingFileIsCreatedUnderItsOwnName) {
  ini_open(String("new.ini"));  // not on disk, not in the archive
  EXPECT_EQ(ini_document.sections.count, 0);
  EXPECT_STREQ(ini_document.path.data, "new.ini");
  ini_put_or_delete(String("S"), String("k"), String("v"));
  ini_open(String("other.ini"));
  EXPECT_EQ(read("new.ini"), "[S]\r\nk=v\r\n");
  EXPECT_FALSE(std::filesystem::exists("other.ini"));
}

// Any bytes as a String, NULs included.
String text_of(const std::string& bytes) {
  String text;
  string_append_bytes(text, bytes.data(), static_cast<uint32_t>(bytes.size()));
  return text;
}

// What a put accepts, a save and a reload give back exactly; a put the
// reader would not give back (a section name ends at a blank, "=" or NUL, a
// key at a blank or "=", a line at CR or LF, a value loses its leading
// blanks and trailing bytes 0 to 31, a line beginning ";" or "[" holds no
// key) is refused with one line and changes nothing.
TEST_F(Ini, APutIsTakenOnlyWhenAReloadGivesItBackAsItWasPut) {
  struct Case {
    std::string section, key, value;
    const char* refusal;  // the line's reason; nullptr: taken
  };
  const std::string nul(1, '\0');
  const Case cases[] = {
      {"s", "k", "line1\r\n[evil]\r\nx=1", "the value holds a line break"},
      {"s", "k", "cr\ralone", "the value holds a line break"},
      {"s", "a=b", "v", "the key holds \"=\""},
      {"s", "a b", "v", "the key holds a blank"},
      {"s", "tab\tkey", "v", "the key holds a blank"},
      {"s", ";k", "v", "the key begins with \";\""},
      {"s", "[k", "v", "the key begins with \"[\""},
      {"s", nul + "k", "v", "the key begins with a NUL byte"},
      {"s", "k\n", "v", "the key holds a line break"},
      {"my section", "k", "v", "the section name holds a blank"},
      {"a=b", "k", "v", "the section name holds \"=\""},
      {"s" + nul + "x", "k", "v", "the section name holds a NUL byte"},
      {"s\r", "k", "v", "the section name holds a line break"},
      {"s", "k", "  leading blanks", "the value begins with a blank"},
      {"s", "k", "trailing tab\t", "the value ends in a byte 0 to 31"},
      {"s", "k", "trailing NUL" + nul, "the value ends in a byte 0 to 31"},
      {"s", "k", "\x01", "the value ends in a byte 0 to 31"},
      // Taken, and given back byte for byte.
      {"s", "k", "plain", nullptr},
      {"s", "#x", "inner  blanks and a trailing blank ", nullptr},
      {"s", "k]", "a=b=c", nullptr},
      {"a]", "k", "[not a section]", nullptr},
      {"]", "k", ";not a comment", nullptr},
      {"", "top", "the section with the empty name", nullptr},
      {"s", "k" + nul + "x", "a NUL" + nul + "inside", nullptr},
      {"s", "high\xC3\xA9", "\xFF\x7F", nullptr},
      {"s", "long", std::string(5000, 'v'), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.section) + " " + testing::PrintToString(c.key) + " " +
                 testing::PrintToString(c.value));
    write("put.ini", "[kept]\r\nold=1\r\n");
    ini_open(String("put.ini"));
    testing::internal::CaptureStdout();
    const bool taken = ini_put(ini_document, text_of(c.section), text_of(c.key), text_of(c.value));
    const std::string printed = testing::internal::GetCapturedStdout();
    ini_open(String("put.ini"));  // the save, and a reload
    const char* rule = "what a put takes, a save and a reload give back exactly";
    if (c.refusal) {
      EXPECT_FALSE(taken) << "a put that a reload would not give back is refused";
      EXPECT_NE(printed.find(std::string(": ") + c.refusal + "\n"), std::string::npos)
          << "a refused put says why in one line; it printed: " << printed;
      EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
      EXPECT_EQ(read("put.ini"), "[kept]\r\nold=1\r\n") << "a refused put changes nothing";
      continue;
    }
    EXPECT_TRUE(taken) << rule;
    EXPECT_EQ(printed, "");
    const int32_t s = ini_find_section(ini_document, c.section.c_str());
    ASSERT_GE(s, 0);
    const IniSection& section = ini_document.sections.data[s];
    EXPECT_EQ(std::string(section.name.data, section.name.length), c.section) << rule;
    const int32_t e = ini_find_entry(section, c.key.c_str());
    ASSERT_GE(e, 0) << rule;
    const IniEntry& entry = section.entries.data[e];
    EXPECT_EQ(std::string(entry.key.data, entry.key.length), c.key) << rule;
    EXPECT_EQ(std::string(entry.value.data, entry.value.length), c.value) << rule;
    EXPECT_EQ(get("kept", "old"), "1");
    EXPECT_EQ(ini_document.sections.count, 2) << "no section appears that no put made";
  }
}

// A document from the program's archive is saved under the name it was
// opened by (file_write_back_test), or says why it cannot be.
TEST_F(Ini, ArchiveDocumentThatCannotBeSavedSaysSo) {
  ini_open(String("media/packed.ini"));
  EXPECT_EQ(get("p", "K"), "v");
  ini_put_or_delete(String("P"), String("k"), String("changed"));
  testing::internal::CaptureStdout();
  ini_open(String("other.ini"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "can't write to file: media/packed.ini: no such file or directory\n"
            "can't load \"other.ini\": no such file\n");
  EXPECT_EQ(listing(), "prog ");
}

// A removal is saved like a put and keeps everything else in its order, so
// that of duplicates the first stays the one found.
TEST_F(Ini, ARemovalIsSavedAndKeepsTheOrder) {
  struct Case {
    const char* text;
    const char* section;
    const char* key;  // "": the section goes
    const char* saved;
    const char* probe_section;
    const char* probe_key;
    const char* probe_value;
  };
  const Case cases[] = {
      {"[A]\nk=1\n[B]\nk=2\n[C]\nk=3\n", "a", "", "[B]\r\nk=2\r\n[C]\r\nk=3\r\n", "B", "k", "2"},
      {"[s]\r\nx=0\r\nk=first\r\nk=second\r\n", "s", "x", "[s]\r\nk=first\r\nk=second\r\n", "s", "k", "first"},
      {"[x]\r\nj=1\r\n[a]\r\nk=first\r\n[y]\r\nj=1\r\n[a]\r\nk=second\r\n", "x", "",
       "[a]\r\nk=first\r\n[y]\r\nj=1\r\n[a]\r\nk=second\r\n", "a", "k", "first"},
      {"[s]\r\nk=first\r\nk=second\r\nk=third\r\n", "s", "k", "[s]\r\nk=second\r\nk=third\r\n", "s", "k", "second"},
      {"[A]\nk=1\n", "nowhere", "", "[A]\nk=1\n", "A", "k", "1"},  // nothing removed, nothing saved
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + " " + c.key);
    write("s.ini", c.text);
    ini_open(String("s.ini"));
    EXPECT_TRUE(ini_put_or_delete(String(c.section), String(c.key), String("")));
    EXPECT_EQ(get(c.probe_section, c.probe_key), c.probe_value) << "a removal changes no other value";
    ini_open(String("s.ini"));  // the save, and a reload
    EXPECT_EQ(read("s.ini"), c.saved) << "a removal keeps what it did not remove, in its order";
    EXPECT_EQ(get(c.probe_section, c.probe_key), c.probe_value) << "a removal changes no other value";
  }
}

// A document that no save would write takes no change: neither a put nor a
// removal, each refused in one line.
TEST_F(Ini, ADocumentNoSaveWouldWriteTakesNoChange) {
  static const char text[] = "[s]\r\nk=1\r\n[t]\r\nj=2\r\n";
  const MemoryFile block(reinterpret_cast<const uint8_t*>(text), sizeof text - 1);
  struct Case {
    const char* document;  // "" for none open
    const char* section;
    const char* key;  // "": the section goes
    const char* why;
  };
  const Case cases[] = {
      {block.name(), "s", "k", "a memory block is never written"},
      {block.name(), "t", "", "a memory block is never written"},
      {"", "s", "k", "no file is open"},
      {"", "t", "", "no file is open"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.document) + " " + c.section + " " + c.key);
    ini_open(String(c.document));
    const int32_t sections = ini_document.sections.count;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(ini_put_or_delete(String(c.section), String(c.key), String(*c.key ? "2" : "")))
        << "a change no save would keep is refused";
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, std::string("can't put [") + c.section + "] " + c.key + ": " + c.why + "\n");
    EXPECT_EQ(ini_document.sections.count, sections) << "a refused change changes nothing";
    EXPECT_EQ(ini_document.changed, 0) << "a refused change changes nothing";
  }
}

// The bytes ini_load asks for to read `text`.
int64_t bytes_to_load(const std::string& text) {
  TempFolderTest::write("long.ini", text);
  IniDocument document;
  const int64_t before = allocation_log.bytes;
  ini_load(document, String("long.ini"));
  return allocation_log.bytes - before;
}

std::string keys_in_one_section(int n) {
  std::string text = "[s]\n";
  for (int k = 0; k < n; ++k) text += "k" + std::to_string(k) + "=v\n";
  return text;
}

std::string sections_of_one_key(int n) {
  std::string text;
  for (int k = 0; k < n; ++k) text += "[s" + std::to_string(k) + "]\nk=v\n";
  return text;
}

// Every shape of text loads within the reader's stated rule: what the load
// holds never passes INI_LOAD_RULE's bytes per byte read (and its constant).
TEST_F(Ini, EveryShapeLoadsWithinItsRule) {
  const struct {
    const char* what;
    std::string text;
  } shapes[] = {
      {"one-key sections", sections_of_one_key(10000)},
      {"unnamed one-key sections", [] {
         std::string text;
         for (int k = 0; k < 20000; ++k) text += "[]\rk=v\r";
         return text;
       }()},
      {"many keys", keys_in_one_section(20000)},
      {"long keys", "[s]\n" + std::string(200000, 'k') + "=v\n"},
      {"entries before any section", [] {
         std::string text;
         for (int k = 0; k < 20000; ++k) text += "k=v\r";
         return text;
       }()},
      {"sections without entries", std::string(50000, '[')},
  };
  for (const auto& shape : shapes) {
    write("shape.ini", shape.text);
    IniDocument document;
    LoadScope scope(INI_LOAD_RULE);
    EXPECT_TRUE(ini_load(document, String("shape.ini"))) << shape.what;
    EXPECT_GT(document.sections.count + static_cast<int32_t>(shape.text[0] == '['), 0) << shape.what;
  }
}

// Reading takes storage in proportion to the text: no list moves all it
// holds at every fixed step.
TEST_F(Ini, ReadingTakesStorageInProportionToTheText) {
  struct Case {
    const char* what;
    std::string (*text)(int);
    int n;
    int times;
  };
  for (const Case& c : {Case{"keys", keys_in_one_section, 2048, 8}, Case{"sections", sections_of_one_key, 256, 16}}) {
    const int64_t small = bytes_to_load(c.text(c.n));
    const int64_t large = bytes_to_load(c.text(c.times * c.n));
    EXPECT_LT(large, small * c.times * 9 / 8) << c.what << ": " << small << " then " << large;
  }
}

// A loaded document's lists are sized from the counts in the text: each
// holds exactly what was read, however many sections there are.
TEST_F(Ini, LoadedListsAreSizedFromTheirCounts) {
  write("room.ini", keys_in_one_section(600) + sections_of_one_key(9));
  ini_open(String("room.ini"));
  ASSERT_EQ(ini_document.sections.count, 10);
  EXPECT_EQ(ini_document.sections.capacity, 10);
  EXPECT_EQ(ini_document.sections.data[0].entries.count, 600);
  EXPECT_EQ(ini_document.sections.data[0].entries.capacity, 600);
  EXPECT_EQ(ini_document.sections.data[9].entries.count, 1);
  EXPECT_EQ(ini_document.sections.data[9].entries.capacity, 1);
  EXPECT_EQ(get("S8", "K"), "v");
  EXPECT_EQ(get("s", "k599"), "v");
}

// What a load says: one line for a file that is not there, and one line for
// the first line of a file that is not a section, a key or a comment.
TEST_F(Ini, LoadSaysOneLine) {
  struct Case {
    const char* what;
    std::string text;  // "": no such file
    const char* printed;
  };
  const Case cases[] = {
      {"missing", "", "can't load \"said.ini\": no such file\n"},
      {"well formed", "; c\n\n[ Main ]\nk = v\nkey=\n[a=b]\nw=1\n", ""},
      {"section without its bracket", "[screen\nwidth=320\n", "said.ini: line 1 is not a section, a key or a comment\n"},
      {"key without a value", "[s]\nwidth=320\nheight 240\n", "said.ini: line 3 is not a section, a key or a comment\n"},
      {"binary", "[s]\r\n\x01\x02\xff\r\nk=v\r\n", "said.ini: line 2 is not a section, a key or a comment\n"},
      {"only the first of many", "a\nb\nc\n", "said.ini: line 1 is not a section, a key or a comment\n"},
      {"CR LF across two pieces read", "[s]\nk=" + std::string(4089, 'v') + "\r\nheight 240\n",
       "said.ini: line 3 is not a section, a key or a comment\n"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove("said.ini");
    if (!c.text.empty()) write("said.ini", c.text);
    testing::internal::CaptureStdout();
    ini_open(String("said.ini"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.what;
  }
  // A name with a line end and an escape in it is shown escaped, on one line.
  const std::string odd = "said\r\n\x1b[2J.ini";
  write(odd, "a\n");
  testing::internal::CaptureStdout();
  ini_open(String(odd.c_str()));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "said\\x0D\\x0A\\x1B[2J.ini: line 1 is not a section, a key or a comment\n");
  std::filesystem::remove(odd);
}

// A load whose memory is refused, at any of its allocations, by the system
// or by the load's budget, answers false, says so in one line and holds
// nothing: a later change is refused at the put and at the save, in one
// line each, and never written over the file it could not read.
TEST_F(Ini, RefusedMemoryLeavesAnEmptyDocumentThatIsNeverSaved) {
  const std::string text = "[a]\nk=v\nl=w\n[b]\nm=x\n" + std::string(5000, ';') + "\nlong=" +
                           std::string(5000, 'v') + "\n";
  write("full.ini", text);
  const struct {
    const char* what;
    void (*refuse)(int64_t k);  // refuses the k-th from now; 0 refuses none
  } refusers[] = {
      {"system", [](int64_t k) {
         allocation_log.fail_in = k;
         allocation_log.fail_next = false;
       }},
      {"budget", [](int64_t k) {
         load_faults.charges = 0;
         load_faults.refuse = k;
       }},
  };
  const String name("full.ini");
  for (const auto& refuser : refusers) {
    IniDocument document;
    bool loaded = false;
    for (int64_t k = 1; !loaded && k < 1000; ++k) {
      testing::internal::CaptureStdout();
      refuser.refuse(k);
      loaded = ini_load(document, name);
      refuser.refuse(0);
      const std::string printed = testing::internal::GetCapturedStdout();
      if (loaded) break;
      EXPECT_EQ(printed, "can't load \"full.ini\": out of memory\n") << refuser.what << k;
      EXPECT_EQ(document.sections.count, 0) << refuser.what << k;
      EXPECT_EQ(document.sections.data, nullptr) << refuser.what << k;
      testing::internal::CaptureStdout();
      EXPECT_FALSE(ini_put(document, String("a"), String("k"), String("changed"))) << refuser.what << k;
      document.changed = 1;  // as if it were changed all the same
      EXPECT_FALSE(ini_save(document)) << refuser.what << k;
      EXPECT_EQ(testing::internal::GetCapturedStdout(),
                "can't put [a] k: its file was not read whole\n"
                "can't write to file: full.ini: it was not read whole\n");
      EXPECT_EQ(read("full.ini"), text) << refuser.what << k;
    }
    EXPECT_TRUE(loaded) << refuser.what;
    EXPECT_EQ(document.sections.count, 2) << refuser.what;
  }
}

}  // namespace
