#include "runtime/files/file_stream.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "runtime/core/load_budget.h"
#include "runtime/files/file_names.h"
#include "runtime/files/memory_files.h"
#include "runtime/files/write_file.h"

namespace {

// All n bytes from stdio's buffer, or 0. Streams belong to the main thread,
// so stdio's lock is not needed; a value of a few bytes is taken byte by byte,
// far cheaper than fread's call chain.
int32_t read_file(FILE* file, void* destination, int32_t n) {
  if (n > 8) return fread_unlocked(destination, static_cast<size_t>(n), 1, file) == 1;
  auto* bytes = static_cast<uint8_t*>(destination);
  for (int32_t i = 0; i < n; ++i) {
    const int c = getc_unlocked(file);
    if (c == EOF) return 0;
    bytes[i] = static_cast<uint8_t>(c);
  }
  return 1;
}

// The bytes [start, end) a read delivered fund the load, all but those
// before the stream's mark, which funded it once already (a seek back and a
// read again); bytes a seek skipped fund nothing.
void fund_range(FileStream& stream, int64_t start, int64_t end) {
  if (!stream.funds) return;
  if (end > INT32_MAX) end = INT32_MAX;
  if (start < stream.funded_to) start = stream.funded_to;
  if (end <= start) return;
  load_fund(end - start);
  stream.funded_to = static_cast<int32_t>(end);
}

}  // namespace

FileStream::~FileStream() { stream_close(*this); }

int32_t stream_open(FileStream& stream, const char* name) {
  stream_close(stream);
  if (!name) return 0;
  if (is_memory_name(name)) {
    const uint8_t* block;
    int32_t size;
    bool funds;
    if (!find_memory_block(name, &block, &size, &funds)) {
      std::printf("request: fopen(\"%s\", \"rb\") failed\n", ShownName(name).text);
      return 0;
    }
    stream.memory = block;
    stream.size = size;
    stream.funds = funds;
    return 1;
  }
  int64_t size = 0;
  FILE* file = fopen_case(name, "rb", &size);
  if (!file) return 0;
  if (size > INT32_MAX - 1) {
    std::printf("request: \"%s\" is too large\n", ShownName(name).text);
    std::fclose(file);
    return 0;
  }
  return stream_adopt_file(stream, file, size);
}

int32_t stream_adopt_file(FileStream& stream, FILE* file, int64_t size) {
  stream_close(stream);
  if (size > INT32_MAX - 1) {
    std::fclose(file);
    return 0;
  }
  stream.file = file;
  stream.size = static_cast<int32_t>(size);
  stream.funds = true;
  return 1;
}

int32_t stream_read(FileStream& stream, void* destination, int32_t n) {
  if (n < 0) return 0;
  if (stream.file) {
    const int32_t start = stream.position;
    stream.position = static_cast<int32_t>(std::min<int64_t>(int64_t{stream.position} + n, INT32_MAX));
    const int32_t whole = read_file(stream.file, destination, n);
    if (whole) fund_range(stream, start, stream.position);
    return whole;
  }
  if (!stream.memory) return 0;
  int64_t left = int64_t{stream.size} - stream.position;
  if (left < 0) return 0;
  int32_t take = static_cast<int32_t>(std::min<int64_t>(n, left));
  if (take > 0) std::memcpy(destination, stream.memory + stream.position, static_cast<size_t>(take));
  fund_range(stream, stream.position, int64_t{stream.position} + take);
  stream.position += take;
  return 1;
}

void stream_fund_ahead(FileStream& stream, int64_t n) {
  if (n > 0) fund_range(stream, stream.position, std::min<int64_t>(int64_t{stream.position} + n, stream.size));
}

const uint8_t* stream_view(FileStream& stream, int32_t n) {
  if (!stream.memory || n < 0 || stream.position < 0 || n > stream.size - stream.position) return nullptr;
  const uint8_t* bytes = stream.memory + stream.position;
  fund_range(stream, stream.position, int64_t{stream.position} + n);
  stream.position += n;
  return bytes;
}

const uint8_t* stream_read_rest(FileStream& stream, uint8_t** block) {
  *block = nullptr;
  const int32_t n = stream.size > stream.position ? stream.size - stream.position : 0;
  if (stream.memory) return stream_view(stream, n);
  if (!stream.file) return nullptr;
  stream_fund_ahead(stream, n);
  auto* bytes = static_cast<uint8_t*>(load_allocate(static_cast<size_t>(n)));
  if (!bytes) return nullptr;
  if (n > 0 && !stream_read(stream, bytes, n)) {
    load_release(bytes);
    return nullptr;
  }
  *block = bytes;
  return bytes;
}

int32_t stream_seek(FileStream& stream, int64_t position) {
  if (!stream.is_open() || position < 0 || position > INT32_MAX) return 0;
  if (stream.file && std::fseek(stream.file, static_cast<long>(position), SEEK_SET) != 0) return 0;
  stream.position = static_cast<int32_t>(position);
  return 1;
}

int32_t stream_read_line(FileStream& stream, char* buffer, int32_t max, LineRead* read) {
  if (!stream.is_open() || stream.pending || max < 2) return 0;
  // The window: up to `room` characters in the buffer, then two bytes more,
  // enough to see the line feed (or CR LF) that ends a line of exactly `room`.
  const int32_t room = max - 1;
  char tail[2];
  int32_t got = 0;
  const int32_t start = stream.position;
  if (stream.file) {
    got = static_cast<int32_t>(std::fread(buffer, 1, static_cast<size_t>(room), stream.file));
    if (got == room) got += static_cast<int32_t>(std::fread(tail, 1, 2, stream.file));
  } else {
    int64_t left = int64_t{stream.size} - start;
    if (left > 0) {
      got = static_cast<int32_t>(std::min<int64_t>(left, int64_t{room} + 2));
      std::memcpy(buffer, stream.memory + start, static_cast<size_t>(std::min(got, room)));
      if (got > room) std::memcpy(tail, stream.memory + start + room, static_cast<size_t>(got - room));
    }
  }
  if (got == 0) return 0;
  auto at = [&](int32_t i) { return i < room ? buffer[i] : tail[i - room]; };

  int32_t length = room;    // characters of the line
  int32_t consumed = room;  // bytes the line takes, its end included
  bool ended = false;
  for (int32_t i = 0; i < std::min(got, room + 1); ++i) {
    if (at(i) == '\n') {
      length = i;
      consumed = i + 1;
      if (length > 0 && at(length - 1) == '\r') --length;
      ended = true;
      break;
    }
  }
  if (!ended && got == room + 2 && at(room) == '\r' && at(room + 1) == '\n') {
    consumed = room + 2;  // CR LF right after a full buffer
  } else if (!ended && got <= room) {
    length = got;  // the data ends the line as if a line feed followed
    consumed = got + 1;
  }
  buffer[length] = '\0';
  if (read) *read = {length, consumed > length};
  fund_range(stream, start, int64_t{start} + std::min(consumed, got));
  stream.position = static_cast<int32_t>(std::min<int64_t>(int64_t{start} + consumed, INT32_MAX));
  if (stream.file) std::fseek(stream.file, stream.position, SEEK_SET);
  return 1;
}

void stream_close(FileStream& stream) {
  if (stream.pending) {  // only close_write_file puts a written file in place
    abandon_write_file(stream);
    return;
  }
  if (stream.file) std::fclose(stream.file);
  stream.file = nullptr;
  stream.memory = nullptr;
  stream.size = 0;
  stream.position = 0;
  stream.funded_to = 0;
  stream.funds = false;
}
