// The INI document: named sections of key/value entries, read from a text
// file and written back to it when changed.
//
// File form: "[name]" lines start sections, "key=value" lines are entries,
// ";" lines are comments; entries before the first section belong to a
// section with the empty name. A line ends at LF, CR LF or a CR alone, and
// is read whole however long it is; a key or a value keeps every byte of
// its line, NULs included. A UTF-8 byte-order mark before the first line is
// not part of it, and a document read with one is written back with one. The
// document is written as "[name]" and "key=value" lines ending in CR LF,
// nothing else, and a put stores only what that form gives back exactly
// (ini_put). Section names and keys compare without regard to ASCII case;
// duplicates are kept in order and the first one is the one found. Removing
// an element keeps the others in their order.
//
// The program's commands (ini_open, ini_get, ini_put_or_delete) act on the
// one global document; ini_load and ini_save serve any document. A document
// is written back to the name it was loaded under, in the folder that was
// current then (one read from the program's archive goes to disk under that
// name and shadows the member),
// through a temporary file, so a failed save keeps the old file. A load takes
// the memory its text needs or nothing: every list is sized from the counts
// in the text, every block is charged to the load's budget (INI_LOAD_RULE),
// and a load whose memory is refused holds nothing, says so in one line and
// answers false. Nothing here ends the program.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "runtime/core/growable_array.h"
#include "runtime/core/load_budget.h"
#include "runtime/core/string_type.h"
#include "runtime/files/write_file.h"

// What a load may hold (load_budget.h): 16 bytes for each byte read. The
// shortest text that holds an entry in a section of its own, "[]" CR "k=v"
// CR (7 bytes), holds some 76 bytes (on a 64-bit machine, a section of 40, an
// entry of 32, 2 each for its key and value): 11 per byte of text, and a
// count per section while it loads. Every byte is read twice (once to
// count), which the budget funds too; the fuzz target holds the reader to
// 16 per byte of text. The constant is the first blocks of the counts and
// of a long line.
constexpr LoadRule INI_LOAD_RULE{24, 64 << 10};

struct IniEntry {
  String key;
  String value;
};

struct IniSection {
  String name;
  GrowableArray<IniEntry> entries{16, 8};

  constexpr IniSection() = default;
  IniSection(const IniSection&) = delete;
  IniSection(IniSection&&) noexcept = default;
  IniSection& operator=(const IniSection&) = delete;  // ini_section_assign, which can be refused
  IniSection& operator=(IniSection&&) noexcept = default;
};

struct IniDocument {
  GrowableArray<IniSection> sections{16, 8};
  String path;                  // where the document is written back; "" for nowhere
  HeldFolder folder;            // the folder it was loaded in, where a save puts `path`
  uint8_t changed = 0;          // modified since it was loaded or saved
  uint8_t unread = 0;           // the file at `path` is there but was not read: never written
  uint8_t byte_order_mark = 0;  // the text began with a UTF-8 byte-order mark
};

extern IniDocument ini_document;

void ini_open(const String& name);
String ini_get(const String& section, const String& key);
// A non-empty key puts (an empty value removes the entry); an empty key
// removes the first section of that name, a change saved like a put and
// refused like one where no save would keep it. The answer is ini_put's.
bool ini_put_or_delete(const String& section, const String& key, const String& value);

// Stores only what a save and a reload give back exactly: false, the
// document as it was, and one line (can't put [section] key: <why>) for a
// section name that holds a blank, "=", NUL or line break; a key that holds
// a blank, "=" or line break, or begins with ";", "[" or NUL; a value that
// holds a line break, begins with a blank or ends in a byte 0..31; a
// document whose save would refuse it (no file open, its file there but not
// read, a memory block); memory refused. An empty value removes the entry (removing
// one that is not there changes nothing).
bool ini_put(IniDocument& document, const String& section, const String& key, const String& value);
// Replaces the document with the named file: true when the file was read.
// A name that is nowhere gives an empty document that a save creates; one
// that is there but cannot be read, or whose memory is refused, gives an
// empty document that is never written back (so it cannot overwrite the
// file). A failure is said in one line, and so is the first line of a file
// that is not a section, a key or a comment.
bool ini_load(IniDocument& document, const String& name);
// Writes a changed document to its path: true when it was written or had
// nothing to write. A memory-file path, and the file of a document that was
// there but not read, are refused with one line.
bool ini_save(IniDocument& document);

// Section names and keys match without regard to ASCII case; of duplicates
// the first is found. The finds answer an index, or -1 for none.
bool ini_names_match(const char* a, const char* b);
int32_t ini_find_section(const IniDocument& document, const char* name);
int32_t ini_find_entry(const IniSection& section, const char* key);
// The value of the first entry `key` in the first section `section`, or null.
const char* ini_find_value(const IniDocument& document, const char* section, const char* key);

// Copies: false, the destination as it was, when the memory is refused.
bool ini_entry_assign(IniEntry& destination, const IniEntry& source);
bool ini_section_assign(IniSection& destination, const IniSection& source);

// Saves the global document when changed, then frees it (process exit).
void ini_close_at_exit();
