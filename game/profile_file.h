// The profile "media/data/profile.cfg": 100 little-endian 16-bit records
// (read back unsigned), then the option bytes language, control_type,
// background_scroll and cursor_speed; 204 bytes. The config file
// "media/data/config.cfg" holds the first three option bytes. Both go
// through file channel 2.
//
// What a profile holds is saved back as it was. Every word is a record the
// game can have stored: a record is the low 16 bits of its moves, so a
// word of 32,768 or more is a record of that many moves (earlier versions
// read it back negative). An option byte outside the option's range (which
// the game writes back as it read it) plays as the option's start value
// and is written back as it was until the player changes that option. A
// file shorter than its format gives the fields it holds whole, the rest
// keep their values. A file that is not as the game writes it (of another
// size, or with such an option) prints one console line once in a session
// and is told on screen (game_notice.h); play goes on.
//
// A profile that is there but cannot be read (game_file_state) is not a
// missing one: the player is told, the options and records keep their start
// values, and the game never writes over it in that session: every save of
// the profile is refused and said as such, so what it holds is not lost.
#pragma once

#include "runtime/core/string_type.h"

// The records the profile keeps, records[0 .. 99]: those of puzzles 1 .. 99.
// A puzzle with a higher number keeps no record.
inline constexpr float profile_record_count = 100;
// A record is the fewest moves, 1 .. max_record, or 0 for none: as many as
// the profile stores (an unsigned 16-bit word). A puzzle solved in more
// moves keeps no record.
inline constexpr float max_record = 65535;
// The screens show a record in three digits (the top bar of the play screen,
// and the puzzle select before the next thumbnail): a larger one shows as
// "999+" and stays as it is.
inline constexpr float max_shown_record = 999;
// The text a screen shows for a record.
String shown_record(float record);

// Writes the records 0..99 and the options, then "sync"; true when the
// profile on the card holds them. A save that fails leaves the old profile
// as it was, and the runtime's "can't write to file" line names it; a
// profile that could not be read is not written at all.
bool save_profile();
// The game's word for a profile save that did not hold, which its callers
// give: one console line, and the player is told on screen (why, when the
// profile could not be read). The records and options of this session are
// not kept.
void report_unsaved_profile();
// Reads the profile (profile_found = 1), or writes one with the current
// values when there is none (profile_found stays 0). A profile that cannot
// be read counts as found.
void load_profile();
// Records 0..99 become 0 and the profile is written (without "sync");
// key_delay = 30. True when the profile on the card holds them.
bool clear_records();
// Reads the three option bytes of the config file, or writes the profile
// when there is none.
void load_config();
