/*
 * Answers name lookups from folder listings kept in memory. find looks at the path as written
 * first and asks entries for the listing only when that fails; entries fills a folder's map once
 * and returns the same map afterwards. A refused allocation is caught here and ends as a name not
 * found.
 */
#include "runtime/files/folder_index.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <sys/stat.h>

namespace {

// Folds ASCII letters as strcasecmp compares them.
template <class Name>
Name folded(const char* name) {
  Name out(name);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

const FolderIndex::Entries& FolderIndex::entries(const char* folder) {
  struct stat info;
  if (stat(folder, &info) != 0 || !S_ISDIR(info.st_mode)) return none_;
  Entries* entries = nullptr;
  try {
    // The empty map is put in place before the folder is read, so a folder that cannot be opened
    // stays known as empty and is not tried again.
    auto [place, fresh] =
        folders_.try_emplace({static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)});
    entries = &place->second;
    if (!fresh) return *entries;
    DIR* dir = open_folder(folder);
    if (!dir) {
      // Memory refused is the load's refusal: it stops there.
      if (errno == ENOMEM) load_out_of_memory();
      return *entries;
    }
    // The inner handler closes the folder before the outer one deals with the refusal. try_emplace
    // keeps the first of two entries that fold alike, such as "Data" and "DATA".
    try {
      while (dirent* entry = readdir(dir)) entries->try_emplace(folded<Name>(entry->d_name), entry->d_name);
    } catch (const std::bad_alloc&) {
      closedir(dir);
      throw;
    }
    closedir(dir);
  } catch (const std::bad_alloc&) {
    // Null means the folder got no place in the map, so a later call tries it again.
    if (!entries) return none_;
    // A partly read listing is dropped whole.
    entries->clear();
  }
  return *entries;
}

PathKind FolderIndex::find(const char* path, char* out_path) {
  char folder_name[kPathSize];
  const char* last = path ? split_last_component(path, folder_name) : nullptr;
  if (!last) return PathKind::none;
  // The name as written is one look, whatever the folder lists: only the
  // search for another spelling needs the folder's entries.
  struct stat info;
  if (stat(path, &info) == 0) {
    std::strcpy(out_path, path);
    return S_ISREG(info.st_mode) ? PathKind::regular : PathKind::other;
  }
  if (*last == '\0') return PathKind::none;
  const Entries& listed = entries(folder_name[0] ? folder_name : "/");
  char joined[kPathSize];
  int n = 0;
  try {
    const auto match = listed.find(folded<Name>(last));
    if (match == listed.end()) return PathKind::none;
    n = std::snprintf(joined, sizeof joined, "%s/%s", folder_name, match->second.c_str());
  } catch (const std::bad_alloc&) {
    return PathKind::none;
  }
  // The listing may be older than the disk, so the joined name must still be there.
  if (n <= 0 || n >= kPathSize || stat(joined, &info) != 0) return PathKind::none;
  std::strcpy(out_path, joined);
  return S_ISREG(info.st_mode) ? PathKind::regular : PathKind::other;
}
