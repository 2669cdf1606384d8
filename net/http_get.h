// HTTP/1.0 GET: one request to a server, the header of the answer skipped by
// the newline rule below and its body kept, in a file or in a string. No
// redirect and no transfer coding: an answer that names one refuses, as its
// body is not the document's bytes. A fetch succeeds only when the answer is
// whole and says so: its status line is "HTTP/<digits>.<digits> 2xx" but 206
// (a part is not the document), its header ends, and its body is as long as the header's Content-Length states; the body is
// then exactly that many bytes, and the fetch ends once they are in. Without
// a stated length the body is all the server sends until it closes the
// connection. Every failure says why in one line on standard output, `can't
// get "<host>:<port><path>": <reason>` with host and path shown as
// runtime/platform/shown_text.h shows a text (a file that cannot be written
// says so in the writers' own line), and keeps the old file.
//
// The request is "GET <path> HTTP/1.0", "Host:<host>", "Accept: */*" and
// "User-Agent: Pelvane", each line ended by CR LF, then an empty line. A
// caller's text never becomes protocol: a host name that holds a blank or a
// control byte (is_control_byte: 0..31 and 127) and a path that holds a
// control byte are refused, a NUL among them, wherever it is in the call's
// String; a blank in a path is sent as %20. A request that would not fit 1024
// bytes with its ending NUL (1,024 bytes long or more) is refused. The port
// follows net/port_number.h: 0 and below are 80, above 65535 is refused.
//
// No server can hold the program (HttpLimits): a request gives up when the
// server sends nothing for `silence_ms`, and in any case `request_ms` after
// it began, its connect included (which gives up on its own bound,
// SocketLimits). The file form keeps the whole body in memory until it is
// known to be good, refusing one past `file_bytes`, and only then writes it
// (the writers' way: a new file put in place of the old one).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/core/string_type.h"

constexpr int32_t HTTP_REQUEST_SIZE = 1024;
constexpr int32_t HTTP_BLOCK_SIZE = 1023;

// The bounds of one request, each above 0; tests make them small.
struct HttpLimits {
  int32_t silence_ms = 30000;
  int32_t request_ms = 120000;
  int64_t file_bytes = int64_t{64} << 20;  // the most body the file form holds
};
extern HttpLimits http_limits;

// The answer's body begins after the first two line ends with nothing but
// CR between them ("\r\n\r\n" or "\n\n"), which may be split between blocks.
// On its way it reads the status line (the answer's first line) and the
// header's stated body length. A header line whose name is "Content-Length"
// in any letter case states it: the name, a colon, then one or more lengths
// separated by commas, each of digits with blanks (space, tab, CR) around it;
// leading zeros count for nothing, and a length past what 63 bits hold is
// that most. Several such lines and list elements must all state one length.
// A line of that name in any other form (a blank before the colon, a sign,
// no digits, an empty element, a next line that begins with a blank and so
// would continue it) refuses the answer, as do two lengths that differ. So
// does a line named "Transfer-Encoding" in any letter case, blanks before
// its colon or not, whatever it says.
class HttpBodySplitter {
 public:
  // Where the body begins in this block: `size` when none of it is body.
  int32_t body_start(const uint8_t* block, int32_t size);
  bool in_body() const { return newlines_ >= 2; }
  // The stated length, -1 while none is.
  int64_t content_length() const { return content_length_; }
  // Why the header refuses the answer (its stated length, a transfer
  // coding), in the words of the failure line; null while it does not.
  const char* header_refused() const { return header_refused_; }
  // The status code of a first line "HTTP/<digits>.<digits> <3 digits>"
  // followed by a blank or the line's end, with no CR but those that end
  // it; -1 while there is no such line.
  int32_t status() const { return status_; }
  // Whether the first line has ended, so that status() is final.
  bool status_read() const { return first_line_done_; }
  // The first line as read so far, at most 80 bytes, the CRs that end it dropped.
  const std::string& status_line() const { return first_line_; }

 private:
  // Where a header line stands as a statement of the length.
  enum class LengthLine : uint8_t { name, colon, spaced, before_number, number, after_number, malformed, other };

  void take_header_byte(uint8_t byte);
  void take_length_byte(uint8_t byte);
  void take_name_byte(uint8_t byte);
  void end_length_line();
  void state_length(int64_t length);
  void read_status();

  int32_t newlines_ = 0;
  // The header line so far, as a statement of the length.
  LengthLine line_ = LengthLine::name;
  int32_t matched_ = 0;  // characters of the name matched
  int64_t value_ = 0;    // the list element being read
  bool length_line_before_ = false;  // the line before stated a length
  int64_t content_length_ = -1;
  const char* header_refused_ = nullptr;
  std::string coding_name_;  // the line's name so far, in lower case, at most one byte past that name
  bool name_ended_ = false;  // its colon came
  bool first_line_done_ = false;
  std::string first_line_;
  int32_t status_ = -1;
};

// The body kept as text for `http_get_to_string`: its first bytes, up to its
// first NUL and at most `maximum` of them (none for a maximum below 1),
// whatever pieces it comes in.
class HttpTextBody {
 public:
  explicit HttpTextBody(int32_t maximum) : room_(maximum > 0 ? maximum : 0) {}
  void add(const uint8_t* piece, int32_t size);
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  int32_t room_;  // 0 too once a NUL came
};

// The request text. False (out untouched past its size) when it is refused;
// *why then says why in the words of the failure line.
bool http_build_request(char (&out)[HTTP_REQUEST_SIZE], std::string_view host, std::string_view path,
                        const char** why = nullptr);

// 1 when the whole answer came and the file now holds its body, else 0 with
// one line, the old file (or none) left as it was. "mem://" names are
// refused.
int32_t http_get_to_file(const String& host, const String& path, int32_t port, const String& file);
// Fills `out` with the body as text (HttpTextBody), "" when the fetch failed
// (like the file form, with its line), and answers it. `out` is written only
// at the end, so it may be one of the other arguments.
String& http_get_to_string(String& out, const String& host, const String& path, int32_t port, int32_t maximum);
