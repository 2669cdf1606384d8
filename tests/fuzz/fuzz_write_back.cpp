// Write-back is a round trip, on untrusted text as a file on disk and on
// untrusted calls: load the file, make the calls, write it back, reload.
//
// The input is the file's text, then, after the marker "\xFF\xFEops", the
// calls: each a kind byte and its texts, each text a length byte and that
// many bytes (arbitrary bytes, line breaks and NULs included). Without the
// marker one entry of the file changes.
//
// - INI: puts and removals through ini_put_or_delete. What a put accepts
//   reads back at once as it was put, a refused one changes nothing, and the
//   save and a reload give exactly the document the accepted calls made (as
//   its file holds it: the section with the empty name first, a section
//   without entries gone), with no section or key that neither the file nor
//   an accepted put held; a removal changes the value found for no name it
//   did not remove.
// - Line file: puts of any text at any line. A put is accepted exactly when
//   its text holds no line break or NUL, does not end in a byte 0..31, and
//   the file was read whole; the
//   write-back and a reload give every line as the accepted puts left it
//   (cut to the 1023 characters a line holds); a file the table could not
//   hold whole is left byte for byte as it was.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fuzz_memory_limit.h"
#include "fuzz_scratch_folder.h"
#include "ini_entries.h"
#include "runtime/core/string_append.h"
#include "runtime/files/line_file.h"

