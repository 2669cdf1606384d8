#include "runtime/files/resource_resolver.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <sys/stat.h>

#include "runtime/core/load_budget.h"
#include "runtime/files/appended_archive.h"
#include "runtime/files/extraction_folder.h"
#include "runtime/files/file_names.h"
#include "runtime/files/file_stream.h"
#include "runtime/files/folder_index.h"
#include "runtime/files/memory_files.h"
#include "runtime/files/write_file.h"

ResourceResolver* music_resolver = nullptr;
ResourceResolver* asset_resolver = nullptr;

namespace {

// Callers may resolve a name in place (out_path is the name's own buffer).
void copy_path(char* out, const char* text) {
  if (out != text) std::snprintf(out, kPathSize, "%s", text);
}

// What the previous call handed out goes now. The kept block gives back
// only to the load it was charged to.
void release(ResourceResolver& context) {
  if (context.kept_buffer) {
    unregister_memory_block(context.kept_buffer);
    if (context.kept_load != 0 && context.kept_load == load_serial()) load_release(context.kept_buffer);
    else std::free(context.kept_buffer);
    context.kept_buffer = nullptr;
    context.kept_member = -1;
  }
  if (context.last_extracted_path[0] != '\0') {
    std::remove(context.last_extracted_path);
    context.last_extracted_path[0] = '\0';
  }
}

// The request's last path component: after the last '/' or '\'.
const char* last_component(const char* name) {
  const char* last = name;
  for (const char* p = name; *p; ++p) {
    if (*p == '/' || *p == '\\') last = p + 1;
  }
  return last;
}

// A member name becomes part of a file name: no separators, no control bytes.
bool usable_as_file_name(const char* member) {
  if (*member == '\0') return false;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(member); *p; ++p) {
    if (*p == '/' || *p == '\\' || is_control_byte(*p)) return false;
  }
  return true;
}

// Writes the member out as "<folder>sbx" + two letters + its name.
int32_t extract(ResourceResolver& context, const ArchiveMember& member, const uint8_t* bytes, int32_t length,
                char* out_path) {
  const char* folder = extraction_folder();
  if (!folder || !usable_as_file_name(member.name)) return 0;
  const char first = static_cast<char>('A' + static_cast<uint8_t>(member.offset_field) % 26);
  const char second = static_cast<char>('A' + static_cast<uint8_t>(member.stored_size) % 26);
  char path[kPathSize];
  const int n = std::snprintf(path, sizeof path, "%ssbx%c%c%s", folder, first, second, member.name);
  if (n <= 0 || n >= kPathSize) return 0;
  FileStream file;
  if (!open_write_file(file, path)) return 0;
  stream_write(file, bytes, length);
  if (!close_write_file(file)) return 0;
  copy_path(context.last_extracted_path, path);
  copy_path(out_path, path);
  return 1;
}

// A file on disk by what `stat` (or `fstat` of the open file) says of it.
ResolvedFile disk_file(const struct stat& info) {
  ResolvedFile file;
  file.identity = {FileIdentity::Kind::disk, static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
  file.size = S_ISREG(info.st_mode) ? static_cast<int64_t>(info.st_size) : 0;
  return file;
}

ResolvedFile memory_block(const uint8_t* block, int32_t size) {
  ResolvedFile file;
  file.identity = {FileIdentity::Kind::memory_block, 0, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(block))};
  file.size = size;
  return file;
}

// How a name resolved: found, nowhere at all, in the archive but damaged, or
// there but not to be read (`why` says why).
enum class Resolved { found, missing, damaged, failed };

// Memory refused, said as its load says it (the budget knows of every
// refusal, the system's included: a refusal the budget did not see is told
// to it first).
Resolved no_memory(const char*& why) {
  why = load_refusal_words(load_last_refusal());
  return Resolved::failed;
}

// Opens the program file that carries the archive. Memory refused says
// nothing here: the name the program asked for is said (no_memory).
ArchiveLookup open_archive(const ResourceResolver& context, FileStream& archive) {
  if (!is_memory_name(context.archive_path)) {
    int64_t size = 0;
    if (FILE* file = open_regular_file(context.archive_path, &size)) {
      return stream_adopt_file(archive, file, size) ? ArchiveLookup::found : ArchiveLookup::no_archive;
    }
    if (errno == ENOMEM) {
      load_out_of_memory();
      return ArchiveLookup::no_memory;
    }
  }
  // Not there as written: the file-name policy's search, and its lines.
  return stream_open(archive, context.archive_path) ? ArchiveLookup::found : ArchiveLookup::no_archive;
}

