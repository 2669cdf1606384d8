#include "runtime/files/file_names.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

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
  if (!dir) return false;
  bool found = false;
  while (dirent* entry = readdir(dir)) {
    if (strcasecmp(entry->d_name, last) != 0) continue;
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

bool is_reading(const char* mode) { return !std::strpbrk(mode, "wa+"); }

// A file that is there but does not open: the system's reason.
void report_open_failure(const char* path, const char* mode, const char* opened) {
  std::printf("request: fopen_case(\"%s\", \"%s\") opens \"%s\": %s\n", path, mode, opened, std::strerror(errno));
}

// The line an open that finds nothing prints.
void print_open_failure(const char* path, const char* mode) {
  std::printf("request: fopen(\"%s\", \"%s\") failed\n", path, mode);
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
  return path_kind(match);
}

FILE* open_regular_file(const char* path) {
  if (path_kind(path) != PathKind::regular) {
    errno = EINVAL;
    return nullptr;
  }
  // Not blocking, in case something else took the name since.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    errno = EINVAL;
    return nullptr;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  FILE* file = fdopen(fd, "rb");
  if (!file) close(fd);
  return file;
}

FILE* fopen_case(const char* path, const char* mode) {
  char spelling[kPathSize];
  const PathKind kind = find_spelling(path, spelling);
  if (kind == PathKind::other) {
    if (is_reading(mode)) {
      std::printf("request: \"%s\" is not a regular file\n", path);
    } else {
      report_write_failure(path, "it is not a regular file");
    }
    return nullptr;
  }
  if (kind == PathKind::regular) {
    FILE* file = is_reading(mode) ? open_regular_file(spelling) : std::fopen(spelling, mode);
    if (!file) report_open_failure(path, mode, spelling);
    return file;
  }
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
  if (find_spelling(path, spelling) != PathKind::regular) return 0;
  std::strcpy(out_path, spelling);
  return 1;
}

void report_load_failure(const char* name, const char* why) {
  const char* asked = memory_block_asked_name(name);
  std::printf("can't load \"%s\": %s\n", asked ? asked : name, why);
}

void report_write_failure(const char* name, const char* why) {
  std::printf("can't write to file: %s: %s\n", ShownName(name).text, why);
}

void show_text(const char* data, size_t length, size_t limit, char* out, size_t size) {
  size_t at = 0;
  size_t i = 0;
  for (; i < length && at < limit; ++i) {
    const unsigned char c = static_cast<unsigned char>(data[i]);
    if (c >= 32 && c != 127) {
      out[at++] = static_cast<char>(c);
    } else {
      at += static_cast<size_t>(std::snprintf(out + at, size - at, "\\x%02X", c));
    }
  }
  std::snprintf(out + at, size - at, "%s", i < length ? "..." : "");
}

ShownName::ShownName(const char* name) { show_text(name, std::strlen(name), sizeof text - 8, text, sizeof text); }