namespace {

// A rule that does not hold ends the input, naming the rule on standard
// error (standard output is the runtime's, and silent here).
void check(bool holds, const char* rule) {
  if (holds) return;
  std::fprintf(stderr, "write-back: %s\n", rule);
  std::abort();
}

std::string contents(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const char* path, const uint8_t* data, size_t size) {
  std::FILE* file = std::fopen(path, "wb");
  check(file != nullptr, "the input is written to a file");
  if (size) std::fwrite(data, size, 1, file);
  std::fclose(file);
}

std::string bytes_of(const String& s) { return std::string(s.data, s.length); }
// Any bytes as a String, NULs included.
String text_of(const std::string& s) {
  String text;
  string_append_bytes(text, s.data(), static_cast<uint32_t>(s.size()));
  return text;
}

// One call of the input.
struct Call {
  uint8_t kind;
  std::string a, b, c;
};

// The calls after the marker, or none.
std::vector<Call> calls_of(const std::string& input, size_t& file_size) {
  static const std::string marker("\xFF\xFEops", 5);
  const size_t at = input.rfind(marker);
  file_size = at == std::string::npos ? input.size() : at;
  std::vector<Call> calls;
  if (at == std::string::npos) return calls;
  size_t p = at + marker.size();
  const auto text = [&]() {
    if (p >= input.size()) return std::string();
    const size_t length = static_cast<uint8_t>(input[p++]);
    const size_t n = std::min(length, input.size() - p);
    std::string t = input.substr(p, n);
    p += n;
    return t;
  };
  while (p < input.size()) {
    Call call;
    call.kind = static_cast<uint8_t>(input[p++]);
    call.a = text();
    call.b = text();
    call.c = text();
    calls.push_back(call);
  }
  return calls;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The document as its file holds it: the sections with the empty name
// first (a reader takes "[]" further down as the section before it going
// on), those without entries gone.
std::vector<std::string> as_saved(const IniDocument& document) {
  std::vector<std::string> all;
  for (const bool empty_name : {true, false}) {
    for (int32_t s = 0; s < document.sections.count; ++s) {
      const IniSection& section = document.sections.data[s];
      if ((section.name.length == 0) != empty_name || section.entries.count == 0) continue;
      all.push_back("[" + bytes_of(section.name) + "]");
      for (int32_t e = 0; e < section.entries.count; ++e) {
        all.push_back(bytes_of(section.entries.data[e].key) + "=" + bytes_of(section.entries.data[e].value));
      }
    }
  }
  return all;
}

// Every section and key of the document, as names compare.
void add_names(const IniDocument& document, std::set<std::string>& names) {
  for (int32_t s = 0; s < document.sections.count; ++s) {
    const IniSection& section = document.sections.data[s];
    for (int32_t e = 0; e < section.entries.count; ++e) {
      names.insert(lower(bytes_of(section.name)) + '\0' + lower(bytes_of(section.entries.data[e].key)));
    }
  }
}

// The value the document finds for a section and key, bytes and length.
const String* found_value(const IniDocument& document, const std::string& section, const std::string& key) {
  const int32_t s = ini_find_section(document, section.c_str());
  if (s < 0) return nullptr;
  const int32_t e = ini_find_entry(document.sections.data[s], key.c_str());
  return e < 0 ? nullptr : &document.sections.data[s].entries.data[e].value;
}

// What the document finds for every name of `names` that a removal of
// `section` (and `key`; empty: the whole section) does not touch.
std::vector<std::string> untouched_values(const IniDocument& document, const std::set<std::string>& names,
                                          const std::string& section, const std::string& key) {
  std::vector<std::string> found;
  for (const std::string& name : names) {
    const size_t split = name.find('\0');
    const std::string s = name.substr(0, split), k = name.substr(split + 1);
    if (ini_names_match(s.c_str(), section.c_str()) && (key.empty() || ini_names_match(k.c_str(), key.c_str()))) {
      continue;
    }
    const String* value = found_value(document, s, k);
    found.push_back(value ? "=" + bytes_of(*value) : "none");
  }
  return found;
}

// Without calls: one entry picked by the input changes its value; without
// entries a new one is put.
void change_one_entry(IniDocument& document, size_t pick) {
  for (int32_t s = 0; s < document.sections.count; ++s) {
    const IniSection& section = document.sections.data[s];
    if (pick < static_cast<size_t>(section.entries.count)) {
      const String name = section.name;
      const String key = section.entries.data[pick].key;
      check(ini_put(document, name, key, String("changed")), "a loaded entry takes a new value");
      return;
    }
    pick -= static_cast<size_t>(section.entries.count);
  }
  check(ini_put(document, String("added"), String("key"), String("value")), "a plain put is taken");
}

void ini_round_trip(const uint8_t* data, size_t size, const std::vector<Call>& calls, bool with_calls) {
  write_file("in.ini", data, size);
  IniDocument& document = ini_document;
  {
    const MemoryLimit limit(size, static_cast<size_t>(INI_LOAD_RULE.per_byte_read),
                            static_cast<size_t>(INI_LOAD_RULE.constant));
    check(ini_load(document, String("in.ini")), "any text loads");
  }
  std::set<std::string> names;
  add_names(document, names);
  if (!with_calls) {
    change_one_entry(document, size);
    add_names(document, names);
  }
  for (const Call& call : calls) {
    if (call.kind % 4 == 3) continue;  // a line-file call
    const std::string value = call.kind % 4 == 0 ? call.c : std::string();
    const std::string key = call.kind % 4 == 2 ? std::string() : call.b;
    const std::vector<std::string> before = ini_entries(document);
    const std::vector<std::string> kept = untouched_values(document, names, call.a, key);
    const bool accepted = ini_put_or_delete(text_of(call.a), text_of(key), text_of(value));
    if (!accepted) {
      check(ini_entries(document) == before, "a refused put changes nothing");
    } else if (value.empty()) {
      check(untouched_values(document, names, call.a, key) == kept, "a removal changes no value it did not remove");
    } else if (!key.empty() && !value.empty()) {
      const String* stored = found_value(document, call.a, key);
      check(stored != nullptr && bytes_of(*stored) == value, "a put that was taken reads back at once as it was put");
      names.insert(lower(call.a) + '\0' + lower(key));
    }
  }
  const std::vector<std::string> made = as_saved(document);
  check(ini_save(document), "the changed document is saved");
  check(ini_load(document, String("in.ini")), "the saved document loads");
  check(ini_entries(document) == made, "a save and a reload give exactly the document the calls made");
  std::set<std::string> reloaded;
  add_names(document, reloaded);
  check(std::includes(names.begin(), names.end(), reloaded.begin(), reloaded.end()),
        "no section or key appears that neither the file nor a put held");
  document.changed = 0;
  ini_load(document, String(""));
}

void line_file_round_trip(const uint8_t* data, size_t size, const std::vector<Call>& calls, bool with_calls) {
  write_file("in.txt", data, size);
  linefile_open(line_file, "in.txt");
  static auto* model = new LineFile;
  std::memcpy(model, &line_file, sizeof *model);
  std::vector<Call> puts;
  for (const Call& call : calls) {
    if (call.kind % 4 == 3) puts.push_back(call);
  }
  if (!with_calls) puts.push_back({3, std::string(1, '\0'), "changed", ""});
  for (const Call& call : puts) {
    const int32_t line = static_cast<uint8_t>(call.a.empty() ? 0 : call.a[0]);
    // A get drops a line's trailing bytes 0 to 31: a text ending in one is refused too.
    const bool takes = call.b.find_first_of(std::string("\r\n\0", 3)) == std::string::npos &&
                       (call.b.empty() || static_cast<uint8_t>(call.b.back()) >= 32) && !model->partial;
    check((linefile_put("in.txt", line, text_of(call.b)) == 0) == takes,
          "a line put is taken exactly when a reload would give it back");
    if (!takes) continue;
    const size_t n = std::min<size_t>(call.b.size(), 1023);
    std::memcpy(model->lines[line], call.b.data(), n);
    model->lines[line][n] = '\0';
    model->last_index = std::max(model->last_index, line);
  }
  const bool changed = line_file.changed;
  check(linefile_open(line_file, nullptr) == 0, "the write-back holds");
  if (model->partial || !changed) {
    check(contents("in.txt") == std::string(reinterpret_cast<const char*>(data), size),
          "a file without a change taken stays byte for byte");
    return;
  }
  check(linefile_open(line_file, "in.txt") == 0 && !line_file.partial && line_file.last_index == model->last_index,
        "the written file reloads whole, with as many lines as the puts left");
  for (int32_t line = 0; line <= model->last_index; ++line) {
    check(std::strcmp(line_file.lines[line], model->lines[line]) == 0, "every line reads back as the puts left it");
  }
  linefile_open(line_file, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const InScratchFolder in_scratch;
  const std::string input(reinterpret_cast<const char*>(data), size);
  size_t file_size;
  const std::vector<Call> calls = calls_of(input, file_size);
  const bool with_calls = file_size < size;
  ini_round_trip(data, file_size, calls, with_calls);
  line_file_round_trip(data, file_size, calls, with_calls);
  return 0;
}
