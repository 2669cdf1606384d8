// The program's look at the file system: listing the current directory,
// reading and changing it, telling directories apart and deleting files.
//
// A listing holds every subdirectory ("." and ".." included) first, then the
// files whose names match a wildcard pattern (wildcard_match.h), each group
// in the order the system reads them, unsorted; it answers
// files + 65536 x directories. Failures are answers only: nothing here
// records an error or ends the program.
#pragma once

#include <cstdint>

#include "runtime/core/record_array.h"
#include "runtime/core/string_type.h"

float list_directory(const String& pattern, RecordArray<String>& names);
// The absolute path with "/" separators, ending in "/"; "" when it cannot be
// read (a path of 260 characters or more).
String current_directory();
float change_directory(const String& path);
int32_t is_directory(const char* path);
int32_t delete_file(const String& path);
