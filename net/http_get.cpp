// HTTP GET over the socket layer (see http_get.h).
#include "net/http_get.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "net/port_number.h"
#include "net/socket_layer.h"
#include "runtime/core/system_reason.h"
#include "runtime/files/memory_files.h"
#include "runtime/files/write_file.h"
#include "runtime/platform/shown_text.h"

HttpLimits http_limits;

int32_t HttpBodySplitter::body_start(const uint8_t* block, int32_t size) {
  for (int32_t i = 0; i < size && newlines_ < 2; ++i) {
    take_header_byte(block[i]);
    if (block[i] == '\n') {
      if (++newlines_ == 2) return i + 1;
    } else if (block[i] != '\r') {
      newlines_ = 0;
    }
  }
  return in_body() ? 0 : size;
}

void HttpBodySplitter::take_header_byte(uint8_t byte) {
  if (!first_line_done_) {
    if (byte == '\n') {
      first_line_done_ = true;
      while (!first_line_.empty() && first_line_.back() == '\r') first_line_.pop_back();
      read_status();
    } else if (first_line_.size() < 80) {
      first_line_.push_back(static_cast<char>(byte));
    }
  }
  if (byte == '\n') {
    end_length_line();
    coding_name_.clear();
    name_ended_ = false;
  } else {
    take_length_byte(byte);
    take_name_byte(byte);
  }
}

// A header line's name, up to its colon with the blanks before it dropped,
// against "transfer-encoding" (see http_get.h).
void HttpBodySplitter::take_name_byte(uint8_t byte) {
  static constexpr std::string_view CODING = "transfer-encoding";
  if (name_ended_) return;
  if (byte == ':') {
    name_ended_ = true;
    if (coding_name_ == CODING && !header_refused_) header_refused_ = "the answer has a Transfer-Encoding, which is not decoded";
  } else if (coding_name_ == CODING && (byte == ' ' || byte == '\t')) {
    // a blank between the name and its colon: still that name
  } else if (coding_name_.size() <= CODING.size()) {  // one byte more and it is another name for good
    coding_name_.push_back(static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte - 'A' + 'a' : byte));
  }
}

// A header line as a statement of the length, byte by byte (see http_get.h).
void HttpBodySplitter::take_length_byte(uint8_t byte) {
  static constexpr char NAME[] = "content-length";
  constexpr int32_t NAME_SIZE = sizeof NAME - 1;
  const bool blank = byte == ' ' || byte == '\t' || byte == '\r';
  const bool digit = byte >= '0' && byte <= '9';
  switch (line_) {
    case LengthLine::name: {
      if (matched_ == 0 && (byte == ' ' || byte == '\t') && length_line_before_) {  // it would continue the length
        line_ = LengthLine::malformed;
        break;
      }
      const int lower = byte >= 'A' && byte <= 'Z' ? byte - 'A' + 'a' : byte;
      line_ = lower != NAME[matched_] ? LengthLine::other : ++matched_ == NAME_SIZE ? LengthLine::colon : line_;
      break;
    }
    case LengthLine::colon:
    case LengthLine::spaced:  // a blank before the colon is no form of the name
      if (byte == ':') {
        line_ = line_ == LengthLine::colon ? LengthLine::before_number : LengthLine::malformed;
      } else {
        line_ = blank ? LengthLine::spaced : LengthLine::other;
      }
      break;
    case LengthLine::before_number:
      if (digit) {
        value_ = byte - '0';
        line_ = LengthLine::number;
      } else if (!blank) {
        line_ = LengthLine::malformed;
      }
      break;
    case LengthLine::number:
    case LengthLine::after_number:
      if (digit && line_ == LengthLine::number) {
        const int64_t most = INT64_MAX;
        value_ = value_ > (most - (byte - '0')) / 10 ? most : value_ * 10 + (byte - '0');
      } else if (blank) {
        line_ = LengthLine::after_number;
      } else if (byte == ',') {
        state_length(value_);
        line_ = LengthLine::before_number;
      } else {
        line_ = LengthLine::malformed;
      }
      break;
    case LengthLine::malformed:
    case LengthLine::other:
      break;
  }
}

void HttpBodySplitter::end_length_line() {
  if (line_ == LengthLine::number || line_ == LengthLine::after_number) state_length(value_);
  length_line_before_ = line_ == LengthLine::number || line_ == LengthLine::after_number;
  const bool unreadable = line_ == LengthLine::before_number || line_ == LengthLine::malformed;
  if (unreadable && !header_refused_) header_refused_ = "the header's Content-Length does not read as a length";
  line_ = LengthLine::name;
  matched_ = 0;
  value_ = 0;
}

