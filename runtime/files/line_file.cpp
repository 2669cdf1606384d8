#include "runtime/files/line_file.h"

#include <cstdio>
#include <cstring>

#include "runtime/core/error_record.h"
#include "runtime/core/load_rules.h"
#include "runtime/core/number_convert.h"
#include "runtime/core/number_text.h"
#include "runtime/files/file_names.h"
#include "runtime/files/file_stream.h"
#include "runtime/files/memory_files.h"
#include "runtime/files/resource_resolver.h"
#include "runtime/files/write_file.h"

LineFile line_file;

namespace {

// Defined after the line file, so it runs before the line file goes.
struct FlushAtExit {
  ~FlushAtExit() { linefile_flush_at_exit(); }
} flush_at_exit;

// Writes a changed file back: false when it did not reach the disk (its
// line says why; the old file stays).
bool write_back(const LineFile& file) {
  if (file.path[0] == '\0' || !file.changed) return true;
  if (file.partial) {
    report_write_failure(file.path, "it was not read whole");
    return false;
  }
  FileStream out;
  if (!open_write_file(out, file.path, nullptr, file.folder.fd())) return false;
  for (int32_t i = 0; i <= file.last_index; ++i) {
    stream_write(out, file.lines[i], static_cast<int32_t>(std::strlen(file.lines[i])));
    stream_write(out, "\r\n", 2);
  }
  return close_write_file(out) == 1;
}

// Why a put would not come back from the file as it was put, or null: the
// reader ends a line at LF (a CR before it goes), a line holds no NUL, and a
// get gives a line without its trailing bytes 0..31.
const char* text_refusal(const String& text) {
  if (std::memchr(text.data, '\n', text.length) || std::memchr(text.data, '\r', text.length)) {
    return "the text holds a line break";
  }
  if (std::memchr(text.data, '\0', text.length)) return "the text holds a NUL byte";
  if (text.length > 0 && is_dropped_at_line_end(text.data[text.length - 1])) {
    return "the text ends in a byte 0 to 31";
  }
  return nullptr;
}

// Why the selected file takes no put: its write-back would not hold it.
const char* never_written(const LineFile& file) {
  if (file.path[0] == '\0') return "it names no file (its name is empty or longer than 1023 characters)";
  if (file.partial) return "it was not read whole";
  if (is_memory_name(file.path)) return "a memory block is never written";
  return nullptr;
}

float fail(float code) {
  set_error_code(code);
  return code;
}

// A float line number as a table index: -1 for NaN and anything outside.
int32_t line_index(float line) {
  if (line != line) return -1;
  const int32_t index = saturate_to_int32(line);
  return index >= 0 && index <= 255 ? index : -1;
}

}  // namespace

float linefile_open(LineFile& file, const char* name) {
  if (name && std::strcmp(name, file.path) == 0 && file.folder.is_current()) return 0;
  const bool written = write_back(file);
  std::memset(file.lines, 0, sizeof file.lines);
  file.changed = 0;
  file.partial = 0;
  file.last_index = 0;
  file.path[0] = '\0';
  if (!written) set_error_code(3);
  if (!name) return written ? 0 : 3;
  if (std::strlen(name) >= sizeof file.path) return fail(3);  // cut, it would name another file
  std::strcpy(file.path, name);
  file.folder.hold_current();
  // A file that is there but does not read is never overwritten unread.
  const LoadScope scope(LINE_FILE_LOAD_RULE);
  char resolved[1024];
  ResolvedFile found;
  FileStream stream;
  if (!resolve_resource(asset_resolver, file.path, resolved, 1, &found) || !stream_open(stream, resolved)) {
    file.partial = found.there ? 1 : 0;
    return fail(3);
  }
  LineRead read;
  for (int32_t i = 0; i < 256 && stream_read_line(stream, file.lines[i], sizeof file.lines[i], &read); ++i) {
    file.last_index = i;
    if (!read.whole || std::memchr(file.lines[i], '\0', static_cast<size_t>(read.length))) file.partial = 1;
  }
  if (stream.position < stream.size) file.partial = 1;  // lines past the table
  return 0;
}

float linefile_get(const char* name, int32_t line, String& text) {
  if (line < 0 || line > 255) {
    text = "NO_DATA";
    return fail(7);
  }
  const float answer = linefile_open(line_file, name);
  if (answer != 0) {
    text = "NO_FILE";
    return answer;
  }
  text = line_file.lines[line];
  text.trim_line_end();
  if (text.length == 0) text = "NO_DATA";
  return 0;
}

float linefile_get_float_index(const String& name, float line, String& text) {
  return linefile_get(name.data, line_index(line), text);
}

void linefile_get_int(const String& name, float line, int32_t& value) {
  String text;
  linefile_get_float_index(name, line, text);
  value = text_to_int(text.data);
}

void linefile_get_float(const String& name, float line, float& value) {
  String text;
  linefile_get_float_index(name, line, text);
  value = text_to_float(text.data);
}

float linefile_put(const char* name, int32_t line, const String& text) {
  if (line < 0 || line > 255) return fail(7);
  const char* why = text_refusal(text);
  if (!why) {
    linefile_open(line_file, name);
    why = never_written(line_file);
  }
  if (why) {
    std::printf("can't put line %d of %s: %s\n", line, ShownName(name ? name : "").text, why);
    return fail(3);
  }
  constexpr uint32_t room = sizeof line_file.lines[0] - 1;
  const uint32_t n = text.length < room ? text.length : room;
  if (n < text.length) {
    std::printf("line %d of %s is cut to the %u characters a line holds\n", line, ShownName(name).text, room);
  }
  std::memcpy(line_file.lines[line], text.data, n);
  line_file.lines[line][n] = '\0';
  if (line > line_file.last_index) line_file.last_index = line;
  line_file.changed = 1;
  return 0;
}

void linefile_put_float_index(const String& name, float line, const String& text) {
  linefile_put(name.data, line_index(line), text);
}

void linefile_put_number(const String& name, float line, float value) {
  linefile_put(name.data, line_index(line), String(value));
}

void linefile_flush_at_exit() { linefile_open(line_file, nullptr); }
