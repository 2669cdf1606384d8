#include "runtime/files/ini_document.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include <iterator>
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

constexpr char utf8_mark[] = "\xEF\xBB\xBF";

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

// Removes element i of a list: those after it move up one, in order, so
// that of duplicates the first stays the first.
template <class T>
void remove_at(GrowableArray<T>& list, int32_t i) {
  std::move(list.data + i + 1, list.data + list.count, list.data + i);
  list.data[list.count - 1] = T{};
  --list.count;
}

// Room for n elements in a list whose length the text decides: its block
// at least doubles when it must grow, so the blocks it took add up to less
// than twice the last.
template <class T>
bool reserve_doubling(GrowableArray<T>& list, int32_t n) {
  return n < list.capacity ||
         list.try_reserve(std::max(2 * list.capacity, n), Growth::by_rule, NewElements::written);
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
// length plus one, charged to the current load at the size the allocator
// hands out (the buffer it replaces gives its bytes back); false, the
// String as it was, when memory is refused.
bool assign_bytes(String& target, const char* begin, const char* end) {
  const size_t n = static_cast<size_t>(end - begin);
  if (n >= UINT32_MAX) return false;
  String bytes;
  if (n > 0) {
    if (!load_take(n + 1)) return false;
    bytes.data = new (std::nothrow) char[n + 1];
    load_taken(bytes.data, n + 1);
    if (!bytes.data) {
      bytes.construct_empty();
      return false;
    }
    std::memcpy(bytes.data, begin, n);
    bytes.data[n] = '\0';
    bytes.capacity = static_cast<uint32_t>(n + 1);
    bytes.length = static_cast<uint32_t>(n);
  }
  if (target.capacity > 0) load_given_back(target.data);
  target.swap(bytes);
  return true;
}

bool assign_string(String& target, const String& source) {
  return assign_bytes(target, source.data, source.data + source.length);
}

// One line of the text as the parser sees it: its bytes, NULs included,
// without its line end.
struct Line {
  const char* begin;
  const char* end;
};

// The lines of a stream from its start, past a byte-order mark: each ends
// at LF, CR LF, a CR alone or the end, and is gathered whole however long it
// is. Only the line being read is held: a line that lies inside one piece
// read is answered where it lies, a longer one is gathered in a block of its
// own. A line stays valid until the next one is asked for.
class StreamLines {
 public:
  explicit StreamLines(FileStream& stream) : stream_(stream) {
    left_ = stream_seek(stream, 0) ? stream.size : 0;
    if (fill() && have_ >= 3 && std::memcmp(piece_, utf8_mark, 3) == 0) {
      at_ = 3;
      byte_order_mark_ = true;
    }
  }

  // The next line; false at the end of the data or on a failure (`failed`
  // then says which: the data could not be read, or memory was refused).
  bool next(Line& line) {
    gathered_.count = 0;
    bool started = false;
    for (;;) {
      if (at_ == have_ && !fill()) {
        line = {gathered_.data, gathered_.data + gathered_.count};
        return started && !failed_;
      }
      if (after_cr_) {
        after_cr_ = false;
        if (piece_[at_] == '\n') {
          ++at_;
          continue;
        }
      }
      const char* begin = piece_ + at_;
      const char* end = piece_ + have_;
      const char* stop = begin;
      while (stop < end && *stop != '\n' && *stop != '\r') ++stop;
      if (stop == end) {
        started = true;
        if (!gather(begin, end)) return false;
        at_ = have_;
        continue;
      }
      after_cr_ = *stop == '\r';
      at_ = static_cast<int32_t>(stop - piece_) + 1;
      if (gathered_.count == 0) {
        line = {begin, stop};
      } else {
        if (!gather(begin, stop)) return false;
        line = {gathered_.data, gathered_.data + gathered_.count};
      }
      return true;
    }
  }

  bool byte_order_mark() const { return byte_order_mark_; }
  // Why the lines ended early, or null.
  const char* failed() const { return failed_; }

 private:
  bool fill() {
    if (left_ == 0 || failed_) return false;
    const int32_t n = left_ < static_cast<int32_t>(sizeof piece_) ? left_ : static_cast<int32_t>(sizeof piece_);
    if (!stream_read(stream_, piece_, n)) {
      failed_ = "it could not be read whole";
      return false;
    }
    left_ -= n;
    have_ = n;
    at_ = 0;
    return true;
  }

  // A line longer than what is left of its piece is gathered in a block
  // of its own.
  bool gather(const char* begin, const char* end) {
    const int32_t n = static_cast<int32_t>(end - begin);
    if (!reserve_doubling(gathered_, gathered_.count + n)) {
      failed_ = "out of memory";
      return false;
    }
    std::memcpy(gathered_.data + gathered_.count, begin, static_cast<size_t>(n));
    gathered_.count += n;
    return true;
  }

  FileStream& stream_;
  char piece_[4096];
  int32_t have_ = 0;  // bytes in the piece
  int32_t at_ = 0;    // the next of them
  int32_t left_;      // bytes of the stream not read yet
  bool after_cr_ = false;  // a CR ended the last line: a LF right after it belongs to it
  bool byte_order_mark_ = false;
  const char* failed_ = nullptr;
  GrowableArray<char> gathered_{1024, 256};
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
  while (value_end > q && is_dropped_at_line_end(value_end[-1])) --value_end;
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

bool append_count(GrowableArray<int32_t>& counts, int32_t count) {
  if (!reserve_doubling(counts, counts.count + 1)) return false;
  counts.data[counts.count++] = count;
  return true;
}

bool count_text(FileStream& stream, TextCounts& counts, const char*& why) {
  StreamLines lines(stream);
  Line line;
  int32_t pending = 0;
  for (int32_t number = 1; lines.next(line); ++number) {
    bool well_formed;
    const ParsedLine parsed = parse_line(line, well_formed);
    if (!well_formed && counts.first_unknown_line == 0) counts.first_unknown_line = number;
    if (parsed.kind == LineKind::entry) {
      ++pending;
    } else if (parsed.kind == LineKind::section && pending > 0) {
      if (!append_count(counts.entries, pending)) return false;
      pending = 0;
    }
  }
  why = lines.failed();
  return !why && (pending == 0 || append_count(counts.entries, pending));
}

// Builds the document's sections from the text, every list sized from its
// count. False when memory is refused (the document then holds what it got,
// which the caller releases).
bool build_sections(IniDocument& document, FileStream& stream, const TextCounts& counts, const char*& why) {
  GrowableArray<IniSection>& sections = document.sections;
  if (counts.entries.count > 0 && !size_from_count(sections, counts.entries.count)) return false;
  StreamLines lines(stream);
  document.byte_order_mark = lines.byte_order_mark() ? 1 : 0;
  Line line;
  String current;              // the current section's name
  IniSection* open = nullptr;  // the section receiving entries
  while (lines.next(line)) {
    bool well_formed;
    const ParsedLine parsed = parse_line(line, well_formed);
    if (parsed.kind == LineKind::section) {
      open = nullptr;
      if (parsed.name.end > parsed.name.begin && !assign_bytes(current, parsed.name.begin, parsed.name.end)) {
        return false;
      }
      continue;
    }
    if (parsed.kind != LineKind::entry) continue;
    // A text that changed since it was counted holds no more than counted.
    if (!open && sections.count == counts.entries.count) break;
    if (!open) {
      open = &sections.data[sections.count];
      const int32_t entries = counts.entries.data[sections.count++];
      if (!assign_bytes(open->name, current.data, current.data + current.length) ||
          !size_from_count(open->entries, entries)) {
        return false;
      }
    }
    if (open->entries.count == open->entries.capacity) continue;
    IniEntry& entry = open->entries.data[open->entries.count++];
    if (!assign_bytes(entry.key, parsed.name.begin, parsed.name.end) ||
        !assign_bytes(entry.value, parsed.value.begin, parsed.value.end)) {
      return false;
    }
  }
  why = lines.failed();
  return !why;
}

// Reads the text into the document: true, or false with the reason. The
// text is read twice: first to count each section's entries, so that every
// list takes its block once, at the size it ends.
bool read_document(IniDocument& document, const char* resolved, const char* name, const char*& why) {
  FileStream stream;
  if (!stream_open(stream, resolved)) {
    why = nullptr;  // the open said why
    return false;
  }
  TextCounts counts;
  why = "out of memory";
  if (!count_text(stream, counts, why) || !build_sections(document, stream, counts, why)) {
    if (!why) why = "out of memory";
    return false;
  }
  if (counts.first_unknown_line > 0) {
    std::printf("%s: line %d is not a section, a key or a comment\n", ShownName(name).text, counts.first_unknown_line);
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
// The section with the empty name comes first: a reader takes a "[]" line
// further down as the section before it going on.
void write_document(FileStream& file, const IniDocument& document) {
  if (document.byte_order_mark) write_text(file, utf8_mark);
  for (const bool empty_name : {true, false}) {
    for (int32_t s = 0; s < document.sections.count; ++s) {
      const IniSection& section = document.sections.data[s];
      if ((section.name.length == 0) != empty_name) continue;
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

// What a put may store: a text that the reader gives back as it was put. A
// section name ends at a blank, "=" or NUL; a key ends at a blank or "=",
// and a line that begins with ";", "[" or NUL holds no key; a value loses
// its leading blanks and its trailing bytes 0..31; every line ends at CR or
// LF.
bool ends_section_name(char c) { return is_blank(c) || c == '=' || c == '\0' || c == '\r' || c == '\n'; }
bool ends_key(char c) { return is_blank(c) || c == '=' || c == '\r' || c == '\n'; }
bool ends_value(char c) { return c == '\r' || c == '\n'; }
bool begins_no_key(char c) { return c == ';' || c == '[' || c == '\0'; }

const char* byte_words(char c) {
  switch (c) {
    case '\r':
    case '\n':
      return "a line break";
    case '\0':
      return "a NUL byte";
    case ' ':
    case '\t':
      return "a blank";
    case '=':
      return "\"=\"";
    case ';':
      return "\";\"";
    case '[':
      return "\"[\"";
    default:
      return "a byte it may not hold";
  }
}

// One rule of what a part of a put may hold: the part breaks it when it
// holds, begins with or ends in a byte `bad` takes.
enum class Where { holds, begins, ends };

struct StoreRule {
  const char* part;
  Where where;
  bool (*bad)(char);
};

const char* broken_rule(const StoreRule& rule, const String& text, char* words, size_t size) {
  if (text.length == 0) return nullptr;
  const char* begin = text.data;
  const char* end = text.data + text.length;
  const char* at = rule.where == Where::holds ? std::find_if(begin, end, rule.bad)
                   : rule.where == Where::begins ? (rule.bad(*begin) ? begin : end)
                                                 : (rule.bad(end[-1]) ? end - 1 : end);
  if (at == end) return nullptr;
  if (rule.where == Where::ends) {
    std::snprintf(words, size, "the %s ends in a byte 0 to 31", rule.part);
  } else {
    std::snprintf(words, size, "the %s %s %s", rule.part, rule.where == Where::holds ? "holds" : "begins with",
                  byte_words(*at));
  }
  return words;
}

// Why the reader would not give the put back as it was put, or null. An
// empty value removes; it stores nothing.
const char* store_refusal(const String& section, const String& key, const String& value, char* words, size_t size) {
  const StoreRule rules[] = {
      {"section name", Where::holds, ends_section_name}, {"key", Where::holds, ends_key},
      {"key", Where::begins, begins_no_key},             {"value", Where::holds, ends_value},
      {"value", Where::begins, is_blank},                {"value", Where::ends, is_dropped_at_line_end},
  };
  const String* texts[] = {&section, &key, &key, &value, &value, &value};
  for (size_t i = 0; i < std::size(rules); ++i) {
    if (const char* why = broken_rule(rules[i], *texts[i], words, size)) return why;
  }
  return nullptr;
}

// Why a document takes no put: its save would refuse it. Null when it does.
const char* never_saved(const IniDocument& document) {
  if (document.path.length == 0) return "no file is open";
  if (document.unread) return "its file was not read whole";
  if (is_memory_name(document.path.data)) return "a memory block is never written";
  return nullptr;
}

// A text of a put as its line shows it: escaped, at most some 60
// characters.
struct Shown {
  char text[80] = "";
  explicit Shown(const String& from) { show_text(from.data, from.length, 60, text, sizeof text); }
};

bool refuse_put(const String& section, const String& key, const char* why) {
  std::printf("can't put [%s] %s: %s\n", Shown(section).text, Shown(key).text, why);
  return false;
}

}  // namespace

bool ini_entry_assign(IniEntry& destination, const IniEntry& source) {
  IniEntry copy;
  if (!assign_string(copy.key, source.key) || !assign_string(copy.value, source.value)) return false;
  destination = std::move(copy);
  return true;
}

bool ini_section_assign(IniSection& destination, const IniSection& source) {
  if (&destination == &source) return true;
  IniSection copy;
  copy.entries.step = destination.entries.step;
  copy.entries.minimum = destination.entries.minimum;
  if (!assign_string(copy.name, source.name) || !copy.entries.try_reserve(source.entries.capacity)) return false;
  for (int32_t i = 0; i < source.entries.count; ++i) {
    if (!ini_entry_assign(copy.entries.data[i], source.entries.data[i])) return false;
    copy.entries.count = i + 1;
  }
  destination = std::move(copy);
  return true;
}

bool ini_load(IniDocument& document, const String& name) {
  document.changed = 0;
  document.byte_order_mark = 0;
  document.unread = 0;
  document.path.clear();
  document.folder.hold_current();  // a save replaces the name in this folder
  document.sections.release();
  document.sections.step = 16;
  document.sections.minimum = 8;
  LoadScope scope(INI_LOAD_RULE);
  char resolved[kPathSize];
  ResolvedFile found;
  // The resolver says why a name does not resolve. One that is nowhere is
  // created by a save; one that is there is never overwritten unread.
  if (!resolve_resource(asset_resolver, name.data, resolved, 1, &found)) {
    assign_bytes(document.path, name.data, name.data + name.length);
    document.unread = found.there ? 1 : 0;
    return false;
  }
  const char* why = "out of memory";
  bool read = read_document(document, resolved, name.data, why);
  if (read && !assign_bytes(document.path, name.data, name.data + name.length)) {
    read = false;
    why = "out of memory";
  }
  if (!read) {
    document.sections.release();
    document.byte_order_mark = 0;
    assign_bytes(document.path, name.data, name.data + name.length);
    document.unread = 1;
    // Nothing to say when the open said it.
    if (why && scope.refused()) why = scope.refusal_reason();
    if (why) report_load_failure(name.data, why);
    return false;
  }
  return true;
}

bool ini_save(IniDocument& document) {
  if (!document.changed || document.path.length == 0) return true;
  if (document.unread) {
    report_write_failure(document.path.data, "it was not read whole");
    return false;
  }
  FileStream file;
  if (!open_write_file(file, document.path.data, nullptr, document.folder.fd())) return false;
  write_document(file, document);
  if (!close_write_file(file)) return false;
  document.changed = 0;
  return true;
}

bool ini_put(IniDocument& document, const String& section_name, const String& key, const String& value) {
  char words[96];
  if (const char* why = store_refusal(section_name, key, value, words, sizeof words)) {
    return refuse_put(section_name, key, why);
  }
  if (const char* why = never_saved(document)) return refuse_put(section_name, key, why);
  const int32_t s = ini_find_section(document, section_name.data);
  const int32_t found = s >= 0 ? ini_find_entry(document.sections.data[s], key.data) : -1;
  if (value.length == 0) {  // a removal; removing what is not there changes nothing
    if (found >= 0) {
      remove_at(document.sections.data[s].entries, found);
      document.changed = 1;
    }
    return true;
  }
  IniSection* section = s >= 0 ? &document.sections.data[s] : append_section(document, section_name);
  bool kept = section != nullptr;
  if (kept && found >= 0) {
    kept = assign_bytes(section->entries.data[found].value, value.data, value.data + value.length);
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
    // A section appended for this put goes with it.
    if (section && s < 0) remove_at(document.sections, document.sections.count - 1);
    return refuse_put(section_name, key, "out of memory");
  }
  document.changed = 1;
  return true;
}

bool ini_put_or_delete(const String& section, const String& key, const String& value) {
  if (key.length != 0) return ini_put(ini_document, section, key, value);
  if (const char* why = never_saved(ini_document)) return refuse_put(section, key, why);
  const int32_t s = ini_find_section(ini_document, section.data);
  if (s < 0) return true;
  remove_at(ini_document.sections, s);
  ini_document.changed = 1;  // a removal is saved like a put
  return true;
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
