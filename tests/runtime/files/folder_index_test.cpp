#include "runtime/files/folder_index.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>

#include "runtime/files/file_names.h"
#include "temp_folder.h"

namespace {

int folder_reads = 0;

class Folders : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    folder_reads = 0;
    plain_open_ = open_folder;
    open_folder = [](const char* path) {
      ++folder_reads;
      return opendir(path);
    };
  }
  void TearDown() override {
    open_folder = plain_open_;
    TempFolderTest::TearDown();
  }

 private:
  DIR* (*plain_open_)(const char*) = nullptr;
};

// The index answers every name as the file-name policy does on disk.
TEST_F(Folders, FindsWhatThePolicyFinds) {
  std::filesystem::create_directories("media/deep");
  write("Title.PNG", "");
  write("media/TITLE.png", "");
  write("media/title.PNG", "");  // two case variants: the one read first wins
  write("media/deep/x", "");
  FolderIndex folders;
  for (const char* request : {"title.png", "Title.PNG", "TITLE.PNG", "media/title.png", "media/TITLE.png",
                              "./media/Title.png", "media/deep/X", "media/../title.png", "media/", "media",
                              "Media/title.png", "missing", "media/missing", "nowhere/x", "", "/", "/tmp"}) {
    char policy[kPathSize] = "unchanged";
    char indexed[kPathSize] = "unchanged";
    const PathKind expected = find_spelling(request, policy);
    EXPECT_EQ(folders.find(request, indexed), expected) << request;
    EXPECT_STREQ(indexed, policy) << request;
  }
}

// Each folder is read once however many names are looked up in it, however
// its name is spelt; a folder that is not there is never opened.
TEST_F(Folders, EachFolderIsReadOnce) {
  std::filesystem::create_directories("a");
  std::filesystem::create_directories("b");
  for (int k = 0; k < 100; ++k) write("a/f" + std::to_string(k), "");
  FolderIndex folders;
  char out[kPathSize];
  for (int k = 0; k < 1000; ++k) {
    for (const char* spelling : {"a/", "./a/", "a//", "a/./", "a/.//", "b/../a/"}) {
      folders.find((spelling + ("F" + std::to_string(k))).c_str(), out);
    }
    folders.find(("b/g" + std::to_string(k)).c_str(), out);
    folders.find(("none/g" + std::to_string(k)).c_str(), out);
  }
  EXPECT_EQ(folder_reads, 2);
  EXPECT_EQ(folders.folders_read(), 2u);
  EXPECT_EQ(folders.find("a/.//F99", out), PathKind::regular);
  EXPECT_STREQ(out, "a/.//f99");
  EXPECT_EQ(folder_reads, 2);
}

// A folder's listing is held at the cost of the load that reads it: past
// the load's budget it is not held, and its names are not found.
TEST_F(Folders, ListingsAreChargedToTheLoad) {
  std::filesystem::create_directories("a");
  for (int k = 0; k < 2000; ++k) write("a/f" + std::to_string(k), "");
  char out[kPathSize];
  const struct {
    int64_t constant;
    PathKind found;
  } budgets[] = {{4096, PathKind::none}, {int64_t{1} << 20, PathKind::regular}};
  for (const auto& budget : budgets) {
    LoadScope scope(LoadRule{0, budget.constant});
    FolderIndex folders;
    EXPECT_EQ(folders.find("a/F1999", out), budget.found) << budget.constant;
    EXPECT_EQ(scope.refused(), budget.found == PathKind::none) << budget.constant;
    if (budget.found == PathKind::regular) {
      EXPECT_GT(scope.budget().peak(), 2000 * 4);
    }
  }
}

}  // namespace
