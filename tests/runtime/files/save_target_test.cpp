// A save replaces the file it was opened for, and only that: the file a
// document or a channel was opened under stays its target whatever folder the
// program changes to before the save; a name that is a symbolic link is saved
// through to what it points at (the link stays); any name the system takes
// can be saved; a file its saver may not write is not replaced.
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <vector>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/files/directory_commands.h"
#include "runtime/files/file_channels.h"
#include "runtime/files/ini_document.h"
#include "runtime/files/line_file.h"
#include "runtime/files/write_file.h"
#include "save_failures.h"
#include "temp_folder.h"

namespace {

class SaveTarget : public TempFolderTest {
 protected:
  void TearDown() override {
    ini_document.changed = 0;
    ini_load(ini_document, String(""));
    line_file.changed = 0;
    linefile_open(line_file, nullptr);
    file_close_all();
    TempFolderTest::TearDown();
  }
};

// Each writer opens `file` in the current folder and changes it; its save
// runs after the program moved to another folder that holds a file of the
// same name.
TEST_F(SaveTarget, ASaveGoesToTheFileItWasOpenedForAfterAChangeOfFolder) {
  struct Writer {
    const char* what;
    const char* file;
    const char* old_bytes;
    const char* new_bytes;
    std::function<void()> open;
    std::function<bool()> save;
  };
  const Writer writers[] = {
      {"INI document", "settings.ini", "[s]\r\nk=old\r\n", "[s]\r\nk=new\r\n",
       [] {
         ini_open(String("settings.ini"));
         ini_put_or_delete(String("s"), String("k"), String("new"));
       },
       [] { return ini_save(ini_document); }},
      {"line file", "notes.txt", "old\r\n", "new\r\n", [] { linefile_put("notes.txt", 0, String("new")); },
       [] { return linefile_open(line_file, nullptr) == 0; }},
      {"file channel", "values.bin", "old", "new",
       [] {
         file_open(2, String("values.bin"), 0);
         file_write_bytes(2, String("new"));
       },
       [] { return file_close(2) == 1; }},
  };
  const std::string precious = "the other folder's own file";
  for (const Writer& w : writers) {
    SCOPED_TRACE(w.what);
    std::filesystem::create_directories("away");
    write(w.file, w.old_bytes);
    write(std::string("away/") + w.file, precious);
    w.open();
    change_directory(String("away"));
    testing::internal::CaptureStdout();
    const bool saved = w.save();
    const std::string printed = testing::internal::GetCapturedStdout();
    change_directory(String(".."));
    const char* rule = "a save replaces the file it was opened for, whatever folder is current at the save";
    EXPECT_TRUE(saved) << printed;
    EXPECT_EQ(printed, "");
    EXPECT_EQ(read(w.file), w.new_bytes) << rule;
    EXPECT_EQ(read(std::string("away/") + w.file), precious) << rule;
    EXPECT_EQ(listing("away"), std::string(w.file) + " ") << "nothing is left in the other folder";
    std::filesystem::remove_all("away");
    EXPECT_EQ(listing(), std::string(w.file) + " ") << "nothing is left beside the file";
    std::filesystem::remove(w.file);
  }
}

// What stands at the name decides what a save replaces; the link itself is
// never replaced by a file.
TEST_F(SaveTarget, ASaveReplacesWhatTheNameLeadsTo) {
  const std::string long_name = std::string(250, 'n') + ".ini";  // 254 bytes: the system takes up to 255
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::string name;      // what the save is given
    const char* reason;    // the line's reason; null: the save holds
    std::string replaced;  // where the new bytes are afterwards (or the old ones stay)
    bool as_a_user;        // the save runs as a user whom permissions stop
  };
  const Case cases[] = {
      {"a live link", [] { (void)!symlink("real.ini", "live.ini"); write("real.ini", "old"); }, "live.ini", nullptr,
       "real.ini", false},
      {"a dangling link", [] { (void)!symlink("made.ini", "dangling.ini"); }, "dangling.ini", nullptr, "made.ini", false},
      {"a link into a missing folder", [] { (void)!symlink("gone/x.ini", "lost.ini"); }, "lost.ini",
       "no such file or directory", "gone/x.ini", false},
      {"a link to itself", [] { (void)!symlink("loop.ini", "loop.ini"); }, "loop.ini", "too many levels of symbolic links",
       "", false},
      {"a name of 254 bytes", [&long_name] { write(long_name, "old"); }, long_name, nullptr, long_name, false},
      {"a file its saver may not write", [] { write("fixed.ini", "old"); chmod("fixed.ini", 0444); }, "fixed.ini",
       "permission denied", "fixed.ini", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    chmod(".", 0777);  // the folder takes new files from anyone
    c.arrange();
    struct stat before;
    const bool was_link = lstat(c.name.c_str(), &before) == 0 && S_ISLNK(before.st_mode);
    const std::string old_bytes = c.replaced.empty() ? "" : read(c.replaced);
    const auto save = [&c] {
      FileStream file;
      if (!open_write_file(file, c.name.c_str())) return 0;
      stream_write(file, "new", 3);
      return static_cast<int>(close_write_file(file));
    };
    testing::internal::CaptureStdout();
    const int answer = c.as_a_user ? save_failures_detail::run_as_a_user(save) : save();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(answer, c.reason ? 0 : 1) << printed;
    EXPECT_EQ(printed, c.reason ? "can't write to file: " + c.name + ": " + c.reason + "\n" : "");
    if (!c.replaced.empty()) {
      EXPECT_EQ(read(c.replaced), c.reason ? old_bytes : "new") << "a save replaces what its name leads to";
    }
    struct stat after;
    EXPECT_EQ(was_link, lstat(c.name.c_str(), &after) == 0 && S_ISLNK(after.st_mode))
        << "a save through a link keeps the link";
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
      EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << "left " << entry.path();
    }
    for (const auto& entry : std::filesystem::directory_iterator(".")) std::filesystem::remove_all(entry.path());
  }
}

