/*
 * Copies strerror's text into a per-thread buffer, cut at 127 characters, and lowers only its
 * first letter, leaving the rest.
 */
#include "runtime/core/system_reason.h"

#include <cctype>
#include <cstdio>
#include <cstring>

const char* system_reason(int error, const char* otherwise) {
  if (error == 0) return otherwise;
  thread_local char words[128];
  std::snprintf(words, sizeof words, "%s", std::strerror(error));
  words[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(words[0])));
  return words;
}
