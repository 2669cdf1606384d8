// HTTP GET over the socket layer (see http_get.h).
#include "net/http_get.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "net/socket_layer.h"
#include "runtime/files/memory_files.h"
#include "runtime/files/write_file.h"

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
  static constexpr char NAME[] = "content-length:";
  constexpr int32_t NAME_SIZE = sizeof NAME - 1;
  if (byte == '\n') {
    if (matched_ == NAME_SIZE && digits_ > 0) content_length_ = value_;
    matched_ = 0;
    digits_ = 0;
    value_ended_ = false;
    value_ = 0;
    return;
  }
  if (matched_ < 0) return;
  if (matched_ < NAME_SIZE) {
    const int lower = byte >= 'A' && byte <= 'Z' ? byte - 'A' + 'a' : byte;
    matched_ = lower == NAME[matched_] ? matched_ + 1 : -1;
  } else if (byte == ' ' || byte == '\t' || byte == '\r') {
    value_ended_ = digits_ > 0;
  } else if (byte >= '0' && byte <= '9' && !value_ended_ && digits_ < 18) {
    value_ = value_ * 10 + (byte - '0');
    ++digits_;
  } else {
    matched_ = -1;
  }
}

void HttpTextBody::add(const uint8_t* piece, int32_t size) {
  if (size >= room_) return;
  room_ -= size;
  const auto* text = reinterpret_cast<const char*>(piece);
  text_.append(text, strnlen(text, static_cast<size_t>(size)));
}

bool http_build_request(char (&out)[HTTP_REQUEST_SIZE], const char* host, const char* path) {
  const int n = std::snprintf(out, sizeof out, "GET %s HTTP/1.0\r\nHost:%s\r\nAccept: */*\r\nUser-Agent: Pelvane\r\n\r\n",
                              path, host);
  return n > 0 && n < HTTP_REQUEST_SIZE;
}

namespace {

// Sends the request and hands every piece of body to keep(piece, size), which
// answers false to give up. 1 when the server closed the connection in order,
// after the header's end and at least the stated length of body and at most
// `body_limit` bytes, within the bounds of HttpLimits.
template <class Keep>
int32_t fetch(const char* host, int32_t port, const char* request, int64_t body_limit, Keep keep) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(http_limits.request_ms);
  init_sockets();
  int32_t answer = 0;
  const auto low = static_cast<uint16_t>(static_cast<uint32_t>(port) & 0xFFFF);
  IpEndpoint endpoint;
  resolve_host(&endpoint, host, low == 0 ? 80 : low);
  const int32_t slot = connect_tcp(endpoint);
  if (slot >= 0) {
    set_socket_blocking(slot, 1);
    if (send_socket(slot, request, static_cast<int32_t>(std::strlen(request)), nullptr) > 0) {
      HttpBodySplitter splitter;
      int64_t body = 0;
      uint8_t block[HTTP_BLOCK_SIZE];
      for (;;) {
        const int64_t left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        set_socket_receive_timeout(slot, static_cast<int32_t>(std::min<int64_t>(left, http_limits.silence_ms)));
        bool reset = false;
        const int32_t n = recv_socket(slot, block, HTTP_BLOCK_SIZE, &reset);
        if (n <= 0) {
          answer = n == 0 && !reset && splitter.in_body() && body >= splitter.content_length() ? 1 : 0;
          break;
        }
        const int32_t start = splitter.body_start(block, n);
        if (!splitter.in_body()) continue;
        body += n - start;
        if (body > body_limit || !keep(block + start, n - start)) break;
      }
    }
    close_socket(slot);
  }
  shutdown_sockets();
  return answer;
}

}  // namespace

int32_t http_get_to_file(const String& host, const String& path, int32_t port, const String& file) {
  if (is_memory_name(file.c_str())) return 0;
  char request[HTTP_REQUEST_SIZE];
  if (!http_build_request(request, host.c_str(), path.c_str())) return 0;
  FileStream out;
  if (!open_write_file(out, file.c_str())) return 0;
  const auto write = [&out](const uint8_t* piece, int32_t size) { return stream_write(out, piece, size) != 0; };
  const int32_t fetched = fetch(host.c_str(), port, request, http_limits.file_bytes, write);
  if (!fetched) {
    abandon_write_file(out);
    return 0;
  }
  return close_write_file(out);
}

String& http_get_to_string(String& out, const String& host, const String& path, int32_t port, int32_t maximum) {
  char request[HTTP_REQUEST_SIZE];
  HttpTextBody body(maximum);
  const bool fetched = http_build_request(request, host.c_str(), path.c_str()) &&
                       fetch(host.c_str(), port, request, INT64_MAX, [&body](const uint8_t* piece, int32_t size) {
                         body.add(piece, size);
                         return true;
                       });
  out = fetched ? body.text().c_str() : "";
  return out;
}
