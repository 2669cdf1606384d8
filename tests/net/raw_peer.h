// Test helpers: plain sockets that play a peer or a host against the layer
// under test, speaking the session's frames byte by byte.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "net/net_message.h"
#include "net/socket_layer.h"

// How long a test waits for something that must happen: long enough for a
// machine whose every core is busy, and only a failing run waits it out.
constexpr int PATIENCE_MS = 20000;

// Ports for tests that run beside other tests: a port found free may be taken
// by the time it is used, so nothing here hands out a port that is not held.
//
// open_on_free_port(open): calls open(port) with candidate ports (each one the
// system had free a moment ago) until open answers true, which it does once it
// holds the port (hosts, listens, binds); a taken port makes it answer false
// and the next candidate is tried, a bounded number of times. Answers the port
// held, 0 when every candidate was taken.
inline uint16_t open_on_free_port(const std::function<bool(uint16_t)>& open) {
  for (int attempt = 0; attempt < 32; ++attempt) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool found = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    if (fd >= 0) close(fd);
    if (found && open(ntohs(address.sin_port))) return ntohs(address.sin_port);
  }
  return 0;
}

// The port of a layer socket that listens on port 0 (any port): listen first,
// then read the port back.
inline uint16_t slot_port(int32_t slot) {
  IpEndpoint own{};
  socket_local_endpoint(slot, &own);
  return ip_endpoint_port(own);
}

// A loopback port that refuses every connection for as long as this lives: it
// is bound but never listens, so nobody else can listen on it either.
class RefusingPort {
 public:
  RefusingPort() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port_ = ntohs(address.sin_port);
    }
  }
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  ~RefusingPort() { close(fd_); }
  uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

inline bool wait_until(const std::function<bool()>& done, int timeout_ms = PATIENCE_MS) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class RawPeer {
 public:
  RawPeer() = default;
  explicit RawPeer(int fd) : fd_(fd) {}
  RawPeer(const RawPeer&) = delete;
  RawPeer& operator=(const RawPeer&) = delete;
  RawPeer(RawPeer&& other) noexcept : fd_(other.fd_), buffer_(std::move(other.buffer_)), start_(other.start_) {
    other.fd_ = -1;
  }
  RawPeer& operator=(RawPeer&& other) noexcept {
    if (this != &other) {
      close_now();
      fd_ = other.fd_;
      buffer_ = std::move(other.buffer_);
      start_ = other.start_;
      other.fd_ = -1;
    }
    return *this;
  }
  ~RawPeer() { close_now(); }

  // Connects to 127.0.0.1:port; a receive buffer size of 0 keeps the default.
  bool connect_to(uint16_t port, int receive_buffer = 0) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    if (receive_buffer > 0) setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    send_at_once();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }

  // Connects to 127.0.0.1:port from the loopback address `source` (such as
  // "127.0.0.2"), which the other side sees as another machine.
  bool connect_from(const char* source, uint16_t port, int receive_buffer = 0) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    if (receive_buffer > 0) setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    send_at_once();
    sockaddr_in own{};
    own.sin_family = AF_INET;
    if (inet_pton(AF_INET, source, &own.sin_addr) != 1 ||
        bind(fd_, reinterpret_cast<sockaddr*>(&own), sizeof own) != 0) {
      return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }

  int fd() const { return fd_; }

  // False when the connection failed, or the other side took none of what
  // is left for PATIENCE_MS: a host that stops reading for good fails the
  // test at that bound instead of holding it.
  bool send_bytes(const void* data, size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
      ssize_t n = send(fd_, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        pollfd wait{fd_, POLLOUT, 0};
        if (poll(&wait, 1, PATIENCE_MS) != 1) return false;
        continue;
      }
      if (n <= 0) return false;
      bytes += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  }
  bool send_frame(const NetMessage& message) { return send_bytes(message.bytes, message.frame_size()); }
  bool send_frame(uint8_t type, uint16_t to, uint16_t from, const void* payload = nullptr, int32_t length = 0) {
    NetMessage message;
    build_message(message, type, to, from, payload, length);
    return send_frame(message);
  }
  bool register_player(const char* name, uint8_t anonymous = 0) {
    NetMessage message;
    build_registration(message, -1, NET_ID_QUEUED, anonymous, 0, name);
    return send_frame(message);
  }

  // The next whole frame, or false when none came within the time or the
  // connection closed.
  bool read_frame(NetMessage& out, int timeout_ms = PATIENCE_MS) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      const uint8_t* head = buffer_.data() + start_;
      const size_t have = buffer_.size() - start_;
      if (have >= 3) {
        size_t size = NET_HEADER_SIZE + 1 + (head[1] | (head[2] << 8));
        if (size <= sizeof out.bytes && have >= size) {
          std::memcpy(out.bytes, head, size);
          start_ += size;
          if (start_ == buffer_.size() || start_ >= 65536) {  // what was read goes now and then, not frame by frame
            buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<long>(start_));
            start_ = 0;
          }
          return true;
        }
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !fill(static_cast<int>(left.count()))) return false;
    }
  }

  // True when the other side closed the connection within the time.
  bool closed_within(int timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd wait{fd_, POLLIN, 0};
      if (poll(&wait, 1, 10) <= 0) continue;
      char scratch[4096];
      ssize_t n = recv(fd_, scratch, sizeof scratch, MSG_DONTWAIT);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) return true;
    }
    return false;
  }

  void close_now() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

  // Reads everything that is waiting now; false once the peer closed.
  bool drain() {
    uint8_t scratch[65536];
    for (;;) {
      const ssize_t n = recv(fd_, scratch, sizeof scratch, MSG_DONTWAIT);
      if (n == 0) return false;
      if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
      buffer_.insert(buffer_.end(), scratch, scratch + n);
    }
  }

  // Reads whatever is waiting without blocking; false once the peer closed.
  bool fill(int timeout_ms) {
    pollfd wait{fd_, POLLIN, 0};
    if (poll(&wait, 1, timeout_ms) <= 0) return true;
    uint8_t scratch[65536];
    ssize_t n = recv(fd_, scratch, sizeof scratch, MSG_DONTWAIT);
    if (n == 0) return false;
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    buffer_.insert(buffer_.end(), scratch, scratch + n);
    return true;
  }

 private:
  // Each write goes at once, as over the session's own connections.
  void send_at_once() {
    const int on = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }

  int fd_ = -1;
  std::vector<uint8_t> buffer_;
  size_t start_ = 0;  // buffer_[start_..] is still to be read
};
