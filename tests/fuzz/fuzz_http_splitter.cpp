// Fuzzes the HTTP header and body splitter: however an answer is cut into
// blocks, the body found, the status and the length the header states are
// the same, and
// the body is what follows the first two line ends with only CR between them.
// The text form keeps at most its maximum and never a NUL.
//
// Input: one byte of block size, two bytes of maximum (little-endian), then
// the answer.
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
std::string split(const uint8_t* answer, size_t size, size_t block, int32_t maximum, int64_t* length,
                  std::string* text, int32_t* status) {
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
  *length = splitter.content_length();
  check(*length >= -1);
  *status = splitter.status();
  check(*status == -1 || (*status >= 0 && *status <= 999 && splitter.status_read()));
  check(!splitter.in_body() || splitter.status_read());
  if (text) *text = kept.text();
  return body;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const size_t block = 1 + data[0] % 64;
  const auto maximum = static_cast<int32_t>(data[1] | (data[2] << 8)) - 16;
  const uint8_t* answer = data + 3;
  const size_t length = size - 3;

  std::string text;
  int64_t stated = 0, stated_in_blocks = 0, stated_bytewise = 0;
  int32_t status = 0, status_in_blocks = 0, status_bytewise = 0;
  const std::string whole = split(answer, length, length ? length : 1, maximum, &stated, nullptr, &status);
  check(split(answer, length, block, maximum, &stated_in_blocks, &text, &status_in_blocks) == whole);
  check(split(answer, length, 1, maximum, &stated_bytewise, nullptr, &status_bytewise) == whole);
  check(stated_in_blocks == stated && stated_bytewise == stated);
  check(status_in_blocks == status && status_bytewise == status);
  check(static_cast<int64_t>(text.size()) <= (maximum > 0 ? maximum : 0));
  check(std::memchr(text.data(), 0, text.size()) == nullptr);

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
