/*
 * Resolves file names for the runtime: the path as written is tried first, and only when nothing
 * is there is its folder scanned for an entry differing in letter case. Reading opens first and
 * judges the opened descriptor, while writing asks find_spelling first and then opens or creates.
 * errno carries the reason of a failure from the helpers to the code that prints it, so calls that
 * may change it must not slip in between.
 */
#include "runtime/files/file_names.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/core/load_budget.h"
#include "runtime/core/system_reason.h"
#include "runtime/files/memory_files.h"

namespace {

// Finds the entry of path's folder whose name equals its last component
// without regard to case, and joins the two into out (kPathSize bytes).
bool find_case_match(const char* path, char* out) {
  char folder[kPathSize];
  const char* last = split_last_component(path, folder);
  if (!last || *last == '\0') return false;
  // An absolute name in the root folder has an empty folder part.
  DIR* dir = open_folder(folder[0] ? folder : "/");
  if (!dir) {
    // A folder that cannot be opened counts as a missing name; only ENOMEM is kept apart, because
    // open_for_reading reports it as a refused load.
    if (errno != ENOMEM) errno = ENOENT;
    return false;
  }
  bool found = false;
  while (dirent* entry = readdir(dir)) {
    if (strcasecmp(entry->d_name, last) != 0) continue;
    // With the entry "data.bin", "/DATA.BIN" has an empty folder part and gives "/data.bin", while
    // a bare "DATA.BIN" gives "./data.bin". A result of 1024 bytes or more was cut short and is no
    // match.
    int n = std::snprintf(out, kPathSize, "%s/%s", folder, entry->d_name);
    found = n > 0 && n < kPathSize;
    break;
  }
  closedir(dir);
  return found;
}

PathKind path_kind(const char* path) {
  struct stat info;
  if (stat(path, &info) != 0) return PathKind::none;
  return S_ISREG(info.st_mode) ? PathKind::regular : PathKind::other;
}

// "r+" is not reading here: it takes the writing path of fopen_case, though it creates nothing
// there.
bool is_reading(const char* mode) { return !std::strpbrk(mode, "wa+"); }

// A file that is there but does not open: the system's reason.
void report_open_failure(const char* path, const char* mode, const char* opened) {
  std::printf("request: fopen_case(\"%s\", \"%s\") opens \"%s\": %s\n", ShownName(path).text, mode, ShownName(opened).text,
              open_failure_reason(errno));
}

// The line an open that finds nothing prints.
void print_open_failure(const char* path, const char* mode) {
  std::printf("request: fopen(\"%s\", \"%s\") failed\n", ShownName(path).text, mode);
}

bool fits(const char* path) { return path && std::strlen(path) < static_cast<size_t>(kPathSize); }

}  // namespace

const char* split_last_component(const char* path, char* folder) {
  const size_t length = std::strlen(path);
  if (length >= static_cast<size_t>(kPathSize)) return nullptr;
  const char* slash = std::strrchr(path, '/');
  if (!slash) {
    std::strcpy(folder, ".");
    return path;
  }
  // "maps/a.bin" gives the folder "maps" and answers "a.bin"; "/a.bin" gives n = 0 and an empty
  // folder, which callers turn into "/" before opening it.
  const size_t n = static_cast<size_t>(slash - path);
  std::memcpy(folder, path, n);
  folder[n] = '\0';
  return slash + 1;
}

PathKind find_spelling(const char* path, char* out_path) {
  if (!fits(path)) return PathKind::none;
  if (const PathKind kind = path_kind(path); kind != PathKind::none) {
    std::strcpy(out_path, path);
    return kind;
  }
  char match[kPathSize];
  if (!find_case_match(path, match)) return PathKind::none;
  std::strcpy(out_path, match);
  // The match is examined in its own right, since a listed entry can be a folder or a link to
  // nothing.
  return path_kind(match);
}

