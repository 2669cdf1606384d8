#include "runtime/files/directory_commands.h"

#include <cstdio>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/core/growable_array.h"
#include "runtime/core/string_append.h"
#include "runtime/files/wildcard_match.h"

float list_directory(const String& pattern, RecordArray<String>& names) {
  DIR* dir = opendir(".");
  if (!dir) {
    names.dimension(0);
    return 0.0f;
  }
  GrowableArray<String> directories(128, 512);
  GrowableArray<String> files(128, 512);
  while (dirent* entry = readdir(dir)) {
    if (is_directory(entry->d_name)) {
      directories.append(String(entry->d_name));
    } else if (match_wildcard(pattern.data, entry->d_name)) {
      files.append(String(entry->d_name));
    }
  }
  closedir(dir);
  names.dimension(directories.count + files.count);
  for (int32_t i = 0; i < directories.count; ++i) *names.element_at(i) = directories.data[i];
  for (int32_t i = 0; i < files.count; ++i) *names.element_at(directories.count + i) = files.data[i];
  return static_cast<float>(static_cast<uint32_t>(files.count) + 65536u * static_cast<uint32_t>(directories.count));
}

String current_directory() {
  char buffer[260];
  String path(getcwd(buffer, sizeof buffer) ? buffer : "");
  path.convert_backslashes();
  if (path.length > 0 && path.data[path.length - 1] != '/') path += "/";
  return path;
}

float change_directory(const String& path) { return chdir(path.data) == 0 ? 1.0f : 0.0f; }

int32_t is_directory(const char* path) {
  struct stat info;
  return stat(path, &info) == 0 && S_ISDIR(info.st_mode) ? 1 : 0;
}

int32_t delete_file(const String& path) { return std::remove(path.data); }
