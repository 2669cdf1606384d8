// What stands under the name of one of the game's files, and the console
// line for a file that is not as the game writes it: cut short, too long,
// holding a value outside what the game writes, or there but unreadable (a
// folder, a FIFO, a device, a link that leads nowhere or round in a loop, a
// file the player may not read). The line is printed once per file in a
// session: the puzzle select reads a page's files again at every visit, and
// a damaged one says so the first time only. What the player is told on
// screen is the caller's notice (game_notice.h).
#pragma once

#include <cstdint>

#include "runtime/core/string_type.h"

// Nothing under the name; a regular file that opens for reading; or
// something there that does not. A name that differs only in case counts
// as the name, as for every file the runtime opens; a link counts as there
// even when it leads nowhere.
enum class GameFile { missing, readable, unreadable };
GameFile game_file_state(const String& name);

// "damaged file: <name> (<size> of <expected> bytes)" for a file of the wrong
// size, "damaged file: <name> (values out of range)" for one of the right
// size.
void report_damaged_file(const String& name, int32_t size, int32_t expected);
// "damaged file: <name> (cannot be read)".
void report_unreadable_file(const String& name);
// Forgets the files reported so far, as at the start of a session.
void forget_reported_damaged_files();
