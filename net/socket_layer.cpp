// The socket table, its start count and the socket operations (see socket_layer.h).
#include "net/socket_layer.h"

#include <arpa/inet.h>
#include <poll.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

SocketLimits socket_limits;
void (*socket_send_hook)(int32_t handle, bool all_sent) = nullptr;

SendDeadline::SendDeadline(int64_t length) {
  const Clock::time_point now = Clock::now();
  const int64_t rate = std::max<int32_t>(socket_limits.send_min_rate, 1);
  whole_ = now + std::chrono::milliseconds(socket_limits.send_wait_ms + length * 1000 / rate);
  stalled_ = now + std::chrono::milliseconds(socket_limits.send_wait_ms);
}

void SendDeadline::progress() { stalled_ = Clock::now() + std::chrono::milliseconds(socket_limits.send_wait_ms); }

int64_t SendDeadline::left_ms() const {
  const auto left = std::min(whole_, stalled_) - Clock::now();
  return std::max<int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(left).count(), 0);
}

namespace {

std::mutex layer_lock;                    // guards table, table_set_up and start_count
SocketSlot table[SOCKET_SLOT_COUNT];
bool table_set_up = false;                // no slot is free before the first start
int32_t start_count = 0;
std::atomic<int32_t> last_error{0};
thread_local char error_text[512];  // each thread's own

void copy_errno() { last_error.store(errno, std::memory_order_relaxed); }

// Caller holds layer_lock. The slot of a handle whose socket is open, or -1.
int32_t open_slot_locked(int32_t handle) {
  if (handle < 0 || !table_set_up) return -1;
  const int32_t slot = socket_slot_index(handle);
  const SocketSlot& entry = table[slot];
  const bool names_it = entry.fd != -1 && !entry.closing && entry.generation == handle / SOCKET_SLOT_COUNT;
  return names_it ? slot : -1;
}

int32_t find_free_locked() {
  if (table_set_up) {
    for (int32_t i = 0; i < SOCKET_SLOT_COUNT; ++i) {
      if (table[i].fd == -1) return i;
    }
  }
  return -1;
}

// Shuts a TCP descriptor down both ways and closes it; UDP only closes.
int close_descriptor(int fd, bool is_udp) {
  if (!is_udp) shutdown(fd, SHUT_RDWR);
  int answer = close(fd);
  copy_errno();
  return answer;
}

// Caller holds layer_lock. Ends the socket of an open slot: its handle names
// nothing from now on. With no call running the descriptor is closed now;
// otherwise it is shut down, which wakes the calls, and closed as the last of
// them returns (SocketUse).
int end_socket_locked(SocketSlot& entry) {
  entry.generation = static_cast<uint16_t>((entry.generation + 1) % SOCKET_GENERATIONS);
  if (entry.calls > 0) {
    entry.closing = 1;
    shutdown(entry.fd, SHUT_RDWR);
    return 0;
  }
  const int fd = entry.fd;
  entry.fd = -1;
  return close_descriptor(fd, entry.is_udp);
}

// Caller holds layer_lock. Holds the socket a handle names for one call:
// its slot, or -1 when the handle names no open socket.
int32_t hold_locked(int32_t handle) {
  const int32_t slot = open_slot_locked(handle);
  if (slot >= 0) ++table[slot].calls;
  return slot;
}

// Caller holds layer_lock. A call on the slot's socket is over: when the
// socket was closed meanwhile and this was the last call, its descriptor
// goes now (it was shut down already; the last error stays the call's own).
void release_locked(int32_t slot) {
  SocketSlot& entry = table[slot];
  if (--entry.calls == 0 && entry.closing) {
    close(entry.fd);
    entry.fd = -1;
    entry.closing = 0;
  }
}

// One call on a handle: while it lives, the socket the handle names stays
// open and its descriptor stays its own.
class SocketUse {
 public:
  explicit SocketUse(int32_t handle) {
    std::lock_guard<std::mutex> hold(layer_lock);
    slot_ = hold_locked(handle);
    if (slot_ >= 0) socket_ = table[slot_];
  }
  ~SocketUse() {
    if (slot_ < 0) return;
    std::lock_guard<std::mutex> hold(layer_lock);
    release_locked(slot_);
  }
  SocketUse(const SocketUse&) = delete;
  SocketUse& operator=(const SocketUse&) = delete;

