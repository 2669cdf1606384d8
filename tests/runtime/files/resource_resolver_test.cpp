#include "runtime/files/resource_resolver.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "archive_fixture.h"
#include "runtime/core/load_budget.h"
#include "runtime/files/appended_archive.h"
#include "runtime/files/extraction_folder.h"
#include "runtime/files/file_names.h"
#include "runtime/files/file_stream.h"
#include "runtime/files/folder_index.h"
#include "runtime/files/memory_files.h"
#include "temp_folder.h"

namespace {

// The member "hello.txt" after 8 bytes of program, offsets from the start.
const std::string hello_program = std::string("PROGRAM!") +
    std::string("\x05\x00\x00\x00\x16hello\x11\x00\x00", 13) +           // member at 8, 13 bytes
    std::string("\x09hello.txt\x08\x00\x00\x00\x0D\x00\x00\x00\x00", 19) +  // directory at 21
    std::string("sbX\x15\x00\x00\x00", 7);

class Resolver : public TempFolderTest {
 protected:
  // Every resolving here is inside one load, as a command's is.
  std::unique_ptr<LoadScope> load = std::make_unique<LoadScope>(LoadRule{256, int64_t{64} << 20});
  void TearDown() override {
    context.reset();
    load.reset();
    remove_extraction_folder();
    TempFolderTest::TearDown();
  }
  // A new program file: the context reads its archive anew.
  void use_program(const std::string& bytes) {
    write("prog", bytes);
    context->reset();
    std::strcpy(context->archive_path, "prog");
  }
  int32_t resolve(const char* name, int32_t keep) { return resolve_resource(context.get(), name, out, keep); }
  // Reads what a resolved name opens.
  static std::string contents(const char* name) {
    FileStream stream;
    if (!stream_open(stream, name)) return "<no open>";
    std::string bytes(static_cast<size_t>(stream.size), '\0');
    if (!bytes.empty() && !stream_read(stream, bytes.data(), stream.size)) return "<short>";
    return bytes;
  }

