// Only regular files are read: a FIFO, a folder, a device or a link to one
// is refused by every reader in one line, before anything could block on it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "resolver_fixture.h"
#include "runtime/files/file_channels.h"
#include "runtime/files/file_names.h"
#include "runtime/files/file_stream.h"
#include "runtime/files/folder_index.h"
#include "runtime/files/ini_document.h"
#include "runtime/files/line_file.h"

namespace {

class SpecialFiles : public ResolverFolderTest {
 protected:
  void SetUp() override {
    ResolverFolderTest::SetUp();
    ASSERT_EQ(mkfifo("fifo", 0600), 0);
    ASSERT_EQ(mkfifo("held", 0600), 0);
    // A FIFO with a writer: opening it to read would not block, so only
    // the refusal itself keeps it from being read.
    writer_ = open("held", O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer_, 0);
    std::filesystem::create_directory("folder");
    std::filesystem::create_symlink("/dev/null", "device");
    std::filesystem::create_symlink("fifo", "link");
  }
  void TearDown() override {
    close(writer_);
    line_file.changed = 0;
    linefile_open(line_file, nullptr);
    ResolverFolderTest::TearDown();
  }
  int writer_ = -1;
};

TEST_F(SpecialFiles, AreRefusedInOneLineByEveryReader) {
  const std::string refused = "\": not a regular file\n";
  struct Reader {
    const char* what;
    std::function<bool(const char*)> reads;
    std::string before, after;  // the line: before + name + after
  };
  char out[1024];
  const Reader readers[] = {
      {"resolver", [&](const char* name) { return resolve_resource(asset_resolver, name, out, 1) == 1; },
       "can't load \"", refused},
      {"indexed resolver",
       [&](const char* name) {
         FolderIndex folders;
         return resolve_resource(asset_resolver, name, out, 1, nullptr, &folders) == 1;
       },
       "can't load \"", refused},
      {"INI",
       [](const char* name) {
         IniDocument document;
         return ini_load(document, String(name));
       },
       "can't load \"", refused},
      {"line file", [](const char* name) { return linefile_open(line_file, name) == 0; }, "can't load \"", refused},
      {"stream",
       [](const char* name) {
         FileStream stream;
         return stream_open(stream, name) == 1;
       },
       "request: \"", "\" is not a regular file\n"},
  };
  for (const char* name : {"held", "fifo", "FIFO", "folder", "device", "link"}) {
    for (const Reader& reader : readers) {
      testing::internal::CaptureStdout();
      EXPECT_FALSE(reader.reads(name)) << reader.what << " " << name;
      EXPECT_EQ(testing::internal::GetCapturedStdout(), reader.before + name + reader.after)
          << reader.what << " " << name;
    }
  }
}

// What is there but could not be read is never written over, whatever
// writes: a change to a line file or an INI document read from it is refused
// at the put (the save would refuse it), and a channel does not open it to
// append.
TEST_F(SpecialFiles, NoWriterWritesOverWhatItCouldNotRead) {
  const std::string load_line = "can't load \"held\": not a regular file\n";
  struct Writer {
    const char* what;
    std::function<bool()> writes;
    std::string lines;
  };
  const Writer writers[] = {
      {"line file",
       [] { return linefile_put("held", 0, String("x")) == 0 && linefile_open(line_file, nullptr) == 0; },
       load_line + "can't put line 0 of held: it was not read whole\n"},
      {"INI",
       [] {
         IniDocument document;
         ini_load(document, String("held"));
         return ini_put(document, String("s"), String("k"), String("v")) && ini_save(document);
       },
       load_line + "can't put [s] k: its file was not read whole\n"},
      {"appending channel", [] { return file_open(3, String("held"), -1) == 1; },
       "can't write to file: held: it is not a regular file\n"},
  };
  for (const Writer& writer : writers) {
    SCOPED_TRACE(writer.what);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(writer.writes());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), writer.lines);
    struct stat info;
    ASSERT_EQ(lstat("held", &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
  }
}

// A name that was a regular file when it was looked up, and is something
// else by the time it is opened (put in its place through the seam right
// before the open): the open does not wait for a FIFO's writer, and what it
// opened is refused by its own kind, never read. Each reader is run on a
// thread of its own, bounded: an open that waits is ended by a writer, and
// fails the test.
TEST_F(SpecialFiles, SomethingPutInPlaceBeforeTheOpenIsNeverRead) {
  struct Swap {
    const char* what;
    void (*put)(const char* path);
  };
  static const Swap swaps[] = {
      {"a FIFO without a writer", [](const char* path) { ASSERT_EQ(mkfifo(path, 0600), 0); }},
      {"a folder", [](const char* path) { std::filesystem::create_directory(path); }},
  };
  static const Swap* swap = nullptr;
  char out[1024];
  struct Reader {
    const char* what;
    std::function<bool()> reads;
    std::string line;
  };
  const Reader readers[] = {
      {"stream", [] {
         FileStream stream;
         return stream_open(stream, "swapped") == 1;
       },
       "request: \"swapped\" is not a regular file\n"},
      {"resolver", [&out] { return resolve_resource(asset_resolver, "swapped", out, 1) == 1; },
       "can't load \"swapped\": not a regular file\n"},
  };
  for (const Swap& each : swaps) {
    for (const Reader& reader : readers) {
      SCOPED_TRACE(testing::Message() << each.what << ", " << reader.what);
      write("swapped", "a regular file when it is looked up");
      swap = &each;
      before_regular_open = [](const char* path) {
        if (!swap || std::string(path) != "swapped") return;
        std::filesystem::remove(path);
        swap->put(path);
        swap = nullptr;
      };
      testing::internal::CaptureStdout();
      std::promise<bool> answered;
      std::future<bool> answer = answered.get_future();
      std::thread opening([&] { answered.set_value(reader.reads()); });
      const bool waited = answer.wait_for(std::chrono::seconds(5)) != std::future_status::ready;
      if (waited) close(open("swapped", O_WRONLY | O_NONBLOCK));  // the writer it waits for
      opening.join();
      const std::string printed = testing::internal::GetCapturedStdout();
      before_regular_open = nullptr;
      EXPECT_FALSE(waited) << "a name is opened without waiting for a FIFO's writer (O_NONBLOCK)";
      EXPECT_FALSE(answer.get()) << "only what its descriptor says is a regular file is read";
      EXPECT_EQ(printed, reader.line);
      std::filesystem::remove_all("swapped");
    }
  }
}

}  // namespace
