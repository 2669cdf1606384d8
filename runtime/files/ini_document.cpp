#include "runtime/files/ini_document.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include <memory>
#include <new>
#include <utility>

#include "runtime/files/file_names.h"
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

constexpr char byte_order_mark[] = "\xEF\xBB\xBF";

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The index of the first element whose name (a section's name, an entry's
// key) matches `name`, or -1.
template <class T>
int32_t find_first(const GrowableArray<T>& list, String T::*field, const char* name) {
  for (int32_t i = 0; i < list.count; ++i) {
    if (ini_names_match((list.data[i].*field).data, name)) return i;
  }
  return -1;
}

// Removes element i of a list: the last one takes its place.
template <class T>
void remove_at(GrowableArray<T>& list, int32_t i) {
  if (i != list.count - 1) list.data[i] = std::move(list.data[list.count - 1]);
  list.data[list.count - 1] = T{};
  --list.count;
}

// Room for exactly n elements, as the text counted them; the list keeps its
// own growth rule for what is added later.
template <class T>
bool size_from_count(GrowableArray<T>& list, int32_t n) {
  const int32_t minimum = list.minimum;
  list.minimum = n;
  const bool sized = list.try_reserve(n);
  list.minimum = minimum;
  return sized;
}

// The bytes [begin, end) as the String's text, in a buffer of exactly their
// length plus one; false, the String as it was, when memory is refused.
bool assign_bytes(String& target, const char* begin, const char* end) {
  const size_t n = static_cast<size_t>(end - begin);
  if (n >= UINT32_MAX) return false;
  String bytes;
  if (n > 0) {
    bytes.data = new (std::nothrow) char[n + 1];
    if (!bytes.data) {
      bytes.construct_empty();
      return false;
    }
    std::memcpy(bytes.data, begin, n);
    bytes.data[n] = '\0';
    bytes.capacity = static_cast<uint32_t>(n + 1);
    bytes.length = static_cast<uint32_t>(n);
  }
  target.swap(bytes);
  return true;
}

// One line of the text as the parser sees it: its bytes, NULs included,
// without its line end.
struct Line {
  const char* begin;
  const char* end;
};

// The lines of a text: each ends at LF, CR LF, a CR alone or the end.
class TextLines {
 public:
  TextLines(const char* begin, const char* end) : next_(begin), end_(end) {}
  bool next(Line& line) {
    if (next_ >= end_) return false;
    line.begin = next_;
    const char* p = next_;
    while (p < end_ && *p != '\n' && *p != '\r') ++p;
    line.end = p;
    if (p < end_ && *p == '\r') ++p;
    if (p < end_ && *p == '\n' && (p == line.end || p[-1] == '\r')) ++p;
    next_ = p;
    return true;
  }

 private:
  const char* next_;
  const char* end_;
};

// What a line is: nothing to read (empty, a comment), a section, an entry,
// a key line without a value (ignored), or none of these.
enum class LineKind { nothing, section, entry, empty_value, unknown };

struct ParsedLine {
  LineKind kind = LineKind::nothing;
  Line name{};   // a section's name (empty: the section keeps the name before it) or an entry's key
  Line value{};  // an entry's value
};

// A section line: the name runs from after "[" (and its blanks) to the first
// blank, "=" or NUL; a closing "]" at the end of that run is not part of it.
// A section line that does not end in "]" is none of the known kinds, though
// it still starts its section.
ParsedLine parse_section(const char* p, const char* end, bool& well_formed) {
  ParsedLine parsed;
  parsed.kind = LineKind::section;
  const char* start = p + 1;
  while (start < end && is_blank(*start)) ++start;
  const char* stop = start;
  while (stop < end && *stop != '=' && *stop != '\0' && !is_blank(*stop)) ++stop;
  if (stop > start && stop[-1] == ']') --stop;
  parsed.name = {start, stop};
  const char* last = end;
  while (last > p && is_blank(last[-1])) --last;
  well_formed = last[-1] == ']';
  return parsed;
}

// A key line "key = value": the key runs to the first blank or "=", the
// value from after the "=" and its blanks to the end, less its trailing
// bytes 0..31 (never further than its first byte).
ParsedLine parse_entry(const char* p, const char* end) {
  ParsedLine parsed;
  const char* key_end = p;
  while (key_end < end && *key_end != '=' && !is_blank(*key_end)) ++key_end;
  const char* q = key_end;
  while (q < end && is_blank(*q)) ++q;
  if (q == end || *q != '=') {
    parsed.kind = LineKind::unknown;
    return parsed;
  }
  ++q;
  while (q < end && is_blank(*q)) ++q;
  const char* value_end = end;
  while (value_end > q && static_cast<unsigned char>(value_end[-1]) < 32) --value_end;
  parsed.kind = value_end > q ? LineKind::entry : LineKind::empty_value;
  parsed.name = {p, key_end};
  parsed.value = {q, value_end};
  return parsed;
}

ParsedLine parse_line(const Line& line, bool& well_formed) {
  well_formed = true;
  const char* p = line.begin;
  while (p < line.end && is_blank(*p)) ++p;
  if (p == line.end || *p == ';') return {};
  if (*p == '[') return parse_section(p, line.end, well_formed);
  if (*p == '\0') {
    well_formed = false;
    return {};
  }
  ParsedLine parsed = parse_entry(p, line.end);
  well_formed = parsed.kind != LineKind::unknown;
  return parsed;
}

// What the text holds before anything is built: each kept section's entry
// count in order (a section without entries is not kept), and the first
// line that is not a section, a key or a comment (0 for none).
struct TextCounts {
  GrowableArray<int32_t> entries{64, 16};
  int32_t first_unknown_line = 0;
};

bool count_text(const char* begin, const char* end, TextCounts& counts) {
  TextLines lines(begin, end);
  Line line;
  int32_t pending = 0;
  for (int32_t number = 1; lines.next(line); ++number) {
    bool well_formed;
    const ParsedLine parsed = parse_line(line, well_formed);
    if (!well_formed && counts.first_unknown_line == 0) counts.first_unknown_line = number;
    if (parsed.kind == LineKind::entry) {
      ++pending;
    } else if (parsed.kind == LineKind::section && pending > 0) {
      if (!counts.entries.try_append(pending, Growth::lengthening)) return false;
      pending = 0;
    }
  }
  return pending == 0 || counts.entries.try_append(pending, Growth::lengthening);
}

// Builds the document's sections from the text, every list sized from its
// count. False when memory is refused (the document then holds what it got,
// which the caller releases).
bool build_sections(IniDocument& document, const char* begin, const char* end, const TextCounts& counts) {
  GrowableArray<IniSection>& sections = document.sections;
  if (counts.entries.count > 0 && !size_from_count(sections, counts.entries.count)) return false;
  TextLines lines(begin, end);
  Line line;
  Line current{begin, begin};    // the current section's name
  IniSection* open = nullptr;    // the section receiving entries
  while (lines.next(line)) {
    bool well_formed;
    const ParsedLine parsed = parse_line(line, well_formed);
    if (parsed.kind == LineKind::section) {
      open = nullptr;
      if (parsed.name.end > parsed.name.begin) current = parsed.name;
      continue;
    }
    if (parsed.kind != LineKind::entry) continue;
    if (!open) {
      open = &sections.data[sections.count];
      const int32_t entries = counts.entries.data[sections.count++];
      if (!assign_bytes(open->name, current.begin, current.end) || !size_from_count(open->entries, entries)) {
        return false;
      }
    }
    IniEntry& entry = open->entries.data[open->entries.count++];
    if (!assign_bytes(entry.key, parsed.name.begin, parsed.name.end) ||
        !assign_bytes(entry.value, parsed.value.begin, parsed.value.end)) {
      return false;
    }
  }
  return true;
}

// The whole text of an open stream: a memory block as it lies, a file read
// into `owned`. Answers null with the reason when it cannot be had.
const char* whole_text(FileStream& stream, std::unique_ptr<char[]>& owned, const char*& why) {
  if (stream.memory) return reinterpret_cast<const char*>(stream.memory);
  owned.reset(new (std::nothrow) char[static_cast<size_t>(stream.size) + 1]);
  if (!owned) {
    why = "not enough memory";
    return nullptr;
  }
  if (stream.size > 0 && !stream_read(stream, owned.get(), stream.size)) {
    why = "it could not be read whole";
    return nullptr;
  }
  return owned.get();
}

// Reads the text into the document: true, or false with the reason.
bool read_document(IniDocument& document, const char* resolved, const char* name, const char*& why) {
  FileStream stream;
  if (!stream_open(stream, resolved)) {
    why = nullptr;  // the open said why
    return false;
  }
  std::unique_ptr<char[]> owned;
  const char* begin = whole_text(stream, owned, why);
  if (!begin) return false;
  const char* end = begin + stream.size;
  if (end - begin >= 3 && std::memcmp(begin, byte_order_mark, 3) == 0) {
    begin += 3;
    document.byte_order_mark = 1;
  }
  TextCounts counts;
  why = "not enough memory";
  if (!count_text(begin, end, counts) || !build_sections(document, begin, end, counts)) return false;
  if (counts.first_unknown_line > 0) {
    std::printf("%s: line %d is not a section, a key or a comment\n", name, counts.first_unknown_line);
  }
  return true;
}

bool write_bytes(FileStream& file, const String& text) {
  return stream_write(file, text.data, static_cast<int32_t>(text.length)) != 0;
}

bool write_text(FileStream& file, const char* text) {
  return stream_write(file, text, static_cast<int32_t>(std::strlen(text))) != 0;
}

// The written form: "[name]" and "key=value" lines, each ending in CR LF.
void write_document(FileStream& file, const IniDocument& document) {
  if (document.byte_order_mark) write_text(file, byte_order_mark);
  for (int32_t s = 0; s < document.sections.count; ++s) {
    const IniSection& section = document.sections.data[s];
    write_text(file, "[");
    write_bytes(file, section.name);
    write_text(file, "]\r\n");
    for (int32_t e = 0; e < section.entries.count; ++e) {
      write_bytes(file, section.entries.data[e].key);
      write_text(file, "=");
      write_bytes(file, section.entries.data[e].value);
      write_text(file, "\r\n");
    }
  }
}

// The new section takes the document's growth rule; its entry list starts
// empty.
IniSection* append_section(IniDocument& document, const String& name) {
  GrowableArray<IniSection>& sections = document.sections;
  if (!sections.try_reserve(sections.count + 1)) return nullptr;
  IniSection& section = sections.data[sections.count];
  if (!assign_bytes(section.name, name.data, name.data + name.length)) return nullptr;
  section.entries.release();
  ++sections.count;
  return &section;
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

bool ini_load(IniDocument& document, const String& name) {
  document.changed = 0;
  document.byte_order_mark = 0;
  document.path.clear();
  document.sections.release();
  document.sections.step = 16;
  document.sections.minimum = 8;
  char resolved[kPathSize];
  ResolvedFile found;
  // The resolver says why a name does not resolve. One that is nowhere is
  // created by a save; one that is there is never overwritten unread.
  if (!resolve_resource(asset_resolver, name.data, resolved, 1, &found)) {
    if (!found.there) assign_bytes(document.path, name.data, name.data + name.length);
    return false;
  }
  const char* why = "not enough memory";
  if (!read_document(document, resolved, name.data, why) ||
      !assign_bytes(document.path, name.data, name.data + name.length)) {
    document.sections.release();
    document.byte_order_mark = 0;
    if (why) report_load_failure(name.data, why);
    return false;
  }
  return true;
}

bool ini_save(IniDocument& document) {
  if (!document.changed || document.path.length == 0) return true;
  if (is_memory_name(document.path.data)) {
    std::printf("can't write to file: %s\n", document.path.data);
    return false;
  }
  FileStream file;
  if (!open_write_file(file, document.path.data)) return false;
  write_document(file, document);
  if (!close_write_file(file)) return false;
  document.changed = 0;
  return true;
}

bool ini_put(IniDocument& document, const String& section_name, const String& key, const String& value) {
  const int32_t s = ini_find_section(document, section_name.data);
  IniSection* section = s >= 0 ? &document.sections.data[s] : append_section(document, section_name);
  const int32_t e = section ? ini_find_entry(*section, key.data) : -1;
  bool kept = section != nullptr;
  if (kept && e >= 0 && value.length == 0) {
    remove_at(section->entries, e);
  } else if (kept && e >= 0) {
    kept = assign_bytes(section->entries.data[e].value, value.data, value.data + value.length);
  } else if (kept) {
    GrowableArray<IniEntry>& entries = section->entries;
    kept = entries.try_reserve(entries.count + 1);
    if (kept) {
      IniEntry added;
      kept = assign_bytes(added.key, key.data, key.data + key.length) &&
             assign_bytes(added.value, value.data, value.data + value.length);
      if (kept) entries.data[entries.count++] = std::move(added);
    }
  }
  if (!kept) {
    std::printf("can't put [%s] %s: not enough memory\n", section_name.data, key.data);
    return false;
  }
  document.changed = 1;
  return true;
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
  const IniDocument& document = ini_document;
  const int32_t s = ini_find_section(document, section.data);
  const int32_t e = s >= 0 ? ini_find_entry(document.sections.data[s], key.data) : -1;
  return e >= 0 ? document.sections.data[s].entries.data[e].value : String("NO_DATA");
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
