// Texts as a line shows them (see shown_text.h).
#include "runtime/platform/shown_text.h"

#include <cstdio>

void show_text(const char* data, size_t length, size_t limit, char* out, size_t size) {
  size_t at = 0;
  size_t i = 0;
  // The limit is checked before a byte is shown, so a last \xNN can end at limit + 3; "..." and
  // the NUL then reach limit + 7, within `size`.
  for (; i < length && at < limit; ++i) {
    const auto c = static_cast<unsigned char>(data[i]);
    if (is_control_byte(c)) {
      at += static_cast<size_t>(std::snprintf(out + at, size - at, "\\x%02X", c));
    } else {
      out[at++] = static_cast<char>(c);
    }
  }
  std::snprintf(out + at, size - at, "%s", i < length ? "..." : "");
}

std::string shown_text(std::string_view text) {
  // No byte takes more than four characters, so nothing is cut.
  const size_t limit = 4 * text.size();
  std::string line(limit + 8, '\0');
  show_text(text.data(), text.size(), limit, line.data(), line.size());
  line.resize(line.find('\0'));
  return line;
}
