// HTTP/1.0 GET: one request to a server, the answer read until the server
// closes the connection, the header skipped by the newline rule below and
// what follows kept, in a file or in a string. No status check, no redirect,
// no chunked decoding: whatever follows the header is the result.
//
// The request is "GET <path> HTTP/1.0", "Host:<host>", "Accept: */*" and
// "User-Agent: Pelvane", each line ended by CR LF, then an empty line; one that
// would not fit 1024 bytes is refused. Every receive waits at most
// `http_receive_timeout_ms`, so a silent server cannot hold the program.
// A port whose low 16 bits are 0 is port 80.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/core/string_type.h"

constexpr int32_t HTTP_REQUEST_SIZE = 1024;
constexpr int32_t HTTP_BLOCK_SIZE = 1023;

// The receive time-out; tests shorten it.
extern int32_t http_receive_timeout_ms;

// The answer's body begins after the first two line ends with nothing but
// CR between them ("\r\n\r\n" or "\n\n"), which may be split between blocks.
class HttpBodySplitter {
 public:
  // Where the body begins in this block: `size` when none of it is body.
  int32_t body_start(const uint8_t* block, int32_t size);
  bool in_body() const { return newlines_ >= 2; }

 private:
  int32_t newlines_ = 0;
};

// The body kept as text for `http_get_to_string`: a piece is appended only
// while its size is below the room left (maximum + 1 at first), which then
// shrinks by that size; a NUL inside a piece ends what the text receives of
// that piece. A piece that does not fit is skipped whole.
class HttpTextBody {
 public:
  explicit HttpTextBody(int32_t maximum) : room_(int64_t{maximum} + 1) {}
  void add(const uint8_t* piece, int32_t size);
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  int64_t room_;
};

// The request text; false (out untouched past its size) when it does not fit.
bool http_build_request(char (&out)[HTTP_REQUEST_SIZE], const char* host, const char* path);

// 1 when the whole answer came and the file now holds its body. The body is
// written to a new file that replaces the old one only then: a failed fetch
// leaves the old file, or none. "mem://" names are refused.
int32_t http_get_to_file(const String& host, const String& path, int32_t port, const String& file);
// Fills `out` with the body as text, "" when the fetch failed (like the file
// form), and answers it. `out` is written only at the end, so it may be one of
// the other arguments.
String& http_get_to_string(String& out, const String& host, const String& path, int32_t port, int32_t maximum);