  // False for a handle that names no open socket: nothing else may be used.
  bool named() const { return slot_ >= 0; }
  int fd() const { return socket_.fd; }
  bool is_udp() const { return socket_.is_udp != 0; }
  const sockaddr_in& address() const { return socket_.address; }
  // Whether the handle was closed since the call began; sets the last error.
  bool closed() const {
    std::lock_guard<std::mutex> hold(layer_lock);
    if (!table[slot_].closing) return false;
    last_error.store(EBADF, std::memory_order_relaxed);
    return true;
  }

 private:
  int32_t slot_ = -1;
  SocketSlot socket_{};
};

// Puts a usable socket into the lowest free slot and answers its handle. When
// the table is full the descriptor is closed and the answer is -1 with last
// error 12.
int32_t claim_slot(int fd, const sockaddr_in& address, bool is_udp) {
  std::lock_guard<std::mutex> hold(layer_lock);
  int32_t slot = find_free_locked();
  if (slot < 0) {
    close(fd);
    last_error.store(ENOMEM, std::memory_order_relaxed);
    return -1;
  }
  SocketSlot& entry = table[slot];
  entry.fd = fd;
  entry.address = address;
  entry.is_udp = is_udp ? 1 : 0;
  return entry.generation * SOCKET_SLOT_COUNT + slot;
}

void make_non_blocking(int fd) {
  int on = 1;
  ioctl(fd, FIONBIO, &on);
  copy_errno();
}

sockaddr_in any_address(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  return address;
}

}  // namespace

int32_t init_sockets() {
  std::lock_guard<std::mutex> hold(layer_lock);
  // Set up once: the generations, and the closes that wait for a call to
  // return, outlive every stop.
  if (!table_set_up) {
    for (SocketSlot& entry : table) {
      std::memset(&entry, 0, sizeof entry);
      entry.fd = -1;
    }
    table_set_up = true;
  }
  ++start_count;
  copy_errno();
  return 1;
}

void shutdown_sockets() {
  std::lock_guard<std::mutex> hold(layer_lock);
  --start_count;
  if (start_count > 0) return;
  if (table_set_up) {
    for (SocketSlot& entry : table) {
      if (entry.fd != -1 && !entry.closing) end_socket_locked(entry);
    }
  }
  start_count = 0;
  copy_errno();
}

int32_t find_free_socket_slot() {
  std::lock_guard<std::mutex> hold(layer_lock);
  int32_t slot = find_free_locked();
  if (slot < 0) last_error.store(ENOMEM, std::memory_order_relaxed);
  return slot;
}

int32_t listen_tcp(uint16_t port) {
  if (find_free_socket_slot() < 0) return -1;
  int fd = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  copy_errno();
  if (fd < 0) return -1;
  // Hosting again on the same port must not wait for old connections to time out.
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address = any_address(port);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, LISTEN_BACKLOG) != 0) {
    copy_errno();
    close(fd);
    return -1;
  }
  make_non_blocking(fd);
  return claim_slot(fd, address, false);
}

int32_t accept_tcp(int32_t listener, IpEndpoint* peer) {
  int fd = -1;
  sockaddr_in from{};
  {
    SocketUse use(listener);
    if (!use.named()) return -1;
    if (use.is_udp()) {
      last_error.store(0, std::memory_order_relaxed);
      return -1;
    }
    socklen_t from_length = sizeof from;
    fd = accept(use.fd(), reinterpret_cast<sockaddr*>(&from), &from_length);
    copy_errno();
    if (fd < 0) return -1;
  }
  make_non_blocking(fd);
  int32_t handle = claim_slot(fd, from, false);
  if (handle >= 0 && peer) {
    peer->address = from.sin_addr.s_addr;
    peer->port = from.sin_port;
  }
  return handle;
}