FILE* open_regular_file(const char* path, int64_t* size) {
  if (before_regular_open) before_regular_open(path);
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    // EINVAL is the mark by which open_for_reading chooses its "not a regular file" line.
    errno = EINVAL;
    return nullptr;
  }
  FILE* file = fdopen(fd, "rb");
  if (!file) {
    // close may overwrite errno, so the reason fdopen failed is kept across it.
    const int error = errno;
    close(fd);
    errno = error;
    return nullptr;
  }
  if (size) *size = static_cast<int64_t>(info.st_size);
  return file;
}

namespace {

// A file opened for reading as written, else by its case-insensitive
// match, with the lines fopen_case prints.
FILE* open_for_reading(const char* path, const char* mode, int64_t* size) {
  if (!fits(path)) {
    print_open_failure(path ? path : "", mode);
    return nullptr;
  }
  char match[kPathSize];
  const char* opened = path;
  FILE* file = open_regular_file(path, size);
  // Only a missing name starts the folder scan. A file that is there but refused, for example by
  // its permissions, is reported and not replaced by a similarly named one.
  if (!file && errno == ENOENT) {
    errno = ENOENT;
    if (find_case_match(path, match)) {
      opened = match;
      file = open_regular_file(match, size);
    }
  }
  if (file) return file;
  if (errno == ENOMEM) {
    // Memory refused is the load's refusal, said as a load says it.
    load_out_of_memory();
    report_load_failure(path, "out of memory");
  } else if (errno == EINVAL) {
    std::printf("request: \"%s\" is not a regular file\n", ShownName(path).text);
  } else if (opened == path && (errno == ENOENT || errno == ENOTDIR)) {
    // opened still equals path when no match was found. A match that then failed to open goes to
    // the last branch, which also shows its spelling.
    print_open_failure(path, mode);
  } else {
    report_open_failure(path, mode, opened);
  }
  return nullptr;
}

}  // namespace

FILE* fopen_case(const char* path, const char* mode, int64_t* size) {
  if (is_reading(mode)) return open_for_reading(path, mode, size);
  char spelling[kPathSize];
  const PathKind kind = find_spelling(path, spelling);
  if (kind == PathKind::other) {
    report_write_failure(path, "it is not a regular file");
    return nullptr;
  }
  if (kind == PathKind::regular) {
    // The spelling on disk is opened, so writing "SAVE.DAT" where "save.dat" exists reuses that
    // file instead of making a second one.
    FILE* file = std::fopen(spelling, mode);
    if (!file) report_write_failure(path, system_reason(errno, "it cannot be opened"));
    return file;
  }
  // Nothing is there under any case, or the path is null or too long; fits stops the latter two
  // from reaching fopen.
  if (fits(path) && (std::strchr(mode, 'w') || std::strchr(mode, 'a'))) {
    FILE* file = std::fopen(path, mode);
    if (!file) report_write_failure(path, system_reason(errno, "it cannot be made"));
    return file;
  }
  print_open_failure(path ? path : "", mode);
  return nullptr;
}

int find_file_case_insensitive(const char* path, char* out_path) {
  char spelling[kPathSize];
  // The local buffer keeps out_path untouched when the spelling found is a folder or a device.
  if (find_spelling(path, spelling) != PathKind::regular) return 0;
  std::strcpy(out_path, spelling);
  return 1;
}

const char* open_failure_reason(int error) { return error == ENOMEM ? "out of memory" : std::strerror(error); }

void report_load_failure(const char* name, const char* why) {
  if (load_lines_held()) return;
  const char* asked = memory_block_asked_name(name);
  std::printf("can't load \"%s\": %s\n", ShownName(asked ? asked : name).text, why);
}

void report_write_failure(const char* name, const char* why) {
  std::printf("can't write to file: %s: %s\n", ShownName(name).text, why);
}

// The name must not be null, as strlen reads it; fopen_case passes an empty text in place of a
// null path.
ShownName::ShownName(const char* name) { show_text(name, std::strlen(name), sizeof text - 8, text, sizeof text); }

