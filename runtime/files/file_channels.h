// The eight numbered file channels, 0 to 7, and the commands that work on
// file names directly.
//
// A channel is closed, open for reading (a disk file, or a memory block such
// as an archive member, which the channel then owns until it is closed),
// open for writing (a new file that replaces the old one only when the
// channel is closed after every write succeeded) or open for appending.
//
// Values are little-endian: byte 1, word and short 2, long and float 4,
// double 8 bytes (written from a float widened to double); text lines end in
// CR LF. A channel outside 0..7 ends the program with error 7, a failed read
// or write with error 3; only opening and closing answer failure as a value.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "runtime/core/string_type.h"
#include "runtime/files/file_stream.h"

extern FileStream file_channels[8];

// mode >= 1 reads (through the resource resolver), 0 writes, < 0 appends.
int32_t file_open(int32_t channel, const String& name, int32_t mode);
// 1, or 0 when what the channel wrote could not be put in place (the old file
// stays as it was, and the writer's line says so): a save that did not hold.
int32_t file_close(int32_t channel);
void file_close_all();          // 0 to 7, by the runtime's shutdown
void file_close_all_at_exit();  // 7 down to 0, when the process exits
// Questions, not loads: a name that is not there answers 0 without a line.
int32_t file_size(const String& name);
float file_exists(const String& name);
int32_t file_is_at_end(int32_t channel);
int32_t file_get_position(int32_t channel);
// mode < 0 from the end, > 0 from the position, 0 from the start; a position
// before the start or past the int32 range moves nothing.
void file_seek(int32_t channel, int32_t offset, int32_t mode);
// Copies a file or memory block to a disk file, which is replaced only once
// the copy is whole: 1, or 0 with the write line (a source that cannot be
// read, a destination that cannot be written). Onto itself copies nothing.
int32_t file_copy(const String& source, const String& destination);

void file_write_byte(int32_t channel, int32_t value);
void file_write_word(int32_t channel, int32_t value);
void file_write_long(int32_t channel, int32_t value);
void file_write_long(int32_t channel, float value);  // the float's bits
void file_write_double(int32_t channel, float value);
void file_write_bytes(int32_t channel, const String& text);
void file_write_line(int32_t channel, const String& text);
void file_write_float_line(int32_t channel, float value);
void file_write_int_line(int32_t channel, int32_t value);

void file_read_byte(int32_t channel, int32_t& value);
void file_read_word(int32_t channel, int32_t& value);
void file_read_short(int32_t channel, int32_t& value);
void file_read_long(int32_t channel, int32_t& value);
void file_read_float(int32_t channel, float& value);
void file_read_double(int32_t channel, float& value);
void file_read_string(int32_t channel, String& text, int32_t n);
void file_read_line(int32_t channel, String& text);
void file_read_line_int(int32_t channel, int32_t& value);
void file_read_line_float(int32_t channel, float& value);

// The channel's stream after the channel check (error 7 outside 0..7).
FileStream& checked_channel(int32_t channel);

// An appending channel's write failed with the system's `error`: its close
// says that reason (the first one) in its line.
void note_append_failure(int32_t channel, int error);
