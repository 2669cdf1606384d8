// The console line for a game file that is not as the game writes it: cut
// short, too long, or holding a value outside what the game writes. It is
// printed once per file in a session: the puzzle select reads a page's files
// again at every visit, and a damaged one says so the first time only. What
// the player is told on screen is the caller's notice (game_notice.h).
#pragma once

#include <cstdint>

#include "runtime/core/string_type.h"

// "damaged file: <name> (<size> of <expected> bytes)" for a file of the wrong
// size, "damaged file: <name> (values out of range)" for one of the right
// size.
void report_damaged_file(const String& name, int32_t size, int32_t expected);
// Forgets the files reported so far, as at the start of a session.
void forget_reported_damaged_files();
