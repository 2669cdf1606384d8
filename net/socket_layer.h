// The socket layer: the one place where the runtime talks to BSD sockets.
//
// Every open socket lives in one slot of a process-wide table of 1024
// `SocketSlot`s. Callers hold a handle: the slot index plus 1024 times the
// slot's generation, which moves on each time a socket in the slot is closed.
// So a handle names one socket for its whole life: once that socket is
// closed, every call on the handle fails, also after the slot went to a new
// socket (a handle could come back only after 16,384 more closes in its
// slot). Handles stay below 2^24, so a float holds them exactly. IPv4 only.
// The layer is reference-counted: `init_sockets` and `shutdown_sockets` come
// in pairs, and the last stop closes whatever is still open. Until the first
// start no slot counts as free.
//
// Results: opens answer the new handle or -1; `recv_socket` answers the bytes
// read, 0 when the peer closed or reset the connection, -2 when nothing is
// waiting on a non-blocking socket and -1 on any other failure; `send_socket`
// sends everything or answers -1 (it never reports part of a buffer). A
// handle that names no open socket (negative, never given, or closed) answers
// failure before anything is done.
//
// Threads: the main thread and the network thread both use the layer. One
// layer lock guards the table and the start count: finding and claiming a
// slot, closing, starting and stopping, and the start and end of every call
// on a handle hold it; the call's own waiting and system calls run without
// it. A call holds its socket until it returns: a close meanwhile ends the
// handle at once and shuts the socket down, which wakes the call and makes it
// answer failure, but the descriptor is closed and the slot freed only as the
// last such call returns, so the system cannot give the descriptor's number
// to another socket while a call still uses it. The last error is one
// process-wide value: it tells of whichever call ran last, in any thread.
#pragma once

#include <netinet/in.h>

#include <cstdint>

#include "net/ip_address.h"

#include <chrono>
#include <functional>

constexpr int32_t SOCKET_SLOT_COUNT = 1024;
// Connections a listener keeps waiting to be accepted: a burst of joins as
// large as a host's peer table finds room.
constexpr int32_t LISTEN_BACKLOG = 128;
constexpr int32_t SOCKET_GENERATIONS = 1 << 14;

// The slot of a handle the layer gave: what a user's tables per open socket
// are indexed by (see PerSocket).
constexpr int32_t socket_slot_index(int32_t handle) { return handle % SOCKET_SLOT_COUNT; }

// What a user of the layer keeps for each open socket, looked up by handle.
// There is one entry per slot: a socket that takes the slot later finds the
// entry as the last one left it, so the user sets it as it opens the socket.
template <class T>
struct PerSocket {
  T& operator[](int32_t handle) { return entries[socket_slot_index(handle)]; }
  const T& operator[](int32_t handle) const { return entries[socket_slot_index(handle)]; }
  T* begin() { return entries; }
  T* end() { return entries + SOCKET_SLOT_COUNT; }

  T entries[SOCKET_SLOT_COUNT] = {};
};

// How long a call may wait for its peer; tests change them only while no call
// runs. A connect gives up when the peer has not answered within
// connect_wait_ms (a listener whose accept queue is full never answers). A
// send gives up on a peer that takes no byte for send_wait_ms; every byte it
// takes starts that wait again, so an honest slow reader is waited for, but
// the whole send of n bytes gives up after send_wait_ms plus n /
// send_min_rate seconds, so a peer that takes a byte now and then cannot hold
// the sender for ever.
struct SocketLimits {
  int32_t send_wait_ms = 2000;
  int32_t send_min_rate = 8192;  // bytes per second
  int32_t connect_wait_ms = 10000;
};
extern SocketLimits socket_limits;

// A seam for tests: when set, a send calls it with its handle and false when
// it is about to wait for room, and with true once its last byte went and
// before it answers, so a test can hold the send or close its handle there.
extern void (*socket_send_hook)(int32_t handle, bool all_sent);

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
  uint8_t closing;       // closed while calls ran: the descriptor goes as the last returns
  uint16_t generation;   // of the handle that names the slot's socket
  int32_t calls;         // calls on the socket in progress
};

int32_t init_sockets();
void shutdown_sockets();
// The lowest free slot (a slot index, not a handle), or -1 with last error 12 (ENOMEM).
int32_t find_free_socket_slot();

int32_t listen_tcp(uint16_t port);
int32_t accept_tcp(int32_t listener, IpEndpoint* peer);
// Gives up after connect_wait_ms with last error 110 (ETIMEDOUT). With a
// plain descriptor `wake` (-1: none), each time it can be read it is read
// once (an eventfd is then empty) and `given_up` asked: true makes the
// connect give up at once, with last error 125 (ECANCELED).
int32_t connect_tcp(const IpEndpoint& endpoint, int wake = -1, const std::function<bool()>& given_up = nullptr);
int32_t open_udp(uint16_t port);
// 0, or -1 for a handle that names no open socket or a failed close.
int32_t close_socket(int32_t handle);

// A close of the handle while the send runs makes it answer -1, whatever
// part of the buffer went.
int32_t send_socket(int32_t handle, const void* data, int32_t length, const IpEndpoint* destination);
// Waits until the peer has acknowledged every byte sent on a TCP socket, at
// most send_wait_ms: 1 when all went, 0 when the time ran out or the
// connection is gone.
// A close while unread bytes wait resets the connection, and what was still
// on its way is lost.
int32_t wait_socket_sent(int32_t handle);
// One send on a TCP socket that never waits: the bytes the socket took (0 when
// its buffer is full), or -1 when the connection failed.
int32_t send_socket_now(int32_t handle, const void* data, int32_t length);
// A reset connection answers 0 like an orderly close; *reset, when given,
// tells the two apart. A close of the handle while the receive waits makes it
// answer -1.
int32_t recv_socket(int32_t handle, void* buffer, int32_t size, bool* reset = nullptr);
// 1 when done, 0 for a handle that names no open socket.
int32_t set_socket_blocking(int32_t handle, uint8_t blocking);
// How long a receive on a blocking socket waits before answering -2 (0: for
// ever). 1 when done, 0 for a handle that names no open socket.
int32_t set_socket_receive_timeout(int32_t handle, int32_t ms);
// One socket waited for: the events wanted (POLLIN, POLLOUT) and those that
// came (as poll answers them; POLLNVAL for a handle that names no open socket).
struct SocketWait {
  int32_t handle;
  int16_t events;
  int16_t ready;
};
// Waits until one of the sockets is ready for what is asked of it, the plain
// descriptor `wake` (-1: none) can be read, or `ms` milliseconds pass (-1:
// no end); answers how many sockets are ready. A handle that names no open
// socket is ready at once. Closing a socket meanwhile wakes the wait.
int32_t wait_sockets(SocketWait* waits, int32_t count, int wake, int32_t ms);

// A TCP socket sends each write at once, never held back until what it sent
// before is acknowledged (which the other end may put off some 40 ms).
void socket_send_at_once(int32_t handle);

// The socket's own address and port (network byte order); 0 when there is none.
int32_t socket_local_endpoint(int32_t handle, IpEndpoint* endpoint);

// "%d %s": the last socket error and its system text, in a buffer of the calling thread's.
const char* get_socket_error_text();
int32_t socket_last_error();
void set_socket_last_error(int32_t code);
// The number of starts outstanding.
int32_t socket_start_count();