int32_t connect_tcp(const IpEndpoint& endpoint, int wake, const std::function<bool()>& given_up) {
  if (endpoint.address == 0 && endpoint.port == 0) return -1;
  if (find_free_socket_slot() < 0) return -1;
  int fd = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  copy_errno();
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = endpoint.port;
  address.sin_addr.s_addr = endpoint.address;
  // Connect without blocking and wait for the answer within the bound.
  make_non_blocking(fd);
  bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  copy_errno();
  if (!connected && (errno == EINPROGRESS || errno == EINTR)) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(socket_limits.connect_wait_ms);
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) {
        last_error.store(ETIMEDOUT, std::memory_order_relaxed);
        break;
      }
      pollfd waits[2] = {{fd, POLLOUT, 0}, {wake, POLLIN, 0}};
      const int ready = poll(waits, wake >= 0 ? 2 : 1, static_cast<int>(std::min<int64_t>(left, 1000)));
      if (ready < 0 && errno != EINTR) {
        copy_errno();
        break;
      }
      if (ready <= 0) continue;
      if (waits[1].revents != 0) {
        uint64_t wakes[64];
        if (read(wake, wakes, sizeof wakes) < 0) {
          // Read by another meanwhile: nothing to empty.
        }
        if (given_up && given_up()) {
          last_error.store(ECANCELED, std::memory_order_relaxed);
          break;
        }
        if (waits[0].revents == 0) continue;
      }
      int error = 0;
      socklen_t size = sizeof error;
      getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
      last_error.store(error, std::memory_order_relaxed);
      connected = error == 0;
      break;
    }
  }
  if (!connected) {
    close(fd);
    return -1;
  }
  return claim_slot(fd, address, false);
}

int32_t open_udp(uint16_t port) {
  if (find_free_socket_slot() < 0) return -1;
  int fd = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  copy_errno();
  if (fd < 0) return -1;
  sockaddr_in address = any_address(port);
  if (port != 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    copy_errno();
    close(fd);
    return -1;
  }
  int on = 1;
  if (setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
    char one = '1';
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, 1);
  }
  copy_errno();
  make_non_blocking(fd);
  return claim_slot(fd, address, true);
}

int32_t close_socket(int32_t handle) {
  std::lock_guard<std::mutex> hold(layer_lock);
  const int32_t slot = open_slot_locked(handle);
  if (slot < 0) return -1;
  return end_socket_locked(table[slot]);
}

