#include "runtime/files/folder_index.h"

#include <cstdio>
#include <cstring>

#include "runtime/files/file_names.h"

namespace {

// Folds ASCII letters as strcasecmp compares them.
std::string folded(const char* name) {
  std::string out(name);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

const FolderIndex::Folder& FolderIndex::folder(const std::string& name) {
  auto [place, fresh] = folders_.try_emplace(name);
  Folder& folder = place->second;
  if (!fresh) return folder;
  DIR* dir = open_folder(name.empty() ? "/" : name.c_str());
  if (!dir) return folder;
  while (dirent* entry = readdir(dir)) folder.entries.try_emplace(folded(entry->d_name), entry->d_name);
  closedir(dir);
  return folder;
}

int FolderIndex::find(const char* path, char* out_path) {
  char folder_name[kPathSize];
  const char* last = path ? split_last_component(path, folder_name) : nullptr;
  if (!last) return 0;
  // The name as written is one open, whatever the folder lists: only the
  // search for another spelling needs the folder's entries.
  if (opens_for_reading(path)) {
    std::strcpy(out_path, path);
    return 1;
  }
  if (*last == '\0') return 0;
  const Folder& entries = folder(folder_name);
  const auto match = entries.entries.find(folded(last));
  if (match == entries.entries.end()) return 0;
  char joined[kPathSize];
  const int n = std::snprintf(joined, sizeof joined, "%s/%s", folder_name, match->second.c_str());
  if (n <= 0 || n >= kPathSize) return 0;
  std::strcpy(out_path, joined);
  return 1;
}
