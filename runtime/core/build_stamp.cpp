#include "runtime/core/build_stamp.h"

// Weak, so that a program's own definition takes its place at link time; a
// program without one answers the date and time this file was compiled, in
// the same "Mmm dd yyyy-hh:mm:ss" form.
[[gnu::weak]] void build_compile_stamp(String& out) { out = String(__DATE__ "-" __TIME__); }
