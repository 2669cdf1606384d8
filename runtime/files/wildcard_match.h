// Wildcard patterns matched against whole file names.
//
// "*.*" matches every name; "*" matches any run of characters, dots included
// (several in a row act as one); "?" matches one character that is not ".";
// any other character matches itself, the ASCII letters without regard to case.
#pragma once

int match_wildcard(const char* pattern, const char* name);