// The context's index of its archive's directory, read the first time a
// name is not found on disk and kept until the archive path is set again.
ArchiveLookup read_archive_index(ResourceResolver& context) {
  if (context.archive_index) return ArchiveLookup::found;
  FileStream archive;
  if (const ArchiveLookup opened = open_archive(context, archive); opened != ArchiveLookup::found) return opened;
  auto* index = load_new<ArchiveIndex>();
  if (!index) return ArchiveLookup::no_memory;
  const ArchiveLookup read = index->read(archive);
  if (read == ArchiveLookup::found) {
    context.archive_index = index;
  } else {
    load_delete(index);
  }
  return read;
}

// Looks for the name on disk, through the folder index when there is one,
// else as the file-name policy finds it, and answers the spelling found: a
// loader opens that spelling as written, without reading the folder again.
// Only a regular file that opens is found; it is never opened in a way that
// could block.
Resolved find_on_disk(const char* name, FolderIndex* folders, char* spelling, ResolvedFile& found,
                      const char*& why) {
  const PathKind kind = folders ? folders->find(name, spelling) : find_spelling(name, spelling);
  // A folder that could not be read for memory hides nothing: the load stops.
  if (kind == PathKind::none && errno == ENOMEM) load_out_of_memory();
  if (kind == PathKind::none) return errno == ENOMEM ? no_memory(why) : Resolved::missing;
  why = "not a regular file";
  if (kind == PathKind::other) return Resolved::failed;
  FILE* probe = open_regular_file(spelling);
  if (!probe) {
    if (errno == ENOMEM) load_out_of_memory();
    if (errno != EINVAL) why = open_failure_reason(errno);
    return Resolved::failed;
  }
  struct stat info;
  if (fstat(fileno(probe), &info) == 0) found = disk_file(info);
  std::fclose(probe);
  return Resolved::found;
}

}  // namespace

void ResourceResolver::reset() {
  enabled = 1;
  release(*this);
  load_delete(archive_index);
  archive_index = nullptr;
  archive_path[0] = '\0';
}

void create_resource_resolvers() {
  if (!music_resolver) music_resolver = new ResourceResolver;
  if (!asset_resolver) asset_resolver = new ResourceResolver;
}

void destroy_resource_resolvers() {
  for (ResourceResolver** context : {&music_resolver, &asset_resolver}) {
    if (!*context) continue;
    (*context)->reset();
    delete *context;
    *context = nullptr;
  }
}

void set_archive_path(const String& asset_path, const String& music_path) {
  const struct { ResourceResolver* context; const String* path; } pairs[] = {
      {asset_resolver, &asset_path}, {music_resolver, &music_path}};
  for (const auto& pair : pairs) {
    if (!pair.context) continue;
    pair.context->reset();
    if (pair.path->length < sizeof pair.context->archive_path) copy_path(pair.context->archive_path, pair.path->data);
  }
}