int32_t send_socket(int32_t handle, const void* data, int32_t length, const IpEndpoint* destination) {
  SocketUse use(handle);
  if (!use.named()) return -1;
  sockaddr_in to = use.address();
  if (use.is_udp()) {
    if (!destination || (destination->address == 0 && destination->port == 0)) return -1;
    to.sin_addr.s_addr = destination->address;
    to.sin_port = destination->port;
  }
  if (length <= 0) return 0;

  // A departed peer must not raise SIGPIPE, and one that reads too slowly or
  // not at all must not hold the caller for ever: wait for room by poll
  // within the send's two bounds (SocketLimits).
  SendDeadline deadline(length);
  const char* bytes = static_cast<const char*>(data);
  int32_t sent = 0;
  while (sent < length) {
    const int flags = MSG_NOSIGNAL | MSG_DONTWAIT;
    ssize_t n = use.is_udp() ? sendto(use.fd(), bytes + sent, length - sent, flags,
                                      reinterpret_cast<sockaddr*>(&to), sizeof to)
                             : send(use.fd(), bytes + sent, length - sent, flags);
    copy_errno();
    if (n >= 0) {
      sent += static_cast<int32_t>(n);
      if (n > 0) deadline.progress();
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    const int64_t left = deadline.left_ms();
    if (left <= 0) {
      last_error.store(ETIMEDOUT, std::memory_order_relaxed);
      return -1;
    }
    if (socket_send_hook) socket_send_hook(handle, false);
    pollfd wait{use.fd(), POLLOUT, 0};
    poll(&wait, 1, static_cast<int>(std::min<int64_t>(left, 1000)));
  }
  if (socket_send_hook) socket_send_hook(handle, true);
  return use.closed() ? -1 : length;
}

int32_t wait_socket_sent(int32_t handle) {
  SocketUse use(handle);
  if (!use.named() || use.is_udp()) return 0;
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(socket_limits.send_wait_ms);
  for (;;) {
    // A reset or closed connection takes nothing more, whatever it still counts.
    pollfd state{use.fd(), 0, 0};
    if (poll(&state, 1, 0) != 0) return 0;
    int waiting = 0;
    if (ioctl(use.fd(), SIOCOUTQ, &waiting) != 0) return 0;
    if (waiting <= 0) return use.closed() ? 0 : 1;
    if (Clock::now() >= deadline) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

int32_t send_socket_now(int32_t handle, const void* data, int32_t length) {
  SocketUse use(handle);
  if (!use.named() || use.is_udp()) return -1;
  if (length <= 0) return 0;
  ssize_t n;
  do {
    n = send(use.fd(), data, static_cast<size_t>(length), MSG_NOSIGNAL | MSG_DONTWAIT);
    copy_errno();
  } while (n < 0 && errno == EINTR);
  if (n >= 0) return static_cast<int32_t>(n);
  return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
}

int32_t recv_socket(int32_t handle, void* buffer, int32_t size, bool* reset) {
  if (reset) *reset = false;
  SocketUse use(handle);
  if (!use.named()) return -1;
  if (size <= 0) {
    last_error.store(EINVAL, std::memory_order_relaxed);
    return -1;
  }
  ssize_t n;
  do {
    n = recv(use.fd(), buffer, static_cast<size_t>(size), 0);
    copy_errno();
  } while (n < 0 && errno == EINTR);
  if (n > 0) return static_cast<int32_t>(n);
  // A socket shut down by a close of its handle reads as closed: that is no
  // news from the peer.
  const int error = errno;
  if (use.closed()) return -1;
  if (n == 0) return 0;
  if (error == ECONNRESET) {
    if (reset) *reset = true;
    return 0;
  }
  if (error == EAGAIN || error == EWOULDBLOCK) return -2;
  return -1;
}

int32_t set_socket_blocking(int32_t handle, uint8_t blocking) {
  SocketUse use(handle);
  if (!use.named()) return 0;
  int value = (blocking & 0xFF) ^ 1;
  ioctl(use.fd(), FIONBIO, &value);
  copy_errno();
  return 1;
}

int32_t set_socket_receive_timeout(int32_t handle, int32_t ms) {
  SocketUse use(handle);
  if (!use.named()) return 0;
  timeval wait{};
  if (ms > 0) {
    wait.tv_sec = static_cast<time_t>(ms / 1000);
    wait.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
  }
  setsockopt(use.fd(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  copy_errno();
  return 1;
}

int32_t wait_sockets(SocketWait* waits, int32_t count, int wake, int32_t ms) {
  std::vector<pollfd> polls(static_cast<size_t>(count) + 1);
  std::vector<int32_t> slots(static_cast<size_t>(count));
  int32_t gone = 0;
  {
    std::lock_guard<std::mutex> hold(layer_lock);
    for (int32_t i = 0; i < count; ++i) {
      slots[i] = hold_locked(waits[i].handle);
      polls[i] = {slots[i] < 0 ? -1 : table[slots[i]].fd, waits[i].events, 0};
      gone += slots[i] < 0;
    }
  }
  polls[count] = {wake, POLLIN, 0};
  int ready = poll(polls.data(), polls.size(), gone > 0 ? 0 : ms);
  {
    std::lock_guard<std::mutex> hold(layer_lock);
    for (int32_t i = 0; i < count; ++i) {
      if (slots[i] >= 0) release_locked(slots[i]);
    }
  }
  for (int32_t i = 0; i < count; ++i) waits[i].ready = slots[i] < 0 ? POLLNVAL : polls[i].revents;
  return std::max(ready, 0) + gone;
}

void socket_send_at_once(int32_t handle) {
  SocketUse use(handle);
  if (!use.named() || use.is_udp()) return;
  const int on = 1;
  setsockopt(use.fd(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

int32_t socket_local_endpoint(int32_t handle, IpEndpoint* endpoint) {
  endpoint->address = 0;
  endpoint->port = 0;
  SocketUse use(handle);
  if (!use.named()) return 0;
  sockaddr_in own{};
  socklen_t size = sizeof own;
  const int answer = getsockname(use.fd(), reinterpret_cast<sockaddr*>(&own), &size);
  copy_errno();
  if (answer != 0 || own.sin_family != AF_INET) return 0;
  endpoint->address = own.sin_addr.s_addr;
  endpoint->port = own.sin_port;
  return 1;
}

const char* get_socket_error_text() {
  int32_t code = last_error.load(std::memory_order_relaxed);
  std::snprintf(error_text, sizeof error_text, "%d %s", code, std::strerror(code));
  return error_text;
}

int32_t socket_last_error() { return last_error.load(std::memory_order_relaxed); }

void set_socket_last_error(int32_t code) { last_error.store(code, std::memory_order_relaxed); }

int32_t socket_start_count() {
  std::lock_guard<std::mutex> hold(layer_lock);
  return start_count;
}
