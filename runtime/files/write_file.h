// The writers' one way to a file: until the new bytes are whole on the disk,
// the old file stays as it was, whatever fails.
//
// `open_write_file` resolves the target as `fopen_case` would (an existing
// file whose name differs only in letter case is the one replaced), joins it
// to the current folder (a later change of folder does not move the save),
// follows it through symbolic links (the file a link points at is replaced,
// never the link; a loop is refused), and opens a new temporary file beside
// it. A file its saver may not write is not replaced. The writer writes to
// `stream.file` (through `stream_write`, or stdio directly: errors are also
// caught at the close). `close_write_file` flushes, syncs and renames the
// temporary file over the target, then syncs the folder; on any failure it
// removes the temporary file and leaves the old one as it was.
// `stream_close` on a write stream does the same. Temporary files of the
// target that a killed writer left behind (their process is gone) are
// removed at the next open. A folder that takes no new file takes no save:
// the target is never written in place, so nothing a failure or a kill
// interrupts can cut it.
//
// Every failure is said in one line, can't write to file: <name>: <reason>,
// with the system's reason for the first step that failed.
#pragma once

#include <cstdint>

#include "runtime/files/file_stream.h"

// A write past the process's file-size limit fails with "file too large"
// instead of ending the program: every writer's open asks for it.
void ignore_file_size_signal();

// Opens `target` for writing: 1, or 0 with the line (a memory-file name, a
// folder that takes no new file, a file its saver may not write, a name that
// is not a regular file, a loop of symbolic links, memory refused). The line
// names `shown`, or `target` when it is null.
int32_t open_write_file(FileStream& stream, const char* target, const char* shown = nullptr);

// `name` joined to the current folder (an absolute name as it is) in
// out[kPathSize]: 0, or the system's reason. A writer that saves later to a
// file it read keeps this name, so that a change of folder between does not
// move the save.
int absolute_file_name(const char* name, char* out);

// Writes n bytes; a short write answers 0 and fails the whole file.
int32_t stream_write(FileStream& stream, const void* data, int32_t n);

// Puts the written file in place of the target: 1 when every write, the sync,
// the close and the rename succeeded, else 0 with the line (the old file
// stays).
int32_t close_write_file(FileStream& stream);

// Drops what was written, silently; the old file stays.
void abandon_write_file(FileStream& stream);

// Drops what was written and says why in the line: the system's reason when
// a write already failed, else `why`. The old file stays.
void fail_write_file(FileStream& stream, const char* why);

// The tests' seam into a save: when set, called before each step of it that
// reaches the disk (the temporary file's creation, every write the system is
// asked for, the sync, the close, the rename). Null in the program.
extern void (*write_file_step_hook)();