namespace {

// The member of the context's archive that `name` names, found in its
// directory (read at the first miss on disk): found, missing, or failed
// with `why` (memory refused).
Resolved find_member(ResourceResolver& context, const char* name, ArchiveMember& member, const char*& why) {
  if (!context.enabled) return Resolved::missing;
  if (context.archive_path[0] == '\0') {
    context.enabled = 0;
    return Resolved::missing;
  }
  const ArchiveLookup indexed = read_archive_index(context);
  if (indexed == ArchiveLookup::no_archive) context.enabled = 0;
  if (indexed != ArchiveLookup::found) return indexed == ArchiveLookup::no_memory ? no_memory(why) : Resolved::missing;
  return context.archive_index->find(last_component(name), member) == ArchiveLookup::found ? Resolved::found
                                                                                           : Resolved::missing;
}

// The member unpacked into the context's kept block (once: a member it
// holds already stays) or written out as a file.
Resolved hand_out_member(ResourceResolver& context, const ArchiveMember& member, const char* name, char* out_path,
                         int32_t keep_in_memory, ResolvedFile& file, const char*& why) {
  if (keep_in_memory && context.kept_buffer && context.kept_member == member.start) {
    // Lines name the spelling asked for last.
    register_memory_block(context.kept_buffer, context.kept_size, name, false);
    file.size = context.kept_size;
    format_memory_name(out_path, context.kept_buffer, context.kept_size);
    return Resolved::found;
  }
  release(context);
  out_path[0] = '\0';
  FileStream archive;
  if (const ArchiveLookup opened = open_archive(context, archive); opened != ArchiveLookup::found) {
    return opened == ArchiveLookup::no_memory ? no_memory(why) : Resolved::damaged;
  }
  int32_t length = 0;
  uint8_t* bytes = unpack_archive_member(archive, member, length, why);
  stream_close(archive);
  if (!bytes) return why ? Resolved::failed : Resolved::damaged;
  file.size = length;
  if (keep_in_memory) {
    if (!register_memory_block(bytes, length, name, false)) {
      load_release(bytes);
      file = ResolvedFile{};
      return no_memory(why);
    }
    context.kept_buffer = bytes;
    context.kept_size = length;
    context.kept_member = member.start;
    context.kept_load = load_serial();
    format_memory_name(out_path, bytes, length);
    return Resolved::found;
  }
  const int32_t answer = extract(context, member, bytes, length, out_path);
  load_release(bytes);
  if (!answer) file = ResolvedFile{};
  return answer ? Resolved::found : Resolved::failed;
}

Resolved resolve(ResourceResolver* context, const char* name, char* out_path, int32_t keep_in_memory,
                 ResolvedFile& file, FolderIndex* folders, const KnownFiles* known, const char*& why) {
  file = ResolvedFile{};
  // A reader handed the kept block's own name (a loader that resolves again
  // what it was given) reads that block: it stays.
  if (context && context->kept_buffer && name && is_memory_name(name)) {
    const uint8_t* block;
    int32_t size;
    if (find_memory_block(name, &block, &size) && block == context->kept_buffer) {
      file = memory_block(block, size);
      copy_path(out_path, name);
      return Resolved::found;
    }
  }
  if (!name || name[0] == '\0') {
    if (context) release(*context);
    out_path[0] = '\0';
    return Resolved::missing;
  }
  if (is_memory_name(name)) {
    if (context) release(*context);
    const uint8_t* block;
    int32_t size;
    if (find_memory_block(name, &block, &size)) file = memory_block(block, size);
    copy_path(out_path, name);
    return Resolved::found;
  }
  char spelling[kPathSize];
  const Resolved on_disk = find_on_disk(name, folders, spelling, file, why);
  if (on_disk == Resolved::found && known && known->holds(file.identity)) return Resolved::found;
  if (on_disk != Resolved::missing || !context) {
    if (context) release(*context);
    if (on_disk == Resolved::found) copy_path(out_path, spelling);
    return on_disk;
  }
  ArchiveMember member;
  const Resolved in_archive = find_member(*context, name, member, why);
  if (in_archive != Resolved::found) {
    release(*context);
    if (context->archive_index) out_path[0] = '\0';
    return in_archive;
  }
  file.identity = {FileIdentity::Kind::archive_member, 0, static_cast<uint64_t>(member.start)};
  if (known && known->holds(file.identity)) return Resolved::found;
  // A member is unpacked only inside a load, charged to its budget: a
  // command that reads one without a budget gets nothing, so none escapes.
  if (!current_load_budget()) {
    release(*context);
    why = "read outside a load (no budget is open for it)";
    return Resolved::failed;
  }
  return hand_out_member(*context, member, name, out_path, keep_in_memory, file, why);
}

// The answer to a load (`missing_says_so`) or a look-up, with its line.
int32_t answer(Resolved resolved, const char* name, bool missing_says_so, const char* why) {
  if (resolved == Resolved::missing && missing_says_so && name && name[0] != '\0') {
    report_load_failure(name, "no such file");
  } else if (resolved == Resolved::damaged) {
    report_load_failure(name, "its member of the program's archive is damaged");
  } else if (resolved == Resolved::failed && why) {
    report_load_failure(name, why);
  }
  return resolved == Resolved::found ? 1 : 0;
}

}  // namespace

int32_t resolve_resource(ResourceResolver* context, const char* name, char* out_path, int32_t keep_in_memory,
                         ResolvedFile* found, FolderIndex* folders, const KnownFiles* known) {
  ResolvedFile unused;
  ResolvedFile& file = found ? *found : unused;
  const char* why = nullptr;
  const Resolved resolved = resolve(context, name, out_path, keep_in_memory, file, folders, known, why);
  file.there = resolved != Resolved::missing;
  // With a folder index the caller resolves many names and says itself
  // which open nothing.
  return answer(resolved, name, !folders, why);
}

int32_t look_up_resource(ResourceResolver* context, const char* name, char* out_path, int32_t keep_in_memory) {
  ResolvedFile unused;
  const char* why = nullptr;
  // `why` is read once the resolving has set it.
  const Resolved resolved = resolve(context, name, out_path, keep_in_memory, unused, nullptr, nullptr, why);
  return answer(resolved, name, false, why);
}

void resolver_release_load_block(ResourceResolver* context) {
  if (context && context->kept_buffer && context->kept_load != 0 && context->kept_load == load_serial()) {
    release(*context);
  }
}

uint8_t* resolver_take_kept_buffer(ResourceResolver* context) {
  if (!context) return nullptr;
  uint8_t* block = context->kept_buffer;
  context->kept_buffer = nullptr;
  context->kept_member = -1;
  context->kept_size = 0;
  return block;
}
