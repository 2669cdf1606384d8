// The line file: a text file read and written line by line, by line number,
// without opening or closing it.
//
// Every command names the file; the runtime keeps the one file last named in
// a fixed table of 256 lines of at most 1023 characters. Naming another file
// (or the same name from another folder)
// writes the previous one back when it was changed (lines 0 to last_index,
// each ending in CR LF) and reads the new one. A file that the table cannot
// hold whole (more than 256 lines, a line longer than 1023 characters, a NUL
// in a line) is read as far as the table goes, but never written back: the
// write-back would lose what the table left out, so it leaves the file as it
// was and says so in one line. A put stores only what the write-back and a
// reload give back: a text that holds a line break or a NUL, and a put into
// a file the write-back would not write, are refused with one line and
// error 3; a text longer than a line holds is cut to its 1023 characters,
// and a line says so. Line numbers run from 0 to 255; the float forms
// truncate toward zero, and a number outside the table (NaN included)
// records error 7. A file that cannot be read records error 3 and counts as
// selected and empty; a write-back that failed records error 3 too (the old
// file stays). No command here ends the program.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "runtime/core/string_type.h"
#include "runtime/files/write_file.h"

struct LineFile {
  char path[1024];        // the name as the last command gave it; "" for none
  HeldFolder folder;      // the folder that was current then, where `path` is written back
  char lines[256][1024];  // NUL-terminated, without line ends
  int32_t last_index;     // the highest line that counts
  uint8_t changed;
  uint8_t partial;        // the file held more than the table keeps
};

extern LineFile line_file;

// Selects a file (a null name only writes back and clears): 0, or 3 when the
// named file cannot be read, or, with a null name, when the write-back
// failed.
float linefile_open(LineFile& file, const char* name);

float linefile_get(const char* name, int32_t line, String& text);
float linefile_get_float_index(const String& name, float line, String& text);
void linefile_get_int(const String& name, float line, int32_t& value);
void linefile_get_float(const String& name, float line, float& value);
// 0 when stored; 7 for a line outside the table, 3 for a refused put.
float linefile_put(const char* name, int32_t line, const String& text);
void linefile_put_float_index(const String& name, float line, const String& text);
void linefile_put_number(const String& name, float line, float value);

// Writes a changed file back and clears the table (process exit).
void linefile_flush_at_exit();