// `length` bytes of name: `start` (a folder that is there, ending in '/'),
// then folders of up to 200 bytes made as needed, then the file's own name,
// every part within the system's 255.
std::string name_of_length(const std::string& start, size_t length) {
  std::string name = start;
  while (length - name.size() > 250) {
    name += std::string(std::min<size_t>(200, length - name.size() - 50), 'd');
    std::filesystem::create_directory(name);
    name += "/";
  }
  return name + std::string(length - name.size(), 'f');
}

// Any name the system takes can be saved: absolute and relative names up to
// the system's 4,095 bytes, and a short name from a current folder deeper
// than 1,024 or 4,096 bytes; a name past the system's limit fails with its
// reason in one line, and changes nothing.
TEST_F(SaveTarget, AnyNameTheSystemTakesCanBeSaved) {
  struct Writer {
    const char* what;
    std::function<void(const std::string&)> open;  // the name it saves, as the program gives it
    std::function<int(const std::string&)> save;
  };
  static std::string source;
  source = folder_.string() + "/source";
  const auto nothing = [](const std::string&) {};
  const Writer writers[] = {
      {"file channel", nothing,
       [](const std::string& name) {
         if (file_open(2, String(name.c_str()), 0) == 0) return 0;
         file_write_bytes(2, String("new"));
         return static_cast<int>(file_close(2));
       }},
      {"file copy", nothing, [](const std::string& name) { return static_cast<int>(file_copy(String(source.c_str()), String(name.c_str()))); }},
      // Its load of a name that is not there (whose line is the resolver's) holds the folder.
      {"INI document",
       [](const std::string& name) {
         ini_load(ini_document, String(name.c_str()));
         ini_put_or_delete(String("s"), String("k"), String("new"));
       },
       [](const std::string&) { return ini_save(ini_document) ? 1 : 0; }},
  };
  const std::string top = folder_.string() + "/";
  write("source", "new");
  struct Case {
    std::string what;
    size_t depth;  // of the current folder at the save, made below the test's folder; 0: the test's folder
    std::string name;
    const char* reason;  // null: the save holds
  };
  // A folder of 200-byte names `depth` bytes deep is made, entered and
  // removed a step at a time: the system takes no name of its whole depth.
  const size_t kStep = 201;
  const auto enter_deep = [&](size_t depth, bool make) {
    for (size_t at = top.size(); at < depth; at += kStep) {
      if (make) mkdir(std::string(200, 'p').c_str(), 0755);
      if (chdir(std::string(200, 'p').c_str()) != 0) return false;
    }
    return true;
  };
  std::vector<Case> cases;
  for (const size_t length : {1011, 1023, 1024, 2000, 4095}) {
    cases.push_back({"absolute, " + std::to_string(length) + " bytes", 0, name_of_length(top, length), nullptr});
  }
  cases.push_back({"relative, 4,095 bytes", 0, name_of_length("", 4095), nullptr});
  cases.push_back({"absolute, 4,096 bytes", 0, name_of_length(top, 4096), "file name too long"});
  for (const size_t depth : {1100, 4300}) {
    ASSERT_TRUE(enter_deep(depth, true));
    ASSERT_EQ(chdir(folder_.c_str()), 0);
    cases.push_back({"from a current folder " + std::to_string(depth) + " bytes deep", depth, "save.ini", nullptr});
  }
  for (const Writer& w : writers) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(w.what) + ", " + c.what);
      ASSERT_TRUE(enter_deep(c.depth, false));
      testing::internal::CaptureStdout();
      w.open(c.name);
      testing::internal::GetCapturedStdout();
      testing::internal::CaptureStdout();
      const int answer = w.save(c.name);
      const std::string printed = testing::internal::GetCapturedStdout();
      const std::string shown = c.name.size() > 60 ? c.name.substr(c.name.size() - 60) : c.name;
      if (c.reason) {
        EXPECT_EQ(answer, 0);
        EXPECT_NE(printed.find(std::string(": ") + c.reason + "\n"), std::string::npos) << printed;
        EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
      } else {
        EXPECT_EQ(answer, 1) << "the save of ..." << shown << " failed: " << printed;
        EXPECT_EQ(printed, "");
        const int file = open(c.name.c_str(), O_RDONLY);
        EXPECT_GE(file, 0) << "nothing at ..." << shown;
        if (file >= 0) close(file);
        unlink(c.name.c_str());
      }
      ASSERT_EQ(chdir(folder_.c_str()), 0);
      ini_document.changed = 0;
      ini_load(ini_document, String(""));
    }
  }
  // Out of the deep folders again, a step at a time.
  ASSERT_TRUE(enter_deep(4300, false));
  for (size_t at = top.size(); at < 4300; at += kStep) {
    ASSERT_EQ(chdir(".."), 0);
    rmdir(std::string(200, 'p').c_str());
  }
}

}  // namespace
