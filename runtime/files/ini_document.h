// The INI document: named sections of key/value entries, read from a text
// file and written back to it when changed.
//
// File form: "[name]" lines start sections, "key=value" lines are entries,
// ";" lines are comments; entries before the first section belong to a
// section with the empty name. Lines are read up to 1023 characters; the
// document is written as "[name]" and "key=value" lines ending in CR LF,
// nothing else. Section names and keys compare without regard to ASCII case;
// duplicates are kept in order and the first one is the one found. Removing
// an element moves the last one into its place.
//
// The program's commands (ini_open, ini_get, ini_put_or_delete) act on the
// one global document; ini_load and ini_save serve any document. A document
// is written through a temporary file, so a failed save keeps the old file.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "runtime/core/growable_array.h"
#include "runtime/core/string_type.h"

struct IniEntry {
  String key;
  String value;
};

struct IniSection {
  String name;
  GrowableArray<IniEntry> entries{128, 512};

  constexpr IniSection() = default;
  IniSection(const IniSection&) = delete;
  IniSection(IniSection&&) noexcept = default;
  IniSection& operator=(const IniSection& source);  // ini_section_assign
  IniSection& operator=(IniSection&&) noexcept = default;
};

struct IniDocument {
  GrowableArray<IniSection> sections{128, 512};
  String path;          // where the document is written back; "" for nowhere
  uint8_t changed = 0;  // modified since it was loaded or saved
};

extern IniDocument ini_document;

void ini_open(const String& name);
String ini_get(const String& section, const String& key);
// A non-empty key puts (an empty value removes the entry); an empty key
// removes the first section of that name.
void ini_put_or_delete(const String& section, const String& key, const String& value);

void ini_put(IniDocument& document, const String& section, const String& key, const String& value);
void ini_load(IniDocument& document, const String& name);
// Writes a changed document to its path (never to "" or a memory-file name).
void ini_save(IniDocument& document);

// Section names and keys match without regard to ASCII case; of duplicates
// the first is found. The finds answer an index, or -1 for none.
bool ini_names_match(const char* a, const char* b);
int32_t ini_find_section(const IniDocument& document, const char* name);
int32_t ini_find_entry(const IniSection& section, const char* key);
// The value of the first entry `key` in the first section `section`, or null.
const char* ini_find_value(const IniDocument& document, const char* section, const char* key);

IniEntry& ini_entry_assign(IniEntry& destination, const IniEntry& source);
IniSection& ini_section_assign(IniSection& destination, const IniSection& source);

// Saves the global document when changed, then frees it (process exit).
void ini_close_at_exit();
