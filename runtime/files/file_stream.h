// FileStream: the read source of a file channel or loader, and the writers'
// file while they write.
//
// A stream reads either an open disk file or a registered memory block (see
// memory_files.h); at most one of `file` and `memory` is set, and a closed
// stream has every field 0. `size` is measured at the open and does not follow
// later changes of the file. Positions are byte offsets from the start. The
// bytes every read delivers fund the current load budget (load_budget.h).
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

// Reads n bytes at the position. A file answers 1 only for all n bytes; a
// memory block gives what it has up to its end (answer 1, the destination
// keeps its earlier content past the bytes copied) and answers 0 only when
// the position already lies past the end.
int32_t stream_read(FileStream& stream, void* destination, int32_t n);

// Sets the read position; a position before the start, past the int32 range
// or on a closed stream fails (0) and moves nothing.
int32_t stream_seek(FileStream& stream, int64_t position);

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
// for writing is finished as close_write_file does.
void stream_close(FileStream& stream);
