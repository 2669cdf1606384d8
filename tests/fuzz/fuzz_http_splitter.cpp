// Fuzzes the HTTP header and body splitter: however an answer is cut into
// blocks, the body found, the status, the length the header states (or its
// refusal) and the text form's text are the same, and the body is what
// follows the first two line ends with only CR between them. The text form
// keeps the body's first bytes, up to its first NUL and at most its maximum.
//
// Input: one byte of block size, two bytes of maximum (little-endian), then
// the answer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "net/http_get.h"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

// The body when the answer comes in blocks of at most `block` bytes, the
// stated length, and the text form's result with this maximum.
struct Split {
  int64_t length;
  const char* refused;
  int32_t status;
  std::string text;
};

std::string split(const uint8_t* answer, size_t size, size_t block, int32_t maximum, Split* out) {
  HttpBodySplitter splitter;
  HttpTextBody kept(maximum);
  std::string body;
  for (size_t at = 0; at < size; at += block) {
    const auto n = static_cast<int32_t>(size - at < block ? size - at : block);
    const int32_t start = splitter.body_start(answer + at, n);
    check(start >= 0 && start <= n);
    if (!splitter.in_body()) continue;
    body.append(reinterpret_cast<const char*>(answer + at + start), static_cast<size_t>(n - start));
    kept.add(answer + at + start, n - start);
  }
  out->length = splitter.content_length();
  check(out->length >= -1);
  out->refused = splitter.header_refused();
  out->status = splitter.status();
  check(out->status == -1 || (out->status >= 0 && out->status <= 999 && splitter.status_read()));
  check(!splitter.in_body() || splitter.status_read());
  out->text = kept.text();
  return body;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const size_t block = 1 + data[0] % 64;
  const auto maximum = static_cast<int32_t>(data[1] | (data[2] << 8)) - 16;
  const uint8_t* answer = data + 3;
  const size_t length = size - 3;

  Split at_once, in_blocks, bytewise;
  const std::string whole = split(answer, length, length ? length : 1, maximum, &at_once);
  check(split(answer, length, block, maximum, &in_blocks) == whole);
  check(split(answer, length, 1, maximum, &bytewise) == whole);
  for (const Split* other : {&in_blocks, &bytewise}) {
    check(other->length == at_once.length && other->refused == at_once.refused && other->status == at_once.status);
    check(other->text == at_once.text);
  }
  const size_t most = maximum > 0 ? static_cast<size_t>(maximum) : 0;
  check(at_once.text == whole.substr(0, std::min(most, whole.find('\0'))));

  // The rule itself: the body is whatever follows the first "\n" [\r]* "\n".
  size_t start = length;
  for (size_t i = 0, newlines = 0; i < length; ++i) {
    if (answer[i] == '\n') {
      if (++newlines == 2) {
        start = i + 1;
        break;
      }
    } else if (answer[i] != '\r') {
      newlines = 0;
    }
  }
  check(whole == std::string(reinterpret_cast<const char*>(answer) + start, length - start));
  return 0;
}
