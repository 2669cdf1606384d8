// A private folder for a fuzz target's files. The code under test runs inside
// it, so missed names on disk stay misses and writes go nowhere else; the
// guard goes back to the folder the fuzzer started in when the input is
// done, so the fuzzer's own relative paths (its corpus, its crash files, its
// fork-mode jobs) keep working. The folder lies on a memory file system where
// there is one (the writers sync every file they close), temporary files and
// extracted archive members go into it as well, and it is removed at exit.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

class InScratchFolder {
 public:
  InScratchFolder() {
    static const std::string folder = make_folder();
    origin_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const char* tmpdir = std::getenv("TMPDIR");
    if (tmpdir) saved_tmpdir_ = tmpdir;
    had_tmpdir_ = tmpdir != nullptr;
    if (origin_ < 0 || chdir(folder.c_str()) != 0 || setenv("TMPDIR", folder.c_str(), 1) != 0) fail();
  }
  ~InScratchFolder() {
    if (fchdir(origin_) != 0) fail();
    close(origin_);
    if (had_tmpdir_) {
      setenv("TMPDIR", saved_tmpdir_.c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }
  InScratchFolder(const InScratchFolder&) = delete;
  InScratchFolder& operator=(const InScratchFolder&) = delete;

 private:
  static std::string make_folder() {
    char shm[] = "/dev/shm/vesk-fuzz-XXXXXX";
    char tmp[] = "/tmp/vesk-fuzz-XXXXXX";
    const char* made = mkdtemp(shm);
    if (!made) made = mkdtemp(tmp);
    if (!made) fail();
    static std::string folder;
    folder = made;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    });
    return folder;
  }
  [[noreturn]] static void fail() {
    std::perror("scratch folder");
    std::abort();
  }

  int origin_ = -1;
  bool had_tmpdir_ = false;
  std::string saved_tmpdir_;
};
