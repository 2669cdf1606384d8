#include "runtime/files/ini_document.h"

#include <cstring>
#include <strings.h>

#include <utility>
#include <vector>

#include "runtime/core/string_append.h"
#include "runtime/core/string_concat.h"
#include "runtime/files/file_stream.h"
#include "runtime/files/memory_files.h"
#include "runtime/files/resource_resolver.h"
#include "runtime/files/write_file.h"

IniDocument ini_document;

namespace {

// Defined after the document, so it runs before the document's destructor.
struct SaveAtExit {
  ~SaveAtExit() { ini_close_at_exit(); }
} save_at_exit;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The index of the first element whose name (a section's name, an entry's
// key) matches `name`, or -1.
template <class T>
int32_t find_first(const GrowableArray<T>& list, String T::*field, const char* name) {
  for (int32_t i = 0; i < list.count; ++i) {
    if (ini_names_match((list.data[i].*field).data, name)) return i;
  }
  return -1;
}

// The new section takes the document's growth rule; its entry list is a new
// slot's (step 128, minimum 512). A slot left behind by a removal may still
// hold entries: they go.
IniSection& append_section(IniDocument& document, const String& name) {
  document.sections.reserve(document.sections.count + 1);
  IniSection& section = document.sections.data[document.sections.count++];
  section.name = name;
  section.entries.release();
  return section;
}

// Removes element i of a list: the last one takes its place.
template <class T>
void remove_at(GrowableArray<T>& list, int32_t i) {
  list.data[i] = list.data[list.count - 1];
  --list.count;
}

// A section line: the name runs from after "[" (and its blanks) to the first
// blank, "=" or end; a closing "]" at the end of that run is not part of it.
// Answers false for an empty name.
bool parse_section_name(char* line, String& name) {
  char* start = line + 1;
  while (is_blank(*start)) ++start;
  char* end = start;
  while (*end && *end != '=' && !is_blank(*end)) ++end;
  if (end > start && end[-1] == ']') --end;
  if (end == start) return false;
  *end = '\0';
  string_assign_text_exact(name, start);
  return true;
}

// A key line "key = value": false when there is no "=" after the key or the
// value is empty. Otherwise the key and the value are cut out in place (the
// key ends at line's first blank or "=") and `value` points at the value.
// Trailing bytes 0..31 of the value are dropped, never further than its
// first byte.
bool split_entry(char* line, char** value) {
  char* key_end = line;
  while (*key_end && *key_end != '=' && !is_blank(*key_end)) ++key_end;
  char* p = key_end;
  while (is_blank(*p)) ++p;
  if (*p != '=') return false;
  ++p;
  while (is_blank(*p)) ++p;
  if (*p == '\0') return false;
  char* value_end = p + std::strlen(p);
  while (value_end > p && static_cast<unsigned char>(value_end[-1]) < 32) --value_end;
  if (value_end == p) return false;
  *value_end = '\0';
  *key_end = '\0';
  *value = p;
  return true;
}

// Every line of the text from its start, past its leading blanks, but for
// comments and empty lines.
template <class Visit>
void for_each_line(FileStream& stream, Visit visit) {
  if (!stream_seek(stream, 0)) return;
  char line[1024];
  while (stream_read_line(stream, line, sizeof line)) {
    char* p = line;
    while (is_blank(*p)) ++p;
    if (*p != ';' && *p != '\0') visit(p);
  }
}

// How many entries each section of the text keeps, in order (a section
// without entries is not kept).
std::vector<int32_t> count_entries(FileStream& stream) {
  std::vector<int32_t> counts;
  int32_t pending = 0;
  for_each_line(stream, [&](char* line) {
    char* value;
    if (*line != '[') {
      pending += split_entry(line, &value) ? 1 : 0;
    } else if (pending > 0) {
      counts.push_back(pending);
      pending = 0;
    }
  });
  if (pending > 0) counts.push_back(pending);
  return counts;
}

void write_line(FileStream& file, const String& line) {
  stream_write(file, line.data, static_cast<int32_t>(line.length));
  stream_write(file, "\r\n", 2);
}

}  // namespace

IniSection& IniSection::operator=(const IniSection& source) { return ini_section_assign(*this, source); }

IniEntry& ini_entry_assign(IniEntry& destination, const IniEntry& source) {
  destination.key = source.key;
  destination.value = source.value;
  return destination;
}

IniSection& ini_section_assign(IniSection& destination, const IniSection& source) {
  if (&destination == &source) return destination;
  destination.name = source.name;
  destination.entries.reserve(source.entries.capacity);
  for (int32_t i = 0; i < source.entries.count; ++i) {
    ini_entry_assign(destination.entries.data[i], source.entries.data[i]);
  }
  destination.entries.count = source.entries.count;
  return destination;
}

void ini_load(IniDocument& document, const String& name) {
  String working(name);
  document.changed = 0;
  document.path = "";
  document.sections.release();
  // After a miss the name itself stays, so a later save creates that file.
  char resolved[1024];
  if (resolve_resource(asset_resolver, name.data, resolved, 1)) working = resolved;
  document.sections.step = 16;
  document.sections.minimum = 8;
  document.path = working;

  FileStream stream;
  if (!stream_open(stream, working.data)) return;
  // The text is read twice: first to count each section's entries, so that
  // every list takes its block once, with the room that appending one
  // element at a time by the lists' steps would leave it; a list grown by a
  // fixed step would move all it holds at every step.
  const std::vector<int32_t> counts = count_entries(stream);
  if (!counts.empty()) document.sections.reserve(static_cast<int32_t>(counts.size()));
  size_t next_count = 0;
  String current;
  GrowableArray<IniEntry> pending(32, 32);  // the working list
  auto flush_pending = [&] {
    if (pending.count == 0) return;
    GrowableArray<IniSection>& sections = document.sections;
    if (sections.count == sections.capacity) sections.reserve(sections.count + 1);
    IniSection& section = sections.data[sections.count++];
    section.name = current;
    section.entries.reserve(pending.capacity);
    for (int32_t i = 0; i < pending.count; ++i) section.entries.data[i] = std::move(pending.data[i]);
    section.entries.count = pending.count;
    pending.count = 0;
  };
  for_each_line(stream, [&](char* line) {
    char* value;
    if (*line == '[') {
      flush_pending();
      parse_section_name(line, current);
    } else if (split_entry(line, &value)) {
      if (pending.count == 0 && next_count < counts.size()) pending.reserve(counts[next_count++]);
      if (pending.count == pending.capacity) pending.reserve(pending.count + 1);
      IniEntry& entry = pending.data[pending.count++];
      string_assign_text_exact(entry.key, line);
      string_assign_text_exact(entry.value, value);
    }
  });
  flush_pending();
}

void ini_save(IniDocument& document) {
  if (!document.changed || document.path.length == 0 || is_memory_name(document.path.data)) return;
  FileStream file;
  if (!open_write_file(file, document.path.data)) return;
  for (int32_t s = 0; s < document.sections.count; ++s) {
    const IniSection& section = document.sections.data[s];
    write_line(file, "[" + section.name + "]");
    for (int32_t e = 0; e < section.entries.count; ++e) {
      const IniEntry& entry = section.entries.data[e];
      String line = entry.key + "=";
      line += entry.value;
      write_line(file, line);
    }
  }
  if (close_write_file(file)) document.changed = 0;
}

void ini_put(IniDocument& document, const String& section_name, const String& key, const String& value) {
  const int32_t s = ini_find_section(document, section_name.data);
  IniSection& section = s >= 0 ? document.sections.data[s] : append_section(document, section_name);
  document.changed = 1;
  const int32_t e = ini_find_entry(section, key.data);
  if (e >= 0 && value.length == 0) {
    remove_at(section.entries, e);
  } else if (e >= 0) {
    section.entries.data[e].value = value;
  } else {
    section.entries.reserve(section.entries.count + 1);
    IniEntry& added = section.entries.data[section.entries.count++];
    added.key = key;
    added.value = value;
  }
}

void ini_put_or_delete(const String& section, const String& key, const String& value) {
  if (key.length != 0) {
    ini_put(ini_document, section, key, value);
    return;
  }
  const int32_t s = ini_find_section(ini_document, section.data);
  if (s >= 0) remove_at(ini_document.sections, s);
}

String ini_get(const String& section, const String& key) {
  const char* value = ini_find_value(ini_document, section.data, key.data);
  return value ? String(value) : String("NO_DATA");
}

bool ini_names_match(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

int32_t ini_find_section(const IniDocument& document, const char* name) {
  return find_first(document.sections, &IniSection::name, name);
}

int32_t ini_find_entry(const IniSection& section, const char* key) {
  return find_first(section.entries, &IniEntry::key, key);
}

const char* ini_find_value(const IniDocument& document, const char* section, const char* key) {
  const int32_t s = ini_find_section(document, section);
  if (s < 0) return nullptr;
  const int32_t e = ini_find_entry(document.sections.data[s], key);
  return e >= 0 ? document.sections.data[s].entries.data[e].value.data : nullptr;
}

void ini_open(const String& name) {
  if (ini_document.changed) ini_save(ini_document);
  ini_load(ini_document, name);
}

void ini_close_at_exit() {
  ini_save(ini_document);
  ini_document.path.clear();
  ini_document.sections.release();
}