void HttpBodySplitter::state_length(int64_t length) {
  if (content_length_ >= 0 && content_length_ != length && !header_refused_) {
    header_refused_ = "the header states more than one length";
  }
  if (content_length_ < 0) content_length_ = length;
}

// "HTTP/" digits "." digits, one blank, three digits, then a blank or the
// end; a CR anywhere but at its end makes it no status line.
void HttpBodySplitter::read_status() {
  const std::string& line = first_line_;
  if (line.find('\r') != std::string::npos) return;
  size_t at = 5;
  const auto digits = [&] {
    const size_t from = at;
    while (at < line.size() && line[at] >= '0' && line[at] <= '9') ++at;
    return at > from;
  };
  if (line.compare(0, 5, "HTTP/") != 0 || !digits() || at >= line.size() || line[at++] != '.' || !digits() ||
      at >= line.size() || line[at++] != ' ') {
    return;
  }
  const size_t code = at;
  if (!digits() || at - code != 3 || (at < line.size() && line[at] != ' ')) return;
  status_ = std::stoi(line.substr(code, 3));
}

void HttpTextBody::add(const uint8_t* piece, int32_t size) {
  const auto* text = reinterpret_cast<const char*>(piece);
  const auto fits = static_cast<size_t>(std::min(size, room_));
  const size_t taken = strnlen(text, fits);
  text_.append(text, taken);
  room_ = taken < fits ? 0 : room_ - static_cast<int32_t>(taken);  // a NUL ends the text
}

namespace {

std::string_view text_of(const String& text) { return {text.c_str(), text.length}; }

}  // namespace

bool http_build_request(char (&out)[HTTP_REQUEST_SIZE], std::string_view host, std::string_view path,
                        const char** why) {
  const char* refused = nullptr;
  std::string sent_path;
  for (const char c : host) {
    if (is_control_byte(c) || c == ' ') refused = "the host name holds a blank or a control byte";
  }
  for (const char c : path) {
    if (is_control_byte(c)) refused = refused ? refused : "the path holds a control byte";
    sent_path += c == ' ' ? "%20" : std::string(1, c);
  }
  char request[HTTP_REQUEST_SIZE];
  if (!refused) {
    const int n = std::snprintf(request, sizeof request,
                                "GET %s HTTP/1.0\r\nHost:%s\r\nAccept: */*\r\nUser-Agent: Pelvane\r\n\r\n",
                                sent_path.c_str(), std::string(host).c_str());
    if (n <= 0 || n >= HTTP_REQUEST_SIZE) refused = "the request would not fit 1024 bytes";
  }
  if (refused) {
    if (why) *why = refused;
    return false;
  }
  std::memcpy(out, request, sizeof request);
  return true;
}

namespace {

// The body of the file form, held in blocks until it is known to be good.
class HeldBody {
 public:
  // False when no memory is left for it.
  bool add(const uint8_t* piece, int32_t size) {
    while (size > 0) {
      if (used_ == BLOCK) {
        std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[BLOCK]);
        if (!block) return false;
        try {
          blocks_.push_back(std::move(block));
        } catch (const std::bad_alloc&) {
          return false;
        }
        used_ = 0;
      }
      const int32_t n = std::min(size, BLOCK - used_);
      std::memcpy(blocks_.back().get() + used_, piece, static_cast<size_t>(n));
      used_ += n;
      piece += n;
      size -= n;
    }
    return true;
  }
  // Writes it all to a file opened with open_write_file.
  void write_to(FileStream& out) const {
    for (size_t i = 0; i < blocks_.size(); ++i) {
      if (!stream_write(out, blocks_[i].get(), i + 1 == blocks_.size() ? used_ : BLOCK)) return;
    }
  }

 private:
  static constexpr int32_t BLOCK = 64 << 10;
  std::vector<std::unique_ptr<uint8_t[]>> blocks_;
  int32_t used_ = BLOCK;
};

// Why an answer is not a good one, once it has ended in order: null when it is.
const char* bad_ending(const HttpBodySplitter& splitter, int64_t body) {
  if (!splitter.in_body()) return "the answer ended before its header did";
  if (body < splitter.content_length()) return "the answer ended before the length its header states";
  return nullptr;
}

// Why the status line refuses the answer, once it is in: "" while it is not
// yet, or when it is a 2xx.
std::string bad_status(const HttpBodySplitter& splitter) {
  const int32_t status = splitter.status();
  if (!splitter.status_read() || (status >= 200 && status <= 299 && status != 206)) return "";
  if (status < 0) return "the answer has no HTTP status line";
  const std::string& line = splitter.status_line();
  return "the server answered \"" + shown_text(line.substr(line.find(' ') + 1)) + "\"";
}

