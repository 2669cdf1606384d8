#include "runtime/files/file_names.h"

#include <cerrno>
#include <cstring>
#include <strings.h>

bool opens_for_reading(const char* path) {
  FILE* probe = std::fopen(path, "rb");
  if (!probe) return false;
  std::fclose(probe);
  return true;
}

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

FILE* fopen_case(const char* path, const char* mode) {
  if (!fits(path)) {
    print_open_failure(path ? path : "", mode);
    return nullptr;
  }
  if (!std::strpbrk(mode, "wa+")) {
    // Reading: the name as written takes one open, not a probe and a second one.
    if (FILE* file = std::fopen(path, mode)) return file;
  } else if (opens_for_reading(path)) {
    FILE* file = std::fopen(path, mode);
    if (!file) report_open_failure(path, mode, path);
    return file;
  }
  char match[kPathSize];
  if (find_case_match(path, match)) {
    FILE* file = std::fopen(match, mode);
    if (!file) report_open_failure(path, mode, match);
    return file;
  }
  if (std::strchr(mode, 'w') || std::strchr(mode, 'a')) {
    FILE* file = std::fopen(path, mode);
    if (!file) std::printf("wrt-request: fopen(\"%s\", \"%s\") failed\n\n", path, mode);
    return file;
  }
  print_open_failure(path, mode);
  return nullptr;
}

int find_file_case_insensitive(const char* path, char* out_path) {
  if (!fits(path)) return 0;
  if (opens_for_reading(path)) {
    std::strcpy(out_path, path);
    return 1;
  }
  char match[kPathSize];
  if (!find_case_match(path, match)) return 0;
  std::strcpy(out_path, match);
  return 1;
}

void report_load_failure(const char* name, const char* why) { std::printf("can't load \"%s\": %s\n", name, why); }
