// Folders read once. A load that looks up many names (a world's listed
// files) keeps one index for its length. A name that is there as written is
// answered as written; for one that is not, its folder's entries are read
// the first time and every later name in that folder is matched in what was
// read, as the file-name policy matches it on disk, instead of the folder
// being scanned again for each name. A folder is known by what it is (its
// device and inode), not by how its name was spelt: "d", "d/.", "d//" and
// "./d" are read once between them.
//
// The listings are charged to the current load's budget (load_budget.h); a
// folder whose listing is refused is held as empty, so its names are not
// found (the load's budget says it refused). What the index holds stays as
// it was read: a file created in a folder after its reading is found only
// under its own spelling. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "runtime/core/load_budget.h"
#include "runtime/files/file_names.h"

class FolderIndex {
 public:
  // As find_spelling: `path` itself when something is there under it, else
  // the folder's first entry (in the order the folder was read) whose name
  // equals the last component without regard to case, joined to the folder
  // as `path` spells it; into out_path[kPathSize]. Prints nothing.
  PathKind find(const char* path, char* out_path);

  // The folders read so far.
  size_t folders_read() const { return folders_.size(); }

 private:
  using Name = std::basic_string<char, std::char_traits<char>, LoadAllocator<char>>;
  struct NameHash {
    size_t operator()(const Name& name) const { return std::hash<std::string_view>{}({name.data(), name.size()}); }
  };
  // Names folded to lower case -> the first entry of that name.
  using Entries = std::unordered_map<Name, Name, NameHash, std::equal_to<Name>,
                                     LoadAllocator<std::pair<const Name, Name>>>;
  using FolderKey = std::pair<uint64_t, uint64_t>;  // device, inode
  const Entries& entries(const char* folder);

  std::map<FolderKey, Entries, std::less<FolderKey>, LoadAllocator<std::pair<const FolderKey, Entries>>> folders_;
  Entries none_;
};
