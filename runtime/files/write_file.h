// The writers' one way to a file: until the new bytes are whole on the disk,
// the old file stays as it was, whatever fails, and the new file gives no
// one more than the old one gave.
//
// `open_write_file` resolves the target as `fopen_case` would (an existing
// file whose name differs only in letter case is the one replaced), in the
// folder it is given (a document's held folder: a later change of folder
// does not move the save) or the current one, follows it through symbolic
// links (the file a link points at is replaced, never the link; a loop is
// refused), and opens a new temporary file beside it. Every step works on
// the target's folder, held open, and the name in it: any name the system
// takes can be saved, from a current folder of any depth. A file its saver
// may not write is not replaced.
//
// The temporary file is private from its first instant: made anew (never
// one that was there, nor a link), owned by its saver, mode 0600 or less
// (no more than its final mode). Before any byte goes in, it takes the old
// file's owner and group where the saver may set them, its `user.*`
// attributes and its access list (a list the folder gave it by default
// goes; the list, or an attribute read, that cannot be set fails the
// save), and then its mode; a set-user-id bit
// stays only with the old owner, a set-group-id bit only with the old
// group, and a group that could not be kept has no more than others had. A
// new file (no old one) is 0666 less the umask. The new file is a new file:
// other hard links to the old one keep the old bytes.
//
// The writer writes to `stream.file` (through `stream_write`, or stdio
// directly: errors are also caught at the close). Only `close_write_file`
// puts the file in place: it flushes, syncs and renames the temporary file
// over the target, then syncs the folder; on any failure before the rename
// it removes the temporary file and leaves the old one as it was (a folder
// sync that fails fails the save though the new file stands). A stream
// closed or dropped any other way (`stream_close`, its destructor) drops
// what was written and keeps the old file.
//
// A writer holds its temporary file locked (flock) from its creation until
// it is renamed or removed; a program it starts inherits neither. Its name
// carries a random number: names planted ahead cannot refuse a save. Temporary files of the target that nobody holds
// (their writer was killed, in this process's view of the system or
// another's) are removed at the next open; one that a writer holds is kept,
// whatever its name says. A folder that takes no new file takes no save:
// the target is never written in place, so nothing a failure or a kill
// interrupts can cut it.
//
// Every failure is said in one line, can't write to file: <name>: <reason>,
// with the system's reason for the first step that failed, or "its
// temporary file was replaced before the rename" when the old file's owner,
// given the temporary file, put something else under its name.
#pragma once

#include <cstdint>
#include <fcntl.h>

#include "runtime/files/file_stream.h"

// A write past the process's file-size limit fails with "file too large"
// instead of ending the program: every writer's open asks for it.
void ignore_file_size_signal();

// The folder that was current when a document was named, held open: a save
// of a relative name resolves in it, whatever folder is current at the save
// and however deep the folder lies.
class HeldFolder {
 public:
  HeldFolder() = default;
  ~HeldFolder() { release(); }
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;
  HeldFolder(HeldFolder&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  HeldFolder& operator=(HeldFolder&& other) noexcept {
    if (this != &other) {
      release();
      fd_ = other.fd_;
      other.fd_ = -1;
    }
    return *this;
  }
  // Holds the folder current now instead of the one held before (none
  // when it cannot be opened: the save then resolves in the folder current
  // at the save).
  void hold_current();
  void release();
  // The folder a save resolves a relative name in.
  int fd() const { return fd_ >= 0 ? fd_ : AT_FDCWD; }
  // Whether the folder current now is the one held (or none is held).
  bool is_current() const;

 private:
  int fd_ = -1;
};

// Opens `target` for writing, a relative name in `folder`: 1, or 0 with the
// line (a memory-file name, a folder that takes no new file, a file its
// saver may not write, a name that is not a regular file, a loop of
// symbolic links, memory refused). The line names `shown`, or `target`
// when it is null.
int32_t open_write_file(FileStream& stream, const char* target, const char* shown = nullptr, int folder = AT_FDCWD);

// Writes n bytes; a short write answers 0 and fails the whole file.
int32_t stream_write(FileStream& stream, const void* data, int32_t n);

// Puts the written file in place of the target: 1 when every write, the
// sync, the close, the rename and the folder's sync succeeded, else 0 with
// the line (the old file stays, unless only the folder's sync failed).
int32_t close_write_file(FileStream& stream);

// Drops what was written, silently; the old file stays.
void abandon_write_file(FileStream& stream);

// Drops what was written and says why in the line: the system's reason when
// a write already failed, else `why`. The old file stays.
void fail_write_file(FileStream& stream, const char* why);

// The steps of a save that reach the disk, in their order: the temporary
// file's creation; its owner, group, attributes and mode; every write the
// system is asked for; the sync; the close; the rename over the target; the
// folder's sync.
enum class WriteStep { create, owner, write, sync, close, rename, sync_folder };

// The tests' seam into a save: when set, called before each step with the
// target's folder and the temporary file's name in it (not there yet before
// `create`). An answer other than 0 is an error number the step fails with
// instead of being taken, as if the system had said it (at `owner`: the
// owner and group cannot be set). Null in the program.
extern int (*write_file_step_hook)(WriteStep step, int folder, const char* temporary);
