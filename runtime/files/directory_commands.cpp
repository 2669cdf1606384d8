/*
 * Wraps POSIX calls around the process's current directory, which change_directory moves and
 * list_directory reads as ".". Relative paths, including the bare entry names tested during a
 * listing, therefore resolve against it. Failures come back as plain return values.
 */
#include "runtime/files/directory_commands.h"

#include <cstdio>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <initializer_list>
#include <utility>
#include <vector>

#include "runtime/core/string_append.h"
#include "runtime/files/wildcard_match.h"

float list_directory(const String& pattern, RecordArray<String>& names) {
  DIR* dir = opendir(".");
  if (!dir) {
    names.dimension(0);
    return 0.0f;
  }
  // Gathered in lists that grow by doubling: a folder's size is the disk's
  // to decide, and a list grown by a fixed step would move every name it
  // holds at each step.
  std::vector<String> directories;
  std::vector<String> files;
  while (dirent* entry = readdir(dir)) {
    // Tested before the pattern, so "*.txt" still lists every subdirectory; stat follows links, so
    // a link to a directory counts as one.
    if (is_directory(entry->d_name)) {
      directories.emplace_back(entry->d_name);
    } else if (match_wildcard(pattern.data, entry->d_name)) {
      files.emplace_back(entry->d_name);
    }
  }
  closedir(dir);
  const auto directory_count = static_cast<int32_t>(directories.size());
  const auto file_count = static_cast<int32_t>(files.size());
  names.dimension(directory_count + file_count);
  int32_t next = 0;
  for (std::vector<String>* group : {&directories, &files}) {
    for (String& name : *group) *names.element_at(next++) = std::move(name);
  }
  // 3 files and 2 directories answer 3 + 131072 = 131075.
  return static_cast<float>(static_cast<uint32_t>(file_count) + 65536u * static_cast<uint32_t>(directory_count));
}

String current_directory() {
  char buffer[260];
  String path(getcwd(buffer, sizeof buffer) ? buffer : "");
  path.convert_backslashes();
  // The root "/" already ends in a slash, and a failed read stays empty.
  if (path.length > 0 && path.data[path.length - 1] != '/') path += "/";
  return path;
}

float change_directory(const String& path) { return chdir(path.data) == 0 ? 1.0f : 0.0f; }

int32_t is_directory(const char* path) {
  struct stat info;
  return stat(path, &info) == 0 && S_ISDIR(info.st_mode) ? 1 : 0;
}

// 0 means success here, unlike change_directory.
int32_t delete_file(const String& path) { return std::remove(path.data); }
