// The profile "media/data/profile.cfg": 100 little-endian 16-bit records
// (read back signed), then the option bytes language, control_type,
// background_scroll and cursor_speed; 204 bytes. The config file
// "media/data/config.cfg" holds the first three option bytes. Both go
// through file channel 2.
//
// Reading is forgiving: a file shorter than its format gives the fields it
// holds whole, the rest keep their values, and one line says so; option
// bytes out of their range are brought back into it.
#pragma once

// The records the profile keeps, records[0 .. 99]: those of puzzles 1 .. 99.
// A puzzle with a higher number keeps no record.
inline constexpr float profile_record_count = 100;

// Writes the records 0..99 and the options, then "sync"; true when the
// profile on the card holds them. A save that fails leaves the old profile
// as it was, and the runtime's "can't write to file" line names it.
bool save_profile();
// The game's one line for a profile save that did not hold, which its
// callers print: the records and options of this session are not kept.
void report_unsaved_profile();
// Reads the profile (profile_found = 1), or writes one with the current
// values when there is none (profile_found stays 0).
void load_profile();
// Records 0..99 become 0 and the profile is written (without "sync");
// key_delay = 30. True when the profile on the card holds them.
bool clear_records();
// Reads the three option bytes of the config file, or writes the profile
// when there is none.
void load_config();
