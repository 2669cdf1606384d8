// A private folder for a fuzz target's files, made once, entered and removed
// at exit, so missed names on disk stay misses and writes go nowhere else.
// It lies on a memory file system where there is one (the writers sync every
// file they close), and archive members are extracted into it as well. The
// runtime's one-line messages go to standard output, which is silenced; the
// fuzzer reports on standard error.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

inline std::string& scratch_folder() {
  static std::string folder;
  return folder;
}

inline void enter_scratch_folder() {
  if (!scratch_folder().empty()) return;
  char shm[] = "/dev/shm/vesk-fuzz-XXXXXX";
  char tmp[] = "/tmp/vesk-fuzz-XXXXXX";
  const char* folder = mkdtemp(shm);
  if (!folder) folder = mkdtemp(tmp);
  if (!folder || chdir(folder) != 0 || setenv("TMPDIR", folder, 1) != 0) {
    std::perror("scratch folder");
    std::abort();
  }
  scratch_folder() = folder;
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(scratch_folder(), ignored);
  });
  if (!std::freopen("/dev/null", "w", stdout)) std::abort();
}
