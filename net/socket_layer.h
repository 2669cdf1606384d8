// The socket layer: the one place where the runtime talks to BSD sockets.
//
// Every open socket lives in one slot of a process-wide table of 1024
// `SocketSlot`s; callers hold the slot index (0..1023). IPv4 only. The layer
// is reference-counted: `init_sockets` and `shutdown_sockets` come in pairs,
// and the last stop closes whatever is still open. Until the first start no
// slot counts as free.
//
// Results: opens answer the new slot or -1; `recv_socket` answers the bytes
// read, 0 when the peer closed or reset the connection, -2 when nothing is
// waiting on a non-blocking socket and -1 on any other failure; `send_socket`
// sends everything or answers -1 (it never reports part of a buffer).
//
// Threads: the main thread and the network thread both use the layer. One
// layer lock guards the table and the start count: finding and claiming a
// slot, closing, and starting and stopping hold it. Sends and receives read
// the descriptor under it and then work without it. A slot outside 0..1023 or
// a free slot answers -1 before anything is done. The last error is one
// process-wide value: it tells of whichever call ran last, in any thread.
#pragma once

#include <netinet/in.h>

#include <cstdint>

#include "net/ip_address.h"

#include <chrono>

constexpr int32_t SOCKET_SLOT_COUNT = 1024;

// How long a send may wait for its peer. A peer that takes no byte for
// send_wait_ms is given up; every byte it takes starts that wait again, so an
// honest slow reader is waited for, but the whole send of n bytes gives up
// after send_wait_ms plus n / send_min_rate seconds, so a peer that takes a
// byte now and then cannot hold the sender for ever. Tests change them only
// while no send runs.
struct SocketLimits {
  int32_t send_wait_ms = 2000;
  int32_t send_min_rate = 8192;  // bytes per second
};
extern SocketLimits socket_limits;

// The two bounds of one send of `length` bytes (see SocketLimits); the
// socket layer's sends and the session's wait for room to the host share it.
class SendDeadline {
 public:
  explicit SendDeadline(int64_t length);
  // The peer took bytes: the wait for the next ones starts again.
  void progress();
  // Milliseconds left before the send gives up, 0 once it has to.
  int64_t left_ms() const;

 private:
  using Clock = std::chrono::steady_clock;
  Clock::time_point whole_;
  Clock::time_point stalled_;
};

struct SocketSlot {
  int32_t fd;            // -1: free
  sockaddr_in address;   // as bound or connected; the template of UDP destinations
  uint8_t is_udp;
};

int32_t init_sockets();
void shutdown_sockets();
// The lowest free slot, or -1 with last error 12 (ENOMEM).
int32_t find_free_socket_slot();

int32_t listen_tcp(uint16_t port);
int32_t accept_tcp(int32_t listening_slot, IpEndpoint* peer);
int32_t connect_tcp(const IpEndpoint& endpoint);
int32_t open_udp(uint16_t port);
int32_t close_socket(int32_t slot);

int32_t send_socket(int32_t slot, const void* data, int32_t length, const IpEndpoint* destination);
// Waits until the peer has acknowledged every byte sent on a TCP slot, at
// most send_wait_ms: 1 when all went, 0 when the time ran out or the
// connection is gone.
// A close while unread bytes wait resets the connection, and what was still
// on its way is lost.
int32_t wait_socket_sent(int32_t slot);
// One send on a TCP slot that never waits: the bytes the socket took (0 when
// its buffer is full), or -1 when the connection failed.
int32_t send_socket_now(int32_t slot, const void* data, int32_t length);
// A reset connection answers 0 like an orderly close; *reset, when given,
// tells the two apart.
int32_t recv_socket(int32_t slot, void* buffer, int32_t size, bool* reset = nullptr);
void set_socket_blocking(int32_t slot, uint8_t blocking);
// How long a receive on a blocking slot waits before answering -2 (0: for ever).
void set_socket_receive_timeout(int32_t slot, int32_t ms);
// The slot's own address and port (network byte order); 0 when there is none.
int32_t socket_local_endpoint(int32_t slot, IpEndpoint* endpoint);

// "%d %s": the last socket error and its system text, in a static buffer.
const char* get_socket_error_text();
int32_t socket_last_error();
void set_socket_last_error(int32_t code);
// The number of starts outstanding.
int32_t socket_start_count();
