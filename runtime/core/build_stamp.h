// The build stamp of the program, which the runtime's platform query answers
// for the key "COMPILED". The runtime's own stamp is a default: a program
// built on the runtime that defines build_compile_stamp itself replaces it.
#pragma once

#include "runtime/core/string_type.h"

// Replaces out with the program's build stamp.
void build_compile_stamp(String& out);