// Sends the request over a new connection and hands every piece of body to
// keep(piece, size), which answers false when it cannot hold it. "" when the
// whole answer came (HttpBodySplitter: up to the close, or the stated length
// once it is in) with a 2xx status, at most `body_limit` bytes of body and
// within the bounds of HttpLimits; otherwise why not.
template <class Keep>
std::string exchange(const char* host, uint16_t port, const char* request, int64_t body_limit, Keep keep) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(http_limits.request_ms);
  IpEndpoint endpoint;
  resolve_host(&endpoint, host, port);
  if (endpoint.address == 0 && endpoint.port == 0) return "no such host";
  const int32_t slot = connect_tcp(endpoint);
  if (slot < 0) return system_reason(socket_last_error(), "the connection failed");
  std::string why;
  set_socket_blocking(slot, 1);
  if (send_socket(slot, request, static_cast<int32_t>(std::strlen(request)), nullptr) <= 0) {
    why = system_reason(socket_last_error(), "the request could not be sent");
  }
  HttpBodySplitter splitter;
  int64_t body = 0;
  uint8_t block[HTTP_BLOCK_SIZE];
  while (why.empty()) {
    const int64_t left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      why = "the server took longer than " + std::to_string(http_limits.request_ms) + " ms";
      break;
    }
    set_socket_receive_timeout(slot, static_cast<int32_t>(std::min<int64_t>(left, http_limits.silence_ms)));
    bool reset = false;
    const int32_t n = recv_socket(slot, block, HTTP_BLOCK_SIZE, &reset);
    if (n == 0) {
      const char* bad = reset ? "the connection was reset" : bad_ending(splitter, body);
      if (bad) why = bad;
      break;
    }
    if (n == -2) {
      if (left > http_limits.silence_ms) why = "the server sent nothing for " + std::to_string(http_limits.silence_ms) + " ms";
      continue;  // else the whole bound has come: said above
    }
    if (n < 0) {
      why = system_reason(socket_last_error(), "the answer could not be read");
      break;
    }
    const int32_t start = splitter.body_start(block, n);
    why = bad_status(splitter);
    if (why.empty() && splitter.header_refused()) why = splitter.header_refused();
    if (!why.empty()) break;
    if (!splitter.in_body()) continue;
    // The body is exactly the stated length: what follows it is not kept.
    const int64_t stated = splitter.content_length();
    const auto piece = static_cast<int32_t>(stated < 0 ? n - start : std::min<int64_t>(n - start, stated - body));
    body += piece;
    if (body > body_limit) {
      why = "the body passed " + std::to_string(body_limit) + " bytes";
    } else if (!keep(block + start, piece)) {
      why = "there is no memory for the body";
    } else if (body == stated) {
      break;  // whole
    }
  }
  close_socket(slot);
  return why;
}

}  // namespace

namespace {

// Fetches and hands the body to keep(piece, size); false, with the line, on
// any failure.
template <class Keep>
bool fetch(const String& host, const String& path, int32_t port, int64_t body_limit, Keep keep) {
  const int32_t p = port_number(port, 80);
  char request[HTTP_REQUEST_SIZE];
  const char* refused = nullptr;
  std::string why;
  if (p < 0) {
    why = NO_SUCH_PORT;
  } else if (!http_build_request(request, text_of(host), text_of(path), &refused)) {
    why = refused;
  } else {
    init_sockets();
    why = exchange(host.c_str(), static_cast<uint16_t>(p), request, body_limit, keep);
    shutdown_sockets();
  }
  if (why.empty()) return true;
  std::printf("can't get \"%s:%d%s\": %s\n", shown_text(text_of(host)).c_str(), p < 0 ? port : p,
              shown_text(text_of(path)).c_str(), why.c_str());
  return false;
}

}  // namespace

int32_t http_get_to_file(const String& host, const String& path, int32_t port, const String& file) {
  if (is_memory_name(file.c_str())) return 0;
  HeldBody body;
  const auto hold = [&body](const uint8_t* piece, int32_t size) { return body.add(piece, size); };
  if (!fetch(host, path, port, http_limits.file_bytes, hold)) return 0;
  FileStream out;
  if (!open_write_file(out, file.c_str())) return 0;
  body.write_to(out);
  return close_write_file(out);  // a write that failed fails it, with its line
}

String& http_get_to_string(String& out, const String& host, const String& path, int32_t port, int32_t maximum) {
  HttpTextBody body(maximum);
  const bool fetched = fetch(host, path, port, INT64_MAX, [&body](const uint8_t* piece, int32_t size) {
    body.add(piece, size);
    return true;
  });
  out = fetched ? body.text().c_str() : "";
  return out;
}
