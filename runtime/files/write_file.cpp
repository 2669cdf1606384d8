#include "runtime/files/write_file.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <new>
#include <fcntl.h>
#include <signal.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/core/system_reason.h"
#include "runtime/files/file_names.h"
#include "runtime/files/memory_files.h"

struct PendingWrite {
  char target[kPathSize];     // the file that the close replaces
  char temporary[kPathSize];  // the file being written, beside the target
  char name[kPathSize];       // the writer's name, for messages
  int fd = -1;                // the temporary file's
  bool failed = false;
  int error = 0;              // the system's reason for the first failure, 0 for none known
};

void (*write_file_step_hook)() = nullptr;

namespace {

void step() {
  if (write_file_step_hook) write_file_step_hook();
}

// A write, flush, sync, close or rename failed: the file fails, and the
// first reason the system gave is the one its line says.
void note_failure(PendingWrite& pending) {
  if (!pending.failed) pending.error = errno;
  pending.failed = true;
}

void reset(FileStream& stream) {
  delete stream.pending;
  stream.pending = nullptr;
  stream.file = nullptr;
  stream.memory = nullptr;
  stream.size = 0;
  stream.position = 0;
}

// The stdio stream of a write is one of ours, so that every write the
// system is asked for passes the step seam and its failure is noted with
// the system's own reason.
ssize_t write_to_disk(void* cookie, const char* data, size_t n) {
  PendingWrite& pending = *static_cast<PendingWrite*>(cookie);
  size_t done = 0;
  while (done < n) {
    step();
    const ssize_t written = write(pending.fd, data + done, n - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (written == 0) errno = EIO;
      note_failure(pending);
      break;
    }
    done += static_cast<size_t>(written);
  }
  return static_cast<ssize_t>(done);
}

int seek_on_disk(void* cookie, off64_t* offset, int whence) {
  const off64_t at = lseek64(static_cast<PendingWrite*>(cookie)->fd, *offset, whence);
  if (at < 0) return -1;
  *offset = at;
  return 0;
}

int close_on_disk(void* cookie) {
  PendingWrite& pending = *static_cast<PendingWrite*>(cookie);
  step();
  const int closed = close(pending.fd);
  pending.fd = -1;
  return closed;
}

constexpr cookie_io_functions_t on_disk = {nullptr, write_to_disk, seek_on_disk, close_on_disk};

// Joins a relative name to the current folder, so that the name stays the
// same file whatever folder the program changes to later: 0, or the
// system's reason.
}  // namespace

int absolute_file_name(const char* name, char* out) {
  if (name[0] == '/') {
    std::snprintf(out, kPathSize, "%s", name);
    return std::strlen(name) < static_cast<size_t>(kPathSize) ? 0 : ENAMETOOLONG;
  }
  char folder[kPathSize];
  if (!getcwd(folder, sizeof folder)) return errno;
  const char* rest = name[0] == '.' && name[1] == '/' ? name + 2 : name;
  const int n = std::snprintf(out, kPathSize, "%s%s%s", folder, std::strcmp(folder, "/") == 0 ? "" : "/", rest);
  return n < kPathSize ? 0 : ENAMETOOLONG;
}

namespace {

// Follows symbolic links from `target` to the name they lead to, whether
// or not a file is there yet, so that a save through a link replaces what
// it points at and never the link: 0, or the system's reason (a loop is
// ELOOP).
int follow_links(char* target) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info;
    if (lstat(target, &info) != 0 || !S_ISLNK(info.st_mode)) return 0;
    char link[kPathSize];
    const ssize_t n = readlink(target, link, sizeof link - 1);
    if (n < 0) return errno;
    link[n] = '\0';
    char next[kPathSize];
    const char* slash = std::strrchr(target, '/');
    const int folder_length = link[0] == '/' || !slash ? 0 : static_cast<int>(slash - target + 1);
    if (std::snprintf(next, kPathSize, "%.*s%s", folder_length, target, link) >= kPathSize) return ENAMETOOLONG;
    std::strcpy(target, next);
  }
  return ELOOP;
}

// The target: the case-insensitive match when the file exists, else the
// name itself, joined to the current folder and followed through symbolic
// links: 0, or the system's reason.
int resolve_target(const char* name, char* target) {
  if (std::strlen(name) >= static_cast<size_t>(kPathSize)) return ENAMETOOLONG;
  char spelled[kPathSize];
  if (!find_file_case_insensitive(name, spelled)) std::strcpy(spelled, name);
  const int error = absolute_file_name(spelled, target);
  return error ? error : follow_links(target);
}

// The part of the target's own name that its temporary files carry: all of
// it, or as much as leaves room in the folder's name limit for the dot
// before and the tail ".<pid>-<n>.tmp" after.
constexpr int kStemLength = NAME_MAX - 32;

int stem_length(const char* base) {
  const int n = static_cast<int>(std::strlen(base));
  return n < kStemLength ? n : kStemLength;
}

// The pid in the tail "<pid>-<n>.tmp" of a temporary file's name; 0 when
// the tail is not of that form.
long pid_of_temporary(const char* tail) {
  if (!std::isdigit(static_cast<unsigned char>(tail[0]))) return 0;
  char* end;
  const long pid = std::strtol(tail, &end, 10);
  if (end[0] != '-' || !std::isdigit(static_cast<unsigned char>(end[1]))) return 0;
  std::strtoul(end + 1, &end, 10);
  return std::strcmp(end, ".tmp") == 0 ? pid : 0;
}

