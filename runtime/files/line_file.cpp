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

void write_back(const LineFile& file) {
  if (file.path[0] == '\0' || !file.changed || is_memory_name(file.path)) return;
  if (file.partial) {
    report_write_failure(file.path, "it was not read whole");
    return;
  }
  FileStream out;
  if (!open_write_file(out, file.path)) return;
  for (int32_t i = 0; i <= file.last_index; ++i) {
    stream_write(out, file.lines[i], static_cast<int32_t>(std::strlen(file.lines[i])));
    stream_write(out, "\r\n", 2);
  }
  close_write_file(out);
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
  if (name && std::strcmp(name, file.path) == 0) return 0;
  write_back(file);
  std::memset(file.lines, 0, sizeof file.lines);
  file.changed = 0;
  file.partial = 0;
  file.last_index = 0;
  file.path[0] = '\0';
  if (!name) return 0;
  if (std::strlen(name) >= sizeof file.path) return fail(3);  // cut, it would name another file
  std::strcpy(file.path, name);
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
  text.trim_trailing_controls();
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
  linefile_open(line_file, name);
  std::snprintf(line_file.lines[line], sizeof line_file.lines[line], "%s", text.data);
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
