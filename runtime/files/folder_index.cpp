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

bool opens_for_reading(const char* path) {
  FILE* probe = std::fopen(path, "rb");
  if (!probe) return false;
  std::fclose(probe);
  return true;
}

}  // namespace

const FolderIndex::Folder& FolderIndex::folder(const std::string& name) {
  auto [place, fresh] = folders_.try_emplace(name);
  Folder& folder = place->second;
  if (!fresh) return folder;
  DIR* dir = open_folder(name.empty() ? "/" : name.c_str());
  if (!dir) return folder;
  folder.read = true;
  while (dirent* entry = readdir(dir)) folder.entries[folded(entry->d_name)].emplace_back(entry->d_name);
  closedir(dir);
  return folder;
}

int FolderIndex::find(const char* path, char* out_path) {
  char folder_name[kPathSize];
  const char* last = path ? split_last_component(path, folder_name) : nullptr;
  if (!last) return 0;
  const Folder& entries = folder(folder_name);
  // A name the folder's entries cannot answer for (a folder that cannot be
  // listed, a name ending in '/') opens as written or not at all.
  if (!entries.read || *last == '\0') {
    if (!opens_for_reading(path)) return 0;
    std::strcpy(out_path, path);
    return 1;
  }
  const auto match = entries.entries.find(folded(last));
  if (match == entries.entries.end()) return 0;
  for (const std::string& entry : match->second) {
    if (entry == last) {
      std::strcpy(out_path, path);
      return 1;
    }
  }
  char joined[kPathSize];
  const int n = std::snprintf(joined, sizeof joined, "%s/%s", folder_name, match->second.front().c_str());
  if (n <= 0 || n >= kPathSize) return 0;
  std::strcpy(out_path, joined);
  return 1;
}