// Removes the temporary files of this target that writers killed before
// their close left behind: those whose process is gone.
void remove_leftovers(const char* target) {
  const char* slash = std::strrchr(target, '/');
  const int folder_length = slash ? static_cast<int>(slash - target + 1) : 0;
  const char* base = target + folder_length;
  const size_t base_length = static_cast<size_t>(stem_length(base));
  char folder[kPathSize] = "./";
  if (folder_length) std::snprintf(folder, kPathSize, "%.*s", folder_length, target);
  DIR* dir = opendir(folder);
  if (!dir) return;
  while (const dirent* entry = readdir(dir)) {
    const char* n = entry->d_name;
    if (n[0] != '.' || std::strncmp(n + 1, base, base_length) != 0 || n[1 + base_length] != '.') continue;
    const long pid = pid_of_temporary(n + 2 + base_length);
    if (pid <= 0 || pid > INT_MAX || pid == getpid() || kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
      continue;
    char path[kPathSize];
    if (std::snprintf(path, kPathSize, "%s%s", folder, n) < kPathSize) unlink(path);
  }
  closedir(dir);
}

// Creates a new file beside the target: ".<name>.<pid>-<n>.tmp", the name
// cut to its stem.
int create_temporary(const char* target, char* temporary) {
  static std::atomic<unsigned> counter = 0;
  const char* slash = std::strrchr(target, '/');
  int folder_length = slash ? static_cast<int>(slash - target + 1) : 0;
  const char* base = target + folder_length;
  for (int attempt = 0; attempt < 100; ++attempt) {
    int n = std::snprintf(temporary, kPathSize, "%.*s.%.*s.%d-%u.tmp", folder_length, target, stem_length(base), base,
                          static_cast<int>(getpid()), counter++);
    if (n <= 0 || n >= kPathSize) {
      errno = ENAMETOOLONG;
      return -1;
    }
    int fd = open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// The rename reaches the disk with the folder's own sync.
void sync_folder(const char* target) {
  const char* slash = std::strrchr(target, '/');
  char folder[kPathSize];
  std::snprintf(folder, sizeof folder, "%.*s", slash ? static_cast<int>(slash - target + 1) : 2, slash ? target : "./");
  const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

void ignore_file_size_signal() { std::signal(SIGXFSZ, SIG_IGN); }

int32_t open_write_file(FileStream& stream, const char* target, const char* shown) {
  stream_close(stream);
  if (!target) return 0;
  const char* name = shown ? shown : target;
  if (is_memory_name(name) || is_memory_name(target)) {
    report_write_failure(name, "a memory block is never written");
    return 0;
  }
  PendingWrite* pending = new (std::nothrow) PendingWrite;
  if (!pending) {
    report_write_failure(name, "out of memory");
    return 0;
  }
  std::snprintf(pending->name, kPathSize, "%s", name);
  ignore_file_size_signal();
  struct stat info;
  int error = resolve_target(target, pending->target);  // why no file could be made, 0 for what is not a regular file
  const bool target_ok = error == 0;
  const bool exists = target_ok && stat(pending->target, &info) == 0;
  if (exists && !S_ISREG(info.st_mode)) {
    error = S_ISDIR(info.st_mode) ? EISDIR : 0;
  } else if (exists && faccessat(AT_FDCWD, pending->target, W_OK, AT_EACCESS) != 0) {
    error = errno;  // a file its saver may not write is not replaced either
  } else if (target_ok) {
    remove_leftovers(pending->target);
    step();
    pending->fd = create_temporary(pending->target, pending->temporary);
    error = errno;
  }
  if (pending->fd < 0) {
    report_write_failure(name, system_reason(error, "it is not a regular file"));
    delete pending;
    return 0;
  }
  // The new file keeps the permissions of the one it replaces.
  if (exists) fchmod(pending->fd, info.st_mode & 07777);
  stream.file = fopencookie(pending, "wb", on_disk);
  if (!stream.file) {
    close(pending->fd);
    unlink(pending->temporary);
    report_write_failure(name, "out of memory");
    delete pending;
    return 0;
  }
  stream.pending = pending;
  return 1;
}

int32_t stream_write(FileStream& stream, const void* data, int32_t n) {
  if (!stream.pending || n < 0) return 0;
  if (n > 0 && std::fwrite(data, static_cast<size_t>(n), 1, stream.file) != 1) note_failure(*stream.pending);
  return stream.pending->failed ? 0 : 1;
}

int32_t close_write_file(FileStream& stream) {
  PendingWrite* pending = stream.pending;
  if (!pending) {
    stream_close(stream);
    return 0;
  }
  if (std::fflush(stream.file) != 0 || std::ferror(stream.file)) note_failure(*pending);
  step();
  if (fsync(pending->fd) != 0) note_failure(*pending);
  if (std::fclose(stream.file) != 0) note_failure(*pending);
  if (!pending->failed) {
    step();
    if (std::rename(pending->temporary, pending->target) != 0) note_failure(*pending);
    if (!pending->failed) sync_folder(pending->target);
  }
  const bool ok = !pending->failed;
  if (!ok) {
    unlink(pending->temporary);
    report_write_failure(pending->name, system_reason(pending->error, "a write failed"));
  }
  reset(stream);
  return ok ? 1 : 0;
}

void abandon_write_file(FileStream& stream) {
  if (!stream.pending) {
    stream_close(stream);
    return;
  }
  __fpurge(stream.file);  // what waits in the buffer goes nowhere
  std::fclose(stream.file);
  unlink(stream.pending->temporary);
  reset(stream);
}

void fail_write_file(FileStream& stream, const char* why) {
  if (!stream.pending) {
    stream_close(stream);
    return;
  }
  char name[kPathSize];
  std::snprintf(name, sizeof name, "%s", stream.pending->name);
  const char* reason = stream.pending->failed ? system_reason(stream.pending->error, why) : why;
  char words[128];
  std::snprintf(words, sizeof words, "%s", reason);
  abandon_write_file(stream);
  report_write_failure(name, words);
}
