// FileStream: the read source of a file channel or loader, and the writers'
// file while they write.
//
// A stream reads either an open disk file or a registered memory block (see
// memory_files.h); at most one of `file` and `memory` is set, and a closed
// stream has every field 0. `size` is measured at the open and does not follow
// later changes of the file. Positions are byte offsets from the start. The
// bytes a stream delivers fund the current load budget (load_budget.h) the
// first time it delivers them: bytes read again after a seek back fund
// nothing more, bytes a seek skips fund nothing, and neither do the bytes
// of a block that does not fund (an archive member, funded by its stored
// bytes as they were read).
//
// Lines end at a line feed; a carriage return right before it is dropped. A
// line never fills the caller's whole buffer: with `max` bytes offered, at most
// max - 1 characters come back, always terminated, and the rest of a longer
// line comes back from the next call.
#pragma once

#include <cstdint>
#include <cstdio>

struct PendingWrite;  // write_file.cpp: where a writer's file goes at its close

struct FileStream {
  FILE* file = nullptr;
  const uint8_t* memory = nullptr;  // not owned
  int32_t size = 0;
  int32_t position = 0;
  int32_t funded_to = 0;  // the bytes read before it have funded the load
  bool funds = false;     // reading funds the load
  PendingWrite* pending = nullptr;  // set while open for writing

  FileStream() = default;
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;
  ~FileStream();
  bool is_open() const { return file || memory; }
};

// Opens a regular file (exactly or by its case-insensitive match) or a live
// memory block for reading; closes what the stream held first. 1 or 0.
int32_t stream_open(FileStream& stream, const char* name);

// Makes the stream read an open regular file of `size` bytes (from
// open_regular_file); closes what the stream held first. 0, the file
// closed, when it is too large for a stream.
int32_t stream_adopt_file(FileStream& stream, FILE* file, int64_t size);

// Reads n bytes at the position. A file answers 1 only for all n bytes; a
// memory block gives what it has up to its end (answer 1, the destination
// keeps its earlier content past the bytes copied) and answers 0 only when
// the position already lies past the end.
int32_t stream_read(FileStream& stream, void* destination, int32_t n);

// Sets the read position; a position before the start, past the int32 range
// or on a closed stream fails (0) and moves nothing.
int32_t stream_seek(FileStream& stream, int64_t position);

// Funds the load now with the next n bytes (as far as the data goes), which
// the caller is about to read: a block that will hold them can then be
// charged before they arrive.
void stream_fund_ahead(FileStream& stream, int64_t n);

// The next n bytes of a memory block where they lie, read as stream_read
// reads them (the position moves past them); null, nothing moved, for a
// file or when the block does not hold them all.
const uint8_t* stream_view(FileStream& stream, int32_t n);

// Every byte from the position to the end, read as stream_read reads them:
// a memory block's where they lie, a file's in one read into a block that
// they fund before it is charged (*block receives it, to load_release; null
// for a memory block). Null when the file cannot be read whole or the
// block is refused.
const uint8_t* stream_read_rest(FileStream& stream, uint8_t** block);

// What a line read delivered: the bytes stored before the terminator (NULs
// of the data included), and whether the line ended there (false: the rest
// of a longer line comes back from the next call).
struct LineRead {
  int32_t length = 0;
  bool whole = false;
};

// Reads one line into buffer[max]; 1 when a line was read (the empty line
// included), 0 at the end of the data, on a closed stream or with max < 2.
int32_t stream_read_line(FileStream& stream, char* buffer, int32_t max, LineRead* read = nullptr);

// Closes the file or forgets the block; every field becomes 0. A stream open
// for writing is dropped as abandon_write_file drops it: what was written
// goes, the old file stays (only close_write_file puts a file in place). The
// destructor does the same.
void stream_close(FileStream& stream);
