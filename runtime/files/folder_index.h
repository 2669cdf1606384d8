// Folders read once. A load that looks up many names (a world's listed
// files) keeps one index for its length: a folder's entries are read the
// first time a name in it is looked up, and every later name in that folder
// is found in what was read, as the file-name policy would find it on disk,
// instead of scanning the folder again for each name that is not there.
//
// What the index holds stays as it was read: a file created in a folder
// after its reading is not seen. Main thread only.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

class FolderIndex {
 public:
  // As find_file_case_insensitive: `path` itself when its folder holds an
  // entry of exactly that name, else the folder's first entry (in the
  // order the folder was read) whose name equals the last component without
  // regard to case, joined to the folder; into out_path[kPathSize]. 1 or 0;
  // prints nothing. A folder that cannot be read is asked about `path`
  // itself only.
  int find(const char* path, char* out_path);

 private:
  struct Folder {
    bool read = false;  // false: the folder could not be read
    // Names folded to lower case -> the entries of that name, in order.
    std::unordered_map<std::string, std::vector<std::string>> entries;
  };
  const Folder& folder(const std::string& name);

  std::unordered_map<std::string, Folder> folders_;
};
