// The value reads and writes of the file channels: every value is a run of
// little-endian bytes read or written at the channel's position.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <sys/stat.h>

#include "runtime/core/error_record.h"
#include "runtime/core/number_text.h"
#include "runtime/files/file_channels.h"
#include "runtime/files/write_file.h"

namespace {

// A channel open for writing goes through its pending file; one open for
// appending writes to its file directly.
void write_raw(int32_t channel, const void* bytes, int32_t n) {
  FileStream& stream = checked_channel(channel);
  if (!stream.file) end_with_error(3);
  if (n == 0) return;
  const bool written = stream.pending ? stream_write(stream, bytes, n) == 1
                                      : std::fwrite(bytes, static_cast<size_t>(n), 1, stream.file) == 1;
  if (!written) {
    if (!stream.pending) note_append_failure(channel, errno);
    end_with_error(3);
  }
}

template <int W>
void write_le(int32_t channel, uint64_t value) {
  uint8_t bytes[W];
  for (int i = 0; i < W; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  write_raw(channel, bytes, W);
}

void write_text_line(int32_t channel, const char* text, uint32_t length) {
  write_raw(channel, text, static_cast<int32_t>(length));
  write_raw(channel, "\r\n", 2);
}

// How many of n bytes a read may take: a disk file must hold all of them now
// (bytes that another channel appended since the open count, as they do for
// line reads), a memory block gives what is left; anything else is error 3.
int32_t readable(const FileStream& stream, int64_t n) {
  const int64_t left = int64_t{stream.size} - stream.position;
  if (stream.memory) {
    if (left < 0) end_with_error(3);
    return static_cast<int32_t>(n < left ? n : left);
  }
  if (!stream.file || stream.pending) end_with_error(3);
  struct stat info;
  if (n > left && (fstat(fileno(stream.file), &info) != 0 || n > info.st_size - stream.position)) end_with_error(3);
  return static_cast<int32_t>(n);
}

// W bytes into a zeroed little-endian value; a memory block that ends early
// leaves the high bytes 0.
template <int W>
uint64_t read_le(int32_t channel) {
  FileStream& stream = checked_channel(channel);
  uint8_t bytes[W] = {};
  const int32_t n = readable(stream, W);
  if (n > 0 && !stream_read(stream, bytes, n)) end_with_error(3);
  uint64_t value = 0;
  for (int i = 0; i < W; ++i) value |= static_cast<uint64_t>(bytes[i]) << (8 * i);
  return value;
}

// Room for n characters in `text`, cleared. Memory refused ends no
// program: false, `text` empty, and one line says what was not read.
bool room_for(String& text, int64_t n, int32_t channel) {
  try {
    text.reserve(static_cast<uint32_t>(n), false);
  } catch (const std::bad_alloc&) {
    text.clear();
    std::printf("can't read %lld bytes from channel %d: out of memory\n", static_cast<long long>(n), channel);
    return false;
  }
  std::memset(text.data, 0, static_cast<size_t>(n) + 1);
  return true;
}

// One line, at most 1024 characters; the rest of a longer line comes next.
void read_line(int32_t channel, String& text) {
  FileStream& stream = checked_channel(channel);
  if (!room_for(text, 1024, channel)) return;
  if (!stream_read_line(stream, text.data, 1025)) end_with_error(3);
  text.recompute_length();
}

template <class To, class From>
To bits_of(From from) {
  static_assert(sizeof(To) == sizeof(From));
  To to;
  std::memcpy(&to, &from, sizeof to);
  return to;
}

}  // namespace

void file_write_byte(int32_t channel, int32_t value) { write_le<1>(channel, static_cast<uint32_t>(value)); }
void file_write_word(int32_t channel, int32_t value) { write_le<2>(channel, static_cast<uint32_t>(value)); }
void file_write_long(int32_t channel, int32_t value) { write_le<4>(channel, static_cast<uint32_t>(value)); }
void file_write_long(int32_t channel, float value) { write_le<4>(channel, bits_of<uint32_t>(value)); }
void file_write_double(int32_t channel, float value) {
  write_le<8>(channel, bits_of<uint64_t>(static_cast<double>(value)));
}

void file_write_bytes(int32_t channel, const String& text) {
  write_raw(channel, text.data, static_cast<int32_t>(text.length));
}

void file_write_line(int32_t channel, const String& text) { write_text_line(channel, text.data, text.length); }

void file_write_float_line(int32_t channel, float value) {
  const String text(value);
  write_text_line(channel, text.data, text.length);
}

void file_write_int_line(int32_t channel, int32_t value) {
  char text[16];
  const int n = std::snprintf(text, sizeof text, "%d", value);
  write_text_line(channel, text, static_cast<uint32_t>(n));
}

void file_read_byte(int32_t channel, int32_t& value) {
  // A byte that lies inside a disk file's size comes straight from stdio's
  // buffer (a puzzle page reads 2,304 so); the rest take the general path.
  FileStream& stream = checked_channel(channel);
  if (stream.file && !stream.pending && stream.position < stream.size) {
    const int c = getc_unlocked(stream.file);
    if (c == EOF) end_with_error(3);
    ++stream.position;
    value = c;
    return;
  }
  value = static_cast<int32_t>(read_le<1>(channel));
}
void file_read_word(int32_t channel, int32_t& value) { value = static_cast<int32_t>(read_le<2>(channel)); }
void file_read_short(int32_t channel, int32_t& value) {
  value = static_cast<int16_t>(static_cast<uint16_t>(read_le<2>(channel)));
}
void file_read_long(int32_t channel, int32_t& value) {
  value = static_cast<int32_t>(static_cast<uint32_t>(read_le<4>(channel)));
}
void file_read_float(int32_t channel, float& value) {
  value = bits_of<float>(static_cast<uint32_t>(read_le<4>(channel)));
}
void file_read_double(int32_t channel, float& value) {
  value = static_cast<float>(bits_of<double>(read_le<8>(channel)));
}

void file_read_string(int32_t channel, String& text, int32_t n) {
  if (n < 1) {
    text = "";
    return;
  }
  FileStream& stream = checked_channel(channel);
  const int32_t take = readable(stream, n);  // checked before anything is allocated
  if (!room_for(text, int64_t{take} + 32, channel)) return;
  if (take > 0 && !stream_read(stream, text.data, take)) end_with_error(3);
  text.recompute_length();
}

void file_read_line(int32_t channel, String& text) { read_line(channel, text); }

void file_read_line_int(int32_t channel, int32_t& value) {
  String line;
  read_line(channel, line);
  value = text_to_int(line.data);
}

void file_read_line_float(int32_t channel, float& value) {
  String line;
  read_line(channel, line);
  value = text_to_float(line.data);
}
