// The resource resolver: every loader turns the name it was given into a
// name it can open.
//
// A file on disk wins (exactly or differing only in letter case), and a
// memory-file name stands for itself; otherwise the member of the archive
// appended to the program file with the same last path component is
// unpacked, into a memory block (answered as its memory-file name) or into a
// file in the extraction folder ("sbx", two letters, the member name).
//
// A context owns what it last handed out: the block or file lives until the
// next `resolve_resource` on the same context that hands out something
// else, `set_archive_path` or the shutdown; resolving the memory-file name
// of the kept block itself, or another name of the member it holds, keeps
// it. A loader finishes reading before it resolves its next name, or takes
// the block over (`resolver_take_kept_buffer`).
//
// A member is read from the archive and unpacked inside the load that asks
// for it: its stored bytes fund the load as they are read, its unpacked
// block is charged to it and funds nothing when it is read (load_budget.h).
// Outside every load a member is not unpacked at all: the call fails with
// can't load "<name>": read outside a load (no budget is open for it), so a
// command that forgot its LoadScope cannot read one past every rule.
//
// Main thread only.
#pragma once

#include <compare>
#include <cstdint>

#include "runtime/core/string_type.h"

class ArchiveIndex;
class FolderIndex;

struct ResourceResolver {
  uint8_t enabled = 1;                 // 0 once the archive proved missing or unusable
  char archive_path[1024] = "";        // the program file, or a memory-file name
  char last_extracted_path[1024] = "";
  uint8_t* kept_buffer = nullptr;      // from load_allocate, registered as a memory block
  int32_t kept_size = 0;
  int64_t kept_member = -1;            // where the kept block's member lies in the archive
  uint64_t kept_load = 0;              // the load it was charged to (load_serial)
  ArchiveIndex* archive_index = nullptr;  // the archive's directory, read at the first miss on disk

  ResourceResolver() = default;
  ResourceResolver(const ResourceResolver&) = delete;
  ResourceResolver& operator=(const ResourceResolver&) = delete;
  ~ResourceResolver() { reset(); }

  // Releases the kept block or deletes the extracted file and forgets the
  // archive's directory; enabled again, both paths empty.
  void reset();
};

// Music loading uses the first; every other loader the second. Every
// command of the runtime takes members in memory; only the tools write one
// out as a file. Null before
// start-up and after the shutdown.
extern ResourceResolver* music_resolver;
extern ResourceResolver* asset_resolver;

// Start-up: creates both contexts (music first), enabled, with empty paths.
void create_resource_resolvers();
// Shutdown: resets and deletes the music context, then the asset context;
// both pointers become null. Safe to call again.
void destroy_resource_resolvers();

// Resets both contexts and gives them their archive paths (start-up passes
// the program file's own path for both). A path too long for the context
// leaves it without an archive.
void set_archive_path(const String& asset_path, const String& music_path);

// A file known by what it is, not by how its name was spelt: a file on
// disk by its device and inode, a member of the context's archive by where
// it lies in the archive, a memory block named as such by its address.
struct FileIdentity {
  enum class Kind : uint8_t { none, disk, archive_member, memory_block };
  Kind kind = Kind::none;  // none: the name opens nothing known
  uint64_t device = 0;
  uint64_t number = 0;  // the inode, the member's offset or the block's address
  auto operator<=>(const FileIdentity&) const = default;
};

// What a name resolved to.
struct ResolvedFile {
  FileIdentity identity;
  int64_t size = 0;  // the bytes a reader finds: a regular file's or a block's; 0 for anything else
  bool there = false;  // something of that name is there (found, or there but not to be read)
};

// Files a caller holds already (a world's models): a name that resolves to
// one of them is not handed out again.
class KnownFiles {
 public:
  virtual bool holds(const FileIdentity& file) const = 0;

 protected:
  ~KnownFiles() = default;
};

// Writes the name to open into out_path[1024] and answers 1, or answers 0.
// A file on disk is answered by the spelling found there (the name itself,
// or its match in letter case), which opens as written. Only a regular file
// is found on disk: anything else there is refused before it is opened.
// keep_in_memory 1 hands archive members out as memory-file names, 0 as
// extracted files. A null context only looks on disk. `found`, when given,
// receives what the name resolved to. A load that finds nothing says so
// once: can't load "<name>": no such file (nothing for an empty name); a
// damaged archive member, what is there but is not a regular file or does
// not open, and a member that cannot be written out say why, in one line
// naming the name asked for. With `folders`, names are
// looked up on disk in the folders that index has read (each folder once
// for all the names a caller resolves through it), and a name found nowhere
// prints nothing: a caller that resolves many names says itself which open
// nothing. With `known`, a name that resolves to a file it holds answers 1
// with `found` saying which, and nothing is handed out (no member is
// unpacked, out_path is left alone).
int32_t resolve_resource(ResourceResolver* context, const char* name, char* out_path, int32_t keep_in_memory,
                         ResolvedFile* found = nullptr, FolderIndex* folders = nullptr,
                         const KnownFiles* known = nullptr);

// As resolve_resource, for a look-up that may well find nothing (a font tried
// under two names, a file a program opens to see whether it is there): a
// name that is nowhere says nothing.
int32_t look_up_resource(ResourceResolver* context, const char* name, char* out_path, int32_t keep_in_memory);

// Takes over the block that the last call handed out (null when it handed
// out none). The block stays registered under its memory-file name; the new
// owner unregisters and load_release()s it.
uint8_t* resolver_take_kept_buffer(ResourceResolver* context);

// Lets go of the kept block when the current load unpacked it: a load that
// ends, read or refused, keeps no member it unpacked.
void resolver_release_load_block(ResourceResolver* context);
