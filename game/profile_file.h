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

// Writes the records 0..99 and the options, then "sync". When the file
// cannot be created the runtime's "can't write to file" line stands and the
// game goes on.
void save_profile();
// Reads the profile (profile_found = 1), or writes one with the current
// values when there is none (profile_found stays 0).
void load_profile();
// Records 0..99 become 0 and the profile is written (without "sync");
// key_delay = 30.
void clear_records();
// Reads the three option bytes of the config file, or writes the profile
// when there is none.
void load_config();
