// The build stamp of the program: the program built on the runtime supplies
// it (the runtime's platform query answers it for the key "COMPILED").
#pragma once

#include "runtime/core/string_type.h"

// Replaces out with the program's build stamp.
void build_compile_stamp(String& out);
