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
#include <memory>
#include <new>
#include <stdio_ext.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "runtime/core/system_reason.h"
#include "runtime/files/file_names.h"
#include "runtime/files/memory_files.h"

struct PendingWrite {
  int folder = -1;                 // the target's folder: readable, or O_PATH when it may not be read
  bool folder_readable = false;    // it can be listed and synced
  char target[NAME_MAX + 1] = "";  // the file that the close replaces, in the folder
  char temporary[NAME_MAX + 1] = "";  // the file being written, in the same folder
  char name[PATH_MAX] = "";        // the writer's name, for messages
  int fd = -1;                     // the temporary file's, for the writes, until the close
  int held = -1;                   // the same, holding its lock until it is renamed or removed
  bool failed = false;
  int error = 0;                   // the system's reason for the first failure, 0 for none known
  const char* why = nullptr;       // the reason when the system gave none
};

int (*write_file_step_hook)(WriteStep, int, const char*) = nullptr;

namespace {

// Takes a step of a save through the seam: the call's answer, or -1 with
// errno the error the seam gave.
template <typename Call>
auto step(WriteStep kind, const PendingWrite& pending, Call call) -> decltype(call()) {
  if (write_file_step_hook) {
    if (const int error = write_file_step_hook(kind, pending.folder, pending.temporary)) {
      errno = error;
      return -1;
    }
  }
  return call();
}

// A write, flush, sync, close or rename failed: the file fails, and the
// first reason the system gave is the one its line says.
void note_failure(PendingWrite& pending) {
  if (!pending.failed) pending.error = errno;
  pending.failed = true;
}

// Lets go of the temporary file (its lock with it) and of the folder.
void release(PendingWrite& pending) {
  if (pending.fd >= 0) close(pending.fd);
  if (pending.held >= 0) close(pending.held);
  if (pending.folder >= 0) close(pending.folder);
  pending.fd = pending.held = pending.folder = -1;
}

void reset(FileStream& stream) {
  if (stream.pending) release(*stream.pending);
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
    const ssize_t written = step(WriteStep::write, pending, [&] { return write(pending.fd, data + done, n - done); });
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

// The close of the written file; its lock stays with `held`.
int close_on_disk(void* cookie) {
  PendingWrite& pending = *static_cast<PendingWrite*>(cookie);
  const int closed = step(WriteStep::close, pending, [&] {
    const int answer = close(pending.fd);  // the descriptor is gone whatever it answers
    pending.fd = -1;
    return answer;
  });
  if (pending.fd >= 0) close(pending.fd);  // the seam failed the step instead
  pending.fd = -1;
  return closed;
}

constexpr cookie_io_functions_t on_disk = {nullptr, write_to_disk, seek_on_disk, close_on_disk};

// Opens the folder part of `path` (before its last '/') in `base`, for
// finding names (O_PATH), and points *last at the rest: the descriptor, or
// -1 with errno.
int open_folder_part(int base, const char* path, const char** last) {
  const char* slash = std::strrchr(path, '/');
  if (!slash) {
    *last = path;
    return openat(base, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  }
  *last = slash + 1;
  char folder[PATH_MAX];
  const size_t n = slash == path ? 1 : static_cast<size_t>(slash - path);
  if (n >= sizeof folder) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(folder, path, n);
  folder[n] = '\0';
  return openat(base, folder, O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// The first entry of the folder whose name equals `last` without regard to
// case, into out[NAME_MAX + 1], when it is a regular file.
bool find_case_match(int folder, const char* last, char* out) {
  const int fd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* dir = fdopendir(fd);
  if (!dir) {
    close(fd);
    return false;
  }
  bool found = false;
  while (const dirent* entry = readdir(dir)) {
    if (strcasecmp(entry->d_name, last) != 0) continue;
    struct stat info;
    found = fstatat(folder, entry->d_name, &info, 0) == 0 && S_ISREG(info.st_mode);
    if (found) std::snprintf(out, NAME_MAX + 1, "%s", entry->d_name);
    break;
  }
  closedir(dir);
  return found;
}

// Sets `last` as the target's name in its folder: 0, or ENAMETOOLONG, or
// EISDIR for an empty one (a name ending in '/').
int set_target(PendingWrite& pending, const char* last) {
  if (last[0] == '\0') return EISDIR;
  if (std::strlen(last) > NAME_MAX) return ENAMETOOLONG;
  std::strcpy(pending.target, last);
  return 0;
}

// The target's folder and its name there: the case-insensitive match when
// the file exists, else the name itself, followed through symbolic links
// to the name they lead to, whether or not a file is there yet, so that a
// save through a link replaces what it points at and never the link: 0, or
// the system's reason (a loop is ELOOP).
int resolve_target(int base, const char* name, PendingWrite& pending) {
  if (name[0] == '\0') return ENOENT;
  if (std::strlen(name) >= PATH_MAX) return ENAMETOOLONG;
  const char* last;
  pending.folder = open_folder_part(base, name, &last);
  if (pending.folder < 0) return errno;
  if (const int error = set_target(pending, last)) return error;
  struct stat info;
  char match[NAME_MAX + 1];
  if (fstatat(pending.folder, pending.target, &info, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT &&
      find_case_match(pending.folder, pending.target, match)) {
    std::strcpy(pending.target, match);
  }
  for (int hops = 0;; ++hops) {
    if (fstatat(pending.folder, pending.target, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(info.st_mode)) break;
    if (hops == 40) return ELOOP;
    // As the system itself follows links: in a folder that anyone may
    // write and only owners may clear (as /tmp), a link is followed only
    // when it is the saver's or the folder owner's, so that no one can
    // point another user's save at a file of theirs.
    struct stat folder;
    if (fstat(pending.folder, &folder) != 0) return errno;
    if ((folder.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH) && info.st_uid != geteuid() &&
        info.st_uid != folder.st_uid) {
      return EACCES;
    }
    char link[PATH_MAX];
    const ssize_t n = readlinkat(pending.folder, pending.target, link, sizeof link - 1);
    if (n < 0) return errno;
    link[n] = '\0';
    const int next = open_folder_part(pending.folder, link, &last);
    if (next < 0) return errno;
    close(pending.folder);
    pending.folder = next;
    if (const int error = set_target(pending, last)) return error;
  }
  // Listing and syncing need the folder open for reading, which a folder
  // that may be searched but not read refuses: it is saved in unlisted and
  // unsynced.
  const int readable = openat(pending.folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (readable >= 0) {
    close(pending.folder);
    pending.folder = readable;
    pending.folder_readable = true;
  }
  return 0;
}

// The part of the target's own name that its temporary files carry: all of
// it, or as much as leaves room in the folder's name limit for the dot
// before and the tail ".<pid>-<n>.tmp" after.
constexpr int kStemLength = NAME_MAX - 32;

int stem_length(const char* base) {
  const int n = static_cast<int>(std::strlen(base));
  return n < kStemLength ? n : kStemLength;
}

// Whether `tail` is the tail "<digits>-<digits>.tmp" of a temporary file's name.
bool is_temporary_tail(const char* tail) {
  if (!std::isdigit(static_cast<unsigned char>(tail[0]))) return false;
  char* end;
  std::strtoul(tail, &end, 10);
  if (end[0] != '-' || !std::isdigit(static_cast<unsigned char>(end[1]))) return false;
  std::strtoul(end + 1, &end, 10);
  return std::strcmp(end, ".tmp") == 0;
}

// Removes the temporary files of this target that nobody holds: their
// writer was killed before its close. One its writer holds, in whatever
// process or namespace, keeps its lock, and the sweep leaves it; the name
// says nothing about its writer.
void remove_leftovers(const PendingWrite& pending) {
  if (!pending.folder_readable) return;
  const int listed = openat(pending.folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = listed >= 0 ? fdopendir(listed) : nullptr;
  if (!dir) {
    if (listed >= 0) close(listed);
    return;
  }
  const size_t stem = static_cast<size_t>(stem_length(pending.target));
  while (const dirent* entry = readdir(dir)) {
    const char* n = entry->d_name;
    if (n[0] != '.' || std::strncmp(n + 1, pending.target, stem) != 0 || n[1 + stem] != '.' ||
        !is_temporary_tail(n + 2 + stem)) {
      continue;
    }
    struct stat named, opened;
    if (fstatat(pending.folder, n, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode)) continue;
    // A lock needs the file open; one its owner may only write is opened
    // for writing (nothing is written, nor cut).
    int fd = openat(pending.folder, n, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) {
      fd = openat(pending.folder, n, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    }
    if (fd < 0) continue;
    // Held by nobody, and still the file under the name once this sweep
    // holds it (its writer may have renamed it away meanwhile).
    if (fstat(fd, &opened) == 0 && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino &&
        flock(fd, LOCK_EX | LOCK_NB) == 0 && fstatat(pending.folder, n, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
      unlinkat(pending.folder, n, 0);
    }
    close(fd);
  }
  closedir(dir);
}

// A number for a temporary file's name that no one can tell in advance, so
// that names planted ahead (as what no sweep removes) cannot refuse a save.
unsigned unforeseen_number() {
  static std::atomic<unsigned> counter = 0;
  unsigned n;
  if (getrandom(&n, sizeof n, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof n)) return n;
  return counter++;
}

// Creates a new file beside the target, ".<name>.<pid>-<n>.tmp" (the name
// cut to its stem), with at most `mode`, and holds it: 0, or the system's
// reason.
int create_temporary(PendingWrite& pending, mode_t mode) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::snprintf(pending.temporary, sizeof pending.temporary, ".%.*s.%d-%u.tmp", stem_length(pending.target),
                  pending.target, static_cast<int>(getpid()), unforeseen_number());
    // Never one that is there already, nor through a link planted under the name.
    const int fd = step(WriteStep::create, pending, [&] {
      return openat(pending.folder, pending.temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    });
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return errno;
    // A sweep that took it between its creation and its lock has it, or
    // has removed it: the next name.
    struct stat mine, named;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
      close(fd);
      continue;
    }
    if (fstat(fd, &mine) != 0 || fstatat(pending.folder, pending.temporary, &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        mine.st_dev != named.st_dev || mine.st_ino != named.st_ino) {
      close(fd);
      continue;
    }
    pending.held = fcntl(fd, F_DUPFD_CLOEXEC, 0);  // a started program inherits neither
    if (pending.held < 0) {
      const int error = errno;
      unlinkat(pending.folder, pending.temporary, 0);
      close(fd);
      return error;
    }
    pending.fd = fd;
    return 0;
  }
  return EEXIST;
}

// The umask, which only /proc reads without changing it for every thread
// for a moment.
mode_t current_umask() {
  const int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    char status[4096];
    const ssize_t n = read(fd, status, sizeof status - 1);
    close(fd);
    status[n > 0 ? n : 0] = '\0';
    if (const char* line = std::strstr(status, "\nUmask:")) return static_cast<mode_t>(std::strtoul(line + 7, nullptr, 8));
  }
  const mode_t mask = umask(022);
  umask(mask);
  return mask;
}

// The old file's `user.*` attributes, and its access list when `with_list`
// (the list grants the group: only where the group is the old one), onto
// the temporary file; a list the folder gave the temporary file by default
// goes. One that is read and cannot be set fails the save. A file its saver may only write is read through its name in /proc
// (the list needs no leave to read): 0, or the system's reason when the
// list can be neither copied nor cleared, for the group's mode bits of a
// file with a list are its mask, and without the list they would give its
// group that.
int copy_attributes(const PendingWrite& pending, bool with_list) {
  int old = openat(pending.folder, pending.target, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  const bool by_name = old < 0;
  if (by_name) old = openat(pending.folder, pending.target, O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (old < 0) return errno;
  char path[32];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", old);
  const auto list = [&](char* names, size_t n) {
    return by_name ? listxattr(path, names, n) : flistxattr(old, names, n);
  };
  const auto get = [&](const char* a, char* value, size_t n) {
    return by_name ? getxattr(path, a, value, n) : fgetxattr(old, a, value, n);
  };
  // Most files have none, and take no memory here.
  const ssize_t listed = list(nullptr, 0);
  if (listed < 0 && errno != ENOTSUP) {
    const int error = errno;
    close(old);
    return error;
  }
  const std::unique_ptr<char[]> names(listed > 0 ? new (std::nothrow) char[XATTR_LIST_MAX] : nullptr);
  const std::unique_ptr<char[]> value(names ? new (std::nothrow) char[XATTR_SIZE_MAX] : nullptr);
  if (listed > 0 && !value) {
    close(old);
    return ENOMEM;
  }
  const ssize_t n = value ? list(names.get(), XATTR_LIST_MAX) : 0;
  bool list_copied = false;
  for (const char* a = names.get(); n > 0 && a < names.get() + n; a += std::strlen(a) + 1) {
    const bool list = std::strcmp(a, "system.posix_acl_access") == 0;
    if (std::strncmp(a, "user.", 5) != 0 && !(with_list && list)) continue;
    // An attribute the saver may not read stays behind; one read and not
    // set (a full disk) fails the save, which loses none.
    const ssize_t size = get(a, value.get(), XATTR_SIZE_MAX);
    const bool copied = size >= 0 && fsetxattr(pending.held, a, value.get(), static_cast<size_t>(size), 0) == 0;
    if (!copied && (list || size >= 0)) {
      const int error = errno;
      close(old);
      return error;
    }
    list_copied = list_copied || list;
  }
  close(old);
  if (!list_copied && fremovexattr(pending.held, "system.posix_acl_access") != 0 && errno != ENODATA &&
      errno != ENOTSUP) {
    return errno;
  }
  return 0;
}

// Gives the temporary file the old file's owner and group where the saver
// may set them (before the mode: a change of owner clears set-id bits), its
// attributes, then its mode, set-id bits only with the owner or group they
// ran as; a new file is 0666 less the umask: 0, or the system's reason.
int set_owner_and_mode(PendingWrite& pending, const struct stat* old, mode_t mode) {
  step(WriteStep::owner, pending, [&] {
    if (!old) return 0;
    if (fchown(pending.held, old->st_uid, old->st_gid) == 0) return 0;
    return fchown(pending.held, static_cast<uid_t>(-1), old->st_gid);
  });
  if (old) {
    struct stat now;
    const bool known = fstat(pending.held, &now) == 0;
    const bool owner_kept = known && now.st_uid == old->st_uid, group_kept = known && now.st_gid == old->st_gid;
    if (const int error = copy_attributes(pending, group_kept)) return error;
    if (!owner_kept) mode &= ~S_ISUID;
    if (!group_kept) mode = (mode & ~(S_ISGID | 070)) | (mode & 070 & ((mode & 07) << 3));
  }
  fchmod(pending.held, mode);
  return 0;
}

// Opens the temporary file of a save of `name` in `base`: 0, the system's
// reason, or -1 for a target that is there but is not a regular file.
int begin_write(PendingWrite& pending, int base, const char* name) {
  if (const int error = resolve_target(base, name, pending)) return error;
  struct stat old;
  const bool exists = fstatat(pending.folder, pending.target, &old, AT_SYMLINK_NOFOLLOW) == 0;
  if (exists && !S_ISREG(old.st_mode)) return S_ISDIR(old.st_mode) ? EISDIR : -1;
  // A file its saver may not write is not replaced either.
  if (exists && faccessat(pending.folder, pending.target, W_OK, AT_EACCESS) != 0) return errno;
  const mode_t mode = exists ? old.st_mode & 07777 : 0666 & ~current_umask();
  remove_leftovers(pending);
  if (const int error = create_temporary(pending, mode & 0600)) return error;
  return set_owner_and_mode(pending, exists ? &old : nullptr, mode);
}

// Removes the temporary file, while it is still held.
void remove_temporary(PendingWrite& pending) {
  if (pending.held >= 0) unlinkat(pending.folder, pending.temporary, 0);
}

}  // namespace

void ignore_file_size_signal() { std::signal(SIGXFSZ, SIG_IGN); }

void HeldFolder::hold_current() {
  release();
  fd_ = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
}

void HeldFolder::release() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

bool HeldFolder::is_current() const {
  struct stat held, current;
  return fd_ < 0 || (fstat(fd_, &held) == 0 && stat(".", &current) == 0 && held.st_dev == current.st_dev &&
                     held.st_ino == current.st_ino);
}

int32_t open_write_file(FileStream& stream, const char* target, const char* shown, int folder) {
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
  std::snprintf(pending->name, sizeof pending->name, "%s", name);
  ignore_file_size_signal();
  if (const int error = begin_write(*pending, folder, target)) {
    remove_temporary(*pending);
    release(*pending);
    report_write_failure(name, error < 0 ? "it is not a regular file" : system_reason(error, "it cannot be made"));
    delete pending;
    return 0;
  }
  stream.file = fopencookie(pending, "wb", on_disk);
  if (!stream.file) {
    remove_temporary(*pending);
    release(*pending);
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
  if (!pending->failed && step(WriteStep::sync, *pending, [&] { return fsync(pending->fd); }) != 0) {
    note_failure(*pending);
  }
  if (std::fclose(stream.file) != 0) note_failure(*pending);
  stream.file = nullptr;
  bool renamed = false;
  if (!pending->failed) {
    renamed = step(WriteStep::rename, *pending, [&] {
      // The old file's owner, given the temporary file before the rename,
      // may have put something else under its name: that is not renamed
      // into place as if it were the save.
      struct stat written, named;
      if (fstat(pending->held, &written) != 0 ||
          fstatat(pending->folder, pending->temporary, &named, AT_SYMLINK_NOFOLLOW) != 0 ||
          written.st_dev != named.st_dev || written.st_ino != named.st_ino) {
        pending->why = "its temporary file was replaced before the rename";
        return -1;
      }
      return renameat(pending->folder, pending->temporary, pending->folder, pending->target);
    }) == 0;
    if (!renamed) note_failure(*pending);
  }
  // The rename reaches the disk with the folder's own sync.
  if (renamed && step(WriteStep::sync_folder, *pending, [&] {
        return pending->folder_readable ? fsync(pending->folder) : 0;
      }) != 0) {
    note_failure(*pending);
  }
  if (!renamed) remove_temporary(*pending);
  const bool ok = !pending->failed;
  if (!ok) {
    report_write_failure(pending->name, pending->why ? pending->why : system_reason(pending->error, "a write failed"));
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
  remove_temporary(*stream.pending);
  reset(stream);
}

void fail_write_file(FileStream& stream, const char* why) {
  if (!stream.pending) {
    stream_close(stream);
    return;
  }
  char name[PATH_MAX];
  std::snprintf(name, sizeof name, "%s", stream.pending->name);
  const char* reason = stream.pending->failed ? system_reason(stream.pending->error, why) : why;
  char words[128];
  std::snprintf(words, sizeof words, "%s", reason);
  abandon_write_file(stream);
  report_write_failure(name, words);
}
