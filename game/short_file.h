// The one message for a game file shorter than its format, once per file in
// a session: the puzzle select reads a page's files again at every visit,
// and a short one says so the first time only.
#pragma once

#include <cstdint>

#include "runtime/core/string_type.h"

void report_short_file(const String& name, int32_t size, int32_t expected);
// Forgets the files reported so far, as at the start of a session.
void forget_reported_short_files();
