// Folders read once. A load that looks up many names (a world's listed
// files) keeps one index for its length. A name that opens as written is
// answered by that open; for one that does not, its folder's entries are
// read the first time and every later name in that folder is matched in
// what was read, as the file-name policy matches it on disk, instead of
// the folder being scanned again for each name.
//
// What the index holds stays as it was read: a file created in a folder
// after its reading is found only under its own spelling. Main thread only.
#pragma once

#include <string>
#include <unordered_map>

class FolderIndex {
 public:
  // As find_file_case_insensitive: `path` itself when it opens, else the
  // folder's first entry (in the order the folder was read) whose name
  // equals the last component without regard to case, joined to the
  // folder; into out_path[kPathSize]. 1 or 0; prints nothing.
  int find(const char* path, char* out_path);

 private:
  struct Folder {
    // Names folded to lower case -> the first entry of that name.
    std::unordered_map<std::string, std::string> entries;
  };
  const Folder& folder(const std::string& name);

  std::unordered_map<std::string, Folder> folders_;
};
