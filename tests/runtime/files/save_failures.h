// The ways a save can fail on a real card or disk, for the tests of
// everything that saves: each arranges the folder of a target file so that
// writing it fails, runs the save, and puts the folder back as it was.
//
// - full disk: the system takes no more bytes, so the failure shows only when
//   the written bytes leave stdio's buffer, at the close (a file-size limit
//   stands in for the full disk: the writes fail alike);
// - read-only folder: neither the folder nor the file in it may be written
//   (as root, whom permissions do not stop, the save runs in a child process
//   under the user nobody);
// - folder that takes no new file: the folder may not be written, the file
//   in it may (a save never writes it in place, where a failure or a kill
//   would cut it);
// - folder in the way: a folder has the target's name;
// - path under a file: the target's folder is a file.
//
// An old file at the target is there as it was afterwards, but for the
// folder in the way, which takes its place.
#pragma once

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

enum class SaveFailure { full_disk, read_only_folder, folder_takes_no_new_file, folder_in_the_way, path_under_a_file };

struct SaveFailureCase {
  SaveFailure failure;
  const char* what;
  bool old_file_stays;  // an old file at the target is there afterwards, unchanged
  const char* reason;   // what the runtime's line gives as the reason
};

inline constexpr SaveFailureCase every_save_failure[] = {
    {SaveFailure::full_disk, "full disk", true, "file too large"},
    {SaveFailure::read_only_folder, "read-only folder", true, "permission denied"},
    {SaveFailure::folder_takes_no_new_file, "folder that takes no new file", true, "permission denied"},
    {SaveFailure::folder_in_the_way, "folder in the way", false, "is a directory"},
    {SaveFailure::path_under_a_file, "path under a file", true, "not a directory"},
};

// The runtime's one line for a save of `file` that failed so.
inline std::string write_failure_line(const std::string& file, const SaveFailureCase& c) {
  return "can't write to file: " + file + ": " + c.reason + "\n";
}

// A file-size limit of `bytes` while it lives: the system refuses the writes
// past it, as a full disk does. The signal the limit raises is left as the
// process has it: the runtime's writers ignore it themselves, so that a write
// fails with an error instead of ending the program.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    std::fflush(nullptr);  // what waits in stdio's buffers is not held back by the limit
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &old_); }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_;
};

namespace save_failures_detail {

// Runs `save` as a user whom folder permissions stop: in this process when
// that is already so, else in a child process under the user nobody. Lines
// the child prints reach this process's standard output (captured or not).
inline int run_as_a_user(const std::function<int()>& save) {
  if (geteuid() != 0) return save();
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(100);
    const int answer = save();
    std::fflush(nullptr);
    _exit(answer);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 101;
}

}  // namespace save_failures_detail

// Arranges `failure` for a save to `target` (a relative path whose folder
// exists), runs `save` and answers its answer. The save must print and
// answer, not check: under nobody it runs in a child process.
inline int save_under(SaveFailure failure, const std::string& target, const std::function<int()>& save) {
  namespace fs = std::filesystem;
  using namespace save_failures_detail;
  const fs::path folder = fs::path(target).parent_path();
  int answer = -1;
  switch (failure) {
    case SaveFailure::full_disk: {
      FileSizeLimit limit(1);
      answer = save();
      break;
    }
    case SaveFailure::read_only_folder:
    case SaveFailure::folder_takes_no_new_file: {
      const bool exists = fs::exists(target);
      if (exists) chmod(target.c_str(), failure == SaveFailure::read_only_folder ? 0444 : 0666);
      // The user reaches the folder; only the folder's own permission stops it.
      for (fs::path up = folder; !up.empty(); up = up.parent_path()) chmod(up.c_str(), 0755);
      chmod(".", 0755);
      chmod(folder.c_str(), 0555);
      answer = run_as_a_user(save);
      chmod(folder.c_str(), 0755);
      if (exists) chmod(target.c_str(), 0644);
      break;
    }
    case SaveFailure::folder_in_the_way:
      fs::remove(target);
      fs::create_directory(target);
      answer = save();
      fs::remove_all(target);
      break;
    case SaveFailure::path_under_a_file: {
      const fs::path away = folder.string() + ".away";
      fs::rename(folder, away);
      std::FILE* file = std::fopen(folder.c_str(), "w");
      if (file) std::fclose(file);
      answer = save();
      fs::remove(folder);
      fs::rename(away, folder);
      break;
    }
  }
  return answer;
}
