// The writers' one way to a file: the old file survives every failure.
//
// `open_write_file` resolves the target as `fopen_case` would (an existing
// file whose name differs only in letter case is the one replaced) and opens a
// new temporary file beside it. The writer writes to `stream.file` (through
// `stream_write`, or stdio directly: errors are also caught at the close).
// `close_write_file` flushes, syncs and renames the temporary file over the
// target; on any failure it removes the temporary file and leaves the old one
// as it was. `stream_close` on a write stream does the same. Temporary files
// of the target that a killed writer left behind (their process is gone) are
// removed at the next open. Where the folder takes no new file but the target
// exists and may be written, the target is emptied and written in place: the
// one case in which a failure or a kill loses the old contents.
#pragma once

#include <cstdint>

#include "runtime/files/file_stream.h"

// Opens `name` for writing; memory-file names are refused. Prints the one
// write-failure line (file_names.h) when no file can be made there. 1 or 0.
int32_t open_write_file(FileStream& stream, const char* name);

// Writes n bytes; a short write answers 0 and fails the whole file.
int32_t stream_write(FileStream& stream, const void* data, int32_t n);

// Puts the written file in place of the target: 1 when every write, the sync,
// the close and the rename succeeded, else 0 (the old file stays).
int32_t close_write_file(FileStream& stream);

// Drops what was written; the old file stays.
void abandon_write_file(FileStream& stream);