  std::unique_ptr<ResourceResolver> context = std::make_unique<ResourceResolver>();
  char out[1024] = "untouched";
};

TEST_F(Resolver, HelloFixtureIsWhatThePackerMakes) {
  EXPECT_EQ(build_archive("PROGRAM!", {{"hello.txt", pack_member("hello")}}, false), hello_program);
}

TEST_F(Resolver, MemberInMemoryByLastComponentAnyCase) {
  for (const bool from_end : {false, true}) {
    use_program(build_archive("PROGRAM!", {{"hello.txt", pack_member("hello")}}, from_end));
    ASSERT_EQ(resolve("data/HELLO.TXT", 1), 1) << from_end;
    EXPECT_EQ(std::strncmp(out, "mem://       5.", 15), 0) << out;
    EXPECT_EQ(contents(out), "hello");
    EXPECT_EQ(resolve("gfx\\Hello.Txt", 1), 1);
    EXPECT_EQ(contents(out), "hello");
  }
}

// A member is unpacked only inside a load, whose budget it is charged to: a
// command that resolves one with no budget open (one that forgot its
// LoadScope) gets nothing and a line that says why, in memory or as a file;
// a file on disk is only named, and is answered.
TEST_F(Resolver, AMemberIsUnpackedOnlyInsideALoad) {
  use_program(build_archive("PROGRAM!", {{"hello.txt", pack_member("hello")}}, false));
  write("disk.txt", "on disk");
  load.reset();
  for (const int32_t keep : {1, 0}) {
    SCOPED_TRACE(keep);
    testing::internal::CaptureStdout();
    EXPECT_EQ(resolve("hello.txt", keep), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "can't load \"hello.txt\": read outside a load (no budget is open for it)\n");
    EXPECT_EQ(context->kept_buffer, nullptr);
    EXPECT_EQ(context->last_extracted_path[0], '\0');
  }
  EXPECT_EQ(resolve("disk.txt", 1), 1);
  const LoadScope scope(LoadRule{256, 1 << 20});
  EXPECT_EQ(resolve("hello.txt", 1), 1);
  EXPECT_EQ(contents(out), "hello");
}

TEST_F(Resolver, ExtractedFileNamedByTheEntrysLowBytesAndRemovedByTheNextCall) {
  // From the end the offset field is negative: 8 - 47 = -39, unsigned low byte 217, 217 % 26 = 9.
  for (const bool from_end : {false, true}) {
    use_program(build_archive("PROGRAM!", {{"Hello.txt", pack_member("hello")}}, from_end));
    ASSERT_EQ(resolve("hello.txt", 0), 1);
    const std::filesystem::path path(out);
    EXPECT_EQ(path.filename(), from_end ? "sbxJNHello.txt" : "sbxINHello.txt");
    EXPECT_EQ(path.parent_path().string() + "/", extraction_folder());
    EXPECT_EQ(read(out), "hello");
    EXPECT_EQ(std::filesystem::status(path.parent_path()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    EXPECT_EQ(resolve("missing.txt", 0), 0);
    EXPECT_FALSE(std::filesystem::exists(path));
  }
}

TEST_F(Resolver, FileOnDiskWinsAndIsAnsweredByItsSpelling) {
  use_program(hello_program);
  std::filesystem::create_directory("media");
  write("media/hello.txt", "disk");
  ASSERT_EQ(resolve("media/HELLO.txt", 1), 1);
  EXPECT_STREQ(out, "media/hello.txt");
  EXPECT_EQ(contents(out), "disk");
  EXPECT_EQ(context->kept_buffer, nullptr);
}

TEST_F(Resolver, MemoryNamesPassAndBlocksLiveUntilAnotherName) {
  use_program(hello_program);
  ASSERT_EQ(resolve("hello.txt", 1), 1);
  const std::string first = out;
  // A reader that resolves the kept block's own name again still reads it...
  EXPECT_EQ(resolve(first.c_str(), 1), 1);
  EXPECT_EQ(first, out);
  EXPECT_EQ(contents(out), "hello");
  EXPECT_EQ(resolve(first.c_str(), 0), 1);
  EXPECT_EQ(contents(out), "hello");
  // ...and any other name lets it go.
  static const uint8_t bytes[2] = {'h', 'i'};
  MemoryFile block(bytes, 2);
  EXPECT_EQ(resolve(block.name(), 1), 1);
  EXPECT_STREQ(out, block.name());
  EXPECT_EQ(contents(first.c_str()), "<no open>");
  EXPECT_EQ(contents(out), "hi");
  EXPECT_EQ(resolve("", 1), 0);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(resolve(nullptr, 1), 0);
}

TEST_F(Resolver, ChannelsCanTakeTheBlockOver) {
  use_program(hello_program);
  ASSERT_EQ(resolve("hello.txt", 1), 1);
  uint8_t* block = resolver_take_kept_buffer(context.get());
  ASSERT_NE(block, nullptr);
  const std::string name = out;
  resolve("hello.txt", 1);
  EXPECT_EQ(contents(name.c_str()), "hello");  // still alive for its new owner
  unregister_memory_block(block);
  std::free(block);
}

// A name is answered with what it opens: every spelling of one file (on
// disk, with or without a folder index, or a member of the archive) gives
// the same identity, another file another one.
TEST_F(Resolver, EverySpellingOfAFileHasItsIdentity) {
  use_program(build_archive("PROGRAM!", {{"hello.txt", pack_member("hello")}, {"bye.txt", pack_member("bye!")}}, false));
  std::filesystem::create_directories("sub");
  write("cube.ddd", "12345");
  write("other.ddd", "x");
  FolderIndex folders;
  const auto identity_of = [&](const char* name, bool indexed, int64_t* size = nullptr) {
    ResolvedFile found;
    found.size = -1;
    const int32_t answer = resolve_resource(context.get(), name, out, 1, &found, indexed ? &folders : nullptr);
    EXPECT_EQ(answer, found.identity.kind == FileIdentity::Kind::none ? 0 : 1) << name;
    if (size) *size = found.size;
    return found.identity;
  };
  int64_t size = 0;
  const FileIdentity cube = identity_of("cube.ddd", false, &size);
  EXPECT_EQ(cube.kind, FileIdentity::Kind::disk);
  EXPECT_EQ(size, 5);
  for (const bool indexed : {false, true}) {
    const struct {
      const char* asked;
      const char* on_disk;
    } spellings[] = {{"cube.ddd", "cube.ddd"},
                     {"./cube.ddd", "./cube.ddd"},
                     {"CUBE.DDD", "./cube.ddd"},
                     {"sub/../Cube.ddd", "sub/../cube.ddd"},
                     {".//cube.DDD", ".//cube.ddd"}};
    for (const auto& spelling : spellings) {
      EXPECT_EQ(identity_of(spelling.asked, indexed), cube) << spelling.asked << indexed;
      EXPECT_STREQ(out, spelling.on_disk);  // answered by the spelling that opens as written
    }
    EXPECT_NE(identity_of("other.ddd", indexed), cube);
    testing::internal::CaptureStdout();
    EXPECT_EQ(identity_of("sub", indexed).kind, FileIdentity::Kind::none);  // a folder is not read
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "can't load \"sub\": not a regular file\n");
    const FileIdentity hello = identity_of("hello.txt", indexed, &size);
    EXPECT_EQ(hello.kind, FileIdentity::Kind::archive_member);
    EXPECT_EQ(size, 5);
    EXPECT_EQ(identity_of("data/HELLO.TXT", indexed), hello);
    EXPECT_NE(identity_of("bye.txt", indexed), hello);
    EXPECT_EQ(identity_of("missing.txt", indexed).kind, FileIdentity::Kind::none);
  }
  static const uint8_t bytes[2] = {'h', 'i'};
  MemoryFile block(bytes, 2);
  EXPECT_EQ(identity_of(block.name(), false, &size),
            (FileIdentity{FileIdentity::Kind::memory_block, 0, reinterpret_cast<uintptr_t>(bytes)}));
  EXPECT_EQ(size, 2);
}

// With a folder index, a name that opens nothing prints nothing: the caller
// that resolves many names reports them.
TEST_F(Resolver, IndexedMissesAreSilent) {
  FolderIndex folders;
  testing::internal::CaptureStdout();
  EXPECT_EQ(resolve_resource(context.get(), "missing.txt", out, 1, nullptr, &folders), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  testing::internal::CaptureStdout();
  EXPECT_EQ(resolve_resource(context.get(), "missing.txt", out, 1), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "can't load \"missing.txt\": no such file\n");
}

int folder_reads = 0;

// A name found in another letter case is answered by the spelling found, so
// the loader's open reads no folder again; with an index, the folder is read
// once for every name in it however the folder's name is spelt.
TEST_F(Resolver, MatchedSpellingOpensWithoutAnotherFolderRead) {
  use_program(hello_program);
  std::filesystem::create_directories("sub");
  write("cube.ddd", "12345");
  DIR* (*plain_open)(const char*) = open_folder;
  open_folder = [](const char* path) {
    ++folder_reads;
    return opendir(path);
  };
  const char* const names[] = {"CUBE.DDD", "./Cube.ddd", "cube.DDD", "sub/../CUBE.DDD", ".//Cube.Ddd", "sub//../cUBE.ddd"};
  for (const bool indexed : {false, true}) {
    folder_reads = 0;
    FolderIndex folders;
    for (const char* name : names) {
      ASSERT_EQ(resolve_resource(context.get(), name, out, 1, nullptr, indexed ? &folders : nullptr), 1) << name;
      EXPECT_EQ(contents(out), "12345") << name;
    }
    EXPECT_EQ(folder_reads, indexed ? 1 : 6) << indexed;
  }
  open_folder = plain_open;
}

// A failure line names what the program asked for, never the memory-file
// name of the archive member it was handed.
TEST_F(Resolver, FailureLinesNameTheMemberAsAsked) {
  use_program(hello_program);
  for (const char* asked : {"hello.txt", "media/HELLO.TXT", "deep/dir/Hello.txt"}) {
    ASSERT_EQ(resolve(asked, 1), 1);
    ASSERT_TRUE(is_memory_name(out));
    testing::internal::CaptureStdout();
    report_load_failure(out, "not a picture");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string("can't load \"") + asked + "\": not a picture\n");
  }
}

int directory_reads = 0;

// The archive's directory is read once for all the names a context looks
// up, found or missing, until its archive path is set again.
TEST_F(Resolver, ArchiveDirectoryIsReadOnce) {
  void (*plain)() = on_archive_directory_read;
  on_archive_directory_read = [] { ++directory_reads; };
  std::vector<FixtureMember> members;
  for (int k = 0; k < 200; ++k) members.push_back({"m" + std::to_string(k), pack_member("member " + std::to_string(k))});
  const std::string program = build_archive("PROGRAM", members, true);
  write("prog", program);
  std::vector<uint8_t> block(program.begin(), program.end());
  MemoryFile in_memory(block.data(), static_cast<int32_t>(block.size()));
  for (const char* archive : {"prog", in_memory.name()}) {
    std::strcpy(context->archive_path, archive);
    directory_reads = 0;
    for (int k = 0; k < 1000; ++k) {
      const std::string missing = "dir/missing" + std::to_string(k);
      EXPECT_EQ(look_up_resource(context.get(), missing.c_str(), out, 1), 0);
      const std::string member = "DIR/M" + std::to_string(k % 200);
      ASSERT_EQ(resolve(member.c_str(), k % 2), 1) << member;
      EXPECT_EQ(contents(out), "member " + std::to_string(k % 200)) << archive;
    }
    EXPECT_EQ(directory_reads, 1) << archive;
    context->reset();
  }
  on_archive_directory_read = plain;
}

TEST_F(Resolver, ProgramWithoutTagDisablesTheContextForGood) {
  use_program("just a program");
  EXPECT_EQ(resolve("hello.txt", 1), 0);
  EXPECT_EQ(context->enabled, 0);
  write("prog", hello_program);  // not looked at again
  EXPECT_EQ(resolve("hello.txt", 1), 0);
  String path("prog");
  asset_resolver = context.get();
  set_archive_path(path, path);  // until the archive path is set anew
  asset_resolver = nullptr;
  EXPECT_EQ(context->enabled, 1);
  EXPECT_EQ(resolve("hello.txt", 1), 1);
}

TEST_F(Resolver, MissingProgramOrEmptyPathDisables) {
  EXPECT_EQ(resolve("hello.txt", 1), 0);
  EXPECT_EQ(context->enabled, 0);
  context->reset();
  std::strcpy(context->archive_path, "no-such-program");
  EXPECT_EQ(resolve("hello.txt", 1), 0);
  EXPECT_EQ(context->enabled, 0);
  EXPECT_EQ(resolve_resource(nullptr, "hello.txt", out, 1), 0);
}

TEST_F(Resolver, MemberMissingFromAnArchiveKeepsTheContextEnabled) {
  use_program(hello_program);
  EXPECT_EQ(resolve("other.txt", 1), 0);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(context->enabled, 1);
}

TEST_F(Resolver, FirstOfTwoEntriesThatDifferInCase) {
  use_program(build_archive("P", {{"A.TXT", pack_member("first")}, {"a.txt", pack_member("second")}}, false));
  ASSERT_EQ(resolve("a.Txt", 1), 1);
  EXPECT_EQ(contents(out), "first");
}

TEST_F(Resolver, ArchiveInAMemoryBlock) {
  const std::string archive = build_archive("", {{"m.bin", pack_member("block")}}, true);
  MemoryFile block(reinterpret_cast<const uint8_t*>(archive.data()), static_cast<int32_t>(archive.size()));
  std::strcpy(context->archive_path, block.name());
  ASSERT_EQ(resolve("m.bin", 1), 1);
  EXPECT_EQ(contents(out), "block");
}

TEST_F(Resolver, ExtractionRefusesNamesWithControlBytes) {
  use_program(build_archive("P", {{"a\x01z", pack_member("x")}}, false));
  EXPECT_EQ(resolve("a\x01z", 0), 0);
  EXPECT_EQ(resolve("a\x01z", 1), 1);  // in memory the name is harmless
}

// Damaged archives answer "not found" and leave the context enabled.
TEST_F(Resolver, CorruptArchivesAnswerNotFound) {
  const std::string member = pack_member("hello");
  auto with_fields = [&](int64_t offset, int64_t stored, int64_t directory) {
    std::string file = "PROGRAM!" + member + "\x09hello.txt";
    put_le32(file, offset);
    put_le32(file, stored);
    file += '\0';
    file += "sbX";
    put_le32(file, directory);
    return file;
  };
  std::string no_end = "PROGRAM!" + member + "\x09hello.txt";  // directory without its end byte
  put_le32(no_end, 99);
  put_le32(no_end, 13);
  no_end += "sbX";
  put_le32(no_end, 21);
  std::string bad_unpacked = member;
  bad_unpacked.replace(0, 4, "\xFF\xFF\xFF\xFF");
  std::string bad_stream = member;
  bad_stream[5] = 'X';
  bad_stream[4] = '\x01';
  const std::string cases[] = {
      with_fields(8, 13, 1 << 30),    // directory past the end
      with_fields(8, 13, -(1 << 30)), // directory before the start
      with_fields(8, 13, INT_MIN),
      with_fields(8, 13, 30),         // directory inside the trailer
      with_fields(1 << 30, 13, 21),   // member past the end
      with_fields(-8, 13, 21),        // member before the start
      with_fields(8, -1, 21),         // stored size -1
      with_fields(8, INT_MAX, 21),
      with_fields(8, 2, 21),          // too short for its size prefix
      with_fields(30, 13, 21),        // member running into the trailer
      no_end,
      build_archive("P", {{"hello.txt", bad_unpacked}}, false),  // unpacked size 0xFFFFFFFF
      build_archive("P", {{"hello.txt", bad_stream}}, false),    // damaged LZO stream
      "sbX",
      std::string("\x00sbX\x00\x00\x00\x00", 8),
  };
  int i = 0;
  for (const std::string& file : cases) {
    use_program(file);
    EXPECT_EQ(resolve("hello.txt", 1), 0) << "case " << i;
    EXPECT_EQ(resolve("hello.txt", 0), 0) << "case " << i;
    EXPECT_EQ(context->kept_buffer, nullptr);
    ++i;
  }
  // The same bytes as a memory block, read with an end that a file would not have.
  MemoryFile block(reinterpret_cast<const uint8_t*>(no_end.data()), static_cast<int32_t>(no_end.size()));
  context->reset();
  std::strcpy(context->archive_path, block.name());
  EXPECT_EQ(resolve("hello.txt", 1), 0);
  EXPECT_EQ(context->enabled, 1);
}

TEST_F(Resolver, EmptyMemberIsAnEmptyBlock) {
  use_program(build_archive("P", {{"empty", pack_member("")}}, false));
  ASSERT_EQ(resolve("empty", 1), 1);
  EXPECT_EQ(contents(out), "");
}

// A load that finds nothing says which name and why, once; a look-up (a font
// tried under two names, a file opened to see whether it is there) says
// nothing about a name that is nowhere, but still names a damaged member.
TEST_F(Resolver, LoadsThatFindNothingSaySoAndLookUpsDoNot) {
  std::string damaged = pack_member("hello");
  damaged[5] = 'X';
  damaged[4] = '\x01';
  write("on_disk.png", "bytes");
  struct Case {
    const char* what;
    std::string program;  // "" for none
    const char* name;
    int32_t answer;
    std::string load_line, look_up_line;
  };
  const Case cases[] = {
      {"nowhere, no archive", "", "media/titel.png", 0, "can't load \"media/titel.png\": no such file\n", ""},
      {"not in the archive", hello_program, "other.txt", 0, "can't load \"other.txt\": no such file\n", ""},
      {"an empty name", hello_program, "", 0, "", ""},
      {"on disk, in another case", "", "ON_DISK.PNG", 1, "", ""},
      {"in the archive", hello_program, "hello.txt", 1, "", ""},
      {"a damaged member", build_archive("P", {{"hello.txt", damaged}}, false), "hello.txt", 0,
       "can't load \"hello.txt\": its member of the program's archive is damaged\n",
       "can't load \"hello.txt\": its member of the program's archive is damaged\n"},
  };
  for (const Case& c : cases) {
    for (const bool load : {true, false}) {
      context->reset();
      if (!c.program.empty()) use_program(c.program);
      testing::internal::CaptureStdout();
      const int32_t answer = load ? resolve_resource(context.get(), c.name, out, 1)
                                  : look_up_resource(context.get(), c.name, out, 1);
      std::fflush(stdout);
      EXPECT_EQ(testing::internal::GetCapturedStdout(), load ? c.load_line : c.look_up_line) << c.what << load;
      EXPECT_EQ(answer, c.answer) << c.what << load;
    }
  }
}

TEST(ResolverContexts, CreateAndDestroyTheGlobals) {
  create_resource_resolvers();
  ASSERT_NE(music_resolver, nullptr);
  ASSERT_NE(asset_resolver, nullptr);
  set_archive_path(String("a"), String("m"));
  EXPECT_STREQ(asset_resolver->archive_path, "a");
  EXPECT_STREQ(music_resolver->archive_path, "m");
  destroy_resource_resolvers();
  EXPECT_EQ(music_resolver, nullptr);
  EXPECT_EQ(asset_resolver, nullptr);
  destroy_resource_resolvers();
}

}  // namespace
