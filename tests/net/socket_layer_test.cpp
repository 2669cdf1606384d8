#include "net/socket_layer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "net/socket_commands.h"
#include "raw_peer.h"

namespace {

IpEndpoint loopback(uint16_t port) {
  IpEndpoint endpoint;
  return *ip_endpoint_set(&endpoint, 127, 0, 0, 1, port);
}

// A layer connection accepted from a plain socket: the test holds both ends.
struct Pair {
  int32_t listener = -1;
  int32_t slot = -1;
  RawPeer raw;
};

Pair make_pair() {
  Pair pair;
  pair.listener = listen_tcp(0);
  EXPECT_GE(pair.listener, 0);
  EXPECT_TRUE(pair.raw.connect_to(slot_port(pair.listener)));
  EXPECT_TRUE(wait_until([&] { return (pair.slot = accept_tcp(pair.listener, nullptr)) >= 0; }));
  return pair;
}

// Runs first: the table is not set up before the first start.
TEST(SocketLayer, NothingOpensBeforeTheFirstStartAndStopsDoNothing) {
  EXPECT_EQ(listen_tcp(0), -1);
  EXPECT_EQ(socket_last_error(), ENOMEM);
  EXPECT_EQ(open_udp(0), -1);
  EXPECT_EQ(socket_last_error(), ENOMEM);
  EXPECT_EQ(connect_tcp(loopback(9)), -1);
  EXPECT_EQ(socket_last_error(), ENOMEM);
  // Slot 0 is no descriptor 0 before the table exists.
  char byte = 'x';
  EXPECT_EQ(send_socket(0, &byte, 1, nullptr), -1);
  EXPECT_EQ(close_socket(0), -1);
  shutdown_sockets();
  shutdown_sockets();
  EXPECT_EQ(socket_start_count(), 0);
}

TEST(SocketLayer, StopWhileAnotherStartIsHeldClosesNothing) {
  EXPECT_EQ(init_sockets(), 1);
  EXPECT_EQ(init_sockets(), 1);
  const int32_t slot = open_udp(0);
  ASSERT_GE(slot, 0);
  shutdown_sockets();
  EXPECT_EQ(socket_start_count(), 1);
  IpEndpoint to = loopback(9);
  EXPECT_EQ(send_socket(slot, "x", 1, &to), 1);  // still open
  shutdown_sockets();
  EXPECT_EQ(socket_start_count(), 0);
  EXPECT_EQ(close_socket(slot), -1);  // the last stop closed it
  shutdown_sockets();                 // unbalanced: stays at 0
  EXPECT_EQ(socket_start_count(), 0);
}

TEST(SocketLayer, FullTableRefusesThenHandsOutTheLowestFreedSlot) {
  rlimit limit;
  getrlimit(RLIMIT_NOFILE, &limit);
  if (limit.rlim_cur < 1200) {
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY || limit.rlim_max >= 1200 ? 1200 : limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  ASSERT_GE(limit.rlim_cur, 1100u) << "the descriptor limit cannot be raised";

  init_sockets();
  std::vector<int32_t> handles;
  for (int32_t i = 0; i < SOCKET_SLOT_COUNT; ++i) {
    handles.push_back(open_udp(0));
    ASSERT_EQ(socket_slot_index(handles.back()), i);
  }
  EXPECT_EQ(open_udp(0), -1);
  EXPECT_EQ(socket_last_error(), ENOMEM);
  EXPECT_EQ(find_free_socket_slot(), -1);
  EXPECT_EQ(close_socket(handles[5]), 0);
  const int32_t again = open_udp(0);
  EXPECT_EQ(socket_slot_index(again), 5);
  shutdown_sockets();
  EXPECT_EQ(close_socket(again), -1);  // the stop closed them all
  EXPECT_EQ(close_socket(handles[6]), -1);
  EXPECT_EQ(find_free_socket_slot(), 0);
}

TEST(SocketLayer, HandlesNeverGivenOrClosedAnswerMinusOne) {
  init_sockets();
  const int32_t open = open_udp(0);
  const int32_t closed = open_udp(0);
  ASSERT_GE(open, 0);
  ASSERT_GE(closed, 0);
  ASSERT_EQ(close_socket(closed), 0);
  char buffer[8];
  IpEndpoint to = loopback(9);
  for (int32_t bad : {-1, INT32_MIN, open + SOCKET_SLOT_COUNT, SOCKET_SLOT_COUNT * SOCKET_GENERATIONS, INT32_MAX, closed}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(close_socket(bad), -1);
    EXPECT_EQ(send_socket(bad, "x", 1, &to), -1);
    EXPECT_EQ(recv_socket(bad, buffer, sizeof buffer), -1);
    EXPECT_EQ(accept_tcp(bad, nullptr), -1);
    EXPECT_EQ(set_socket_blocking(bad, 1), 0);
  }
  shutdown_sockets();
}

// A handle names one socket for its whole life: once closed, every call on it
// fails, also after its slot went to a new socket, and the new socket sees
// nothing of those calls.
TEST(SocketLayer, AClosedHandleFailsEveryCallAfterItsSlotIsTakenAgain) {
  struct Call {
    const char* what;
    std::function<int32_t(int32_t)> call;
    int32_t failure;
  };
  char buffer[16];
  const Call calls[] = {
      {"send", [](int32_t h) { return send_socket(h, "stale", 5, nullptr); }, -1},
      {"send now", [](int32_t h) { return send_socket_now(h, "stale", 5); }, -1},
      {"wait sent", [](int32_t h) { return wait_socket_sent(h); }, 0},
      {"receive", [&](int32_t h) { return recv_socket(h, buffer, sizeof buffer); }, -1},
      {"accept", [](int32_t h) { return accept_tcp(h, nullptr); }, -1},
      {"local end", [](int32_t h) { IpEndpoint own{}; return socket_local_endpoint(h, &own); }, 0},
      {"blocking", [](int32_t h) { return set_socket_blocking(h, 1); }, 0},
      {"receive time-out", [](int32_t h) { return set_socket_receive_timeout(h, 1); }, 0},
      {"close", [](int32_t h) { return close_socket(h); }, -1},
  };
  init_sockets();
  const int32_t listener = listen_tcp(0);
  ASSERT_GE(listener, 0);
  for (const Call& c : calls) {
    SCOPED_TRACE(c.what);
    const int32_t stale = open_udp(0);
    ASSERT_GE(stale, 0);
    ASSERT_EQ(close_socket(stale), 0);
    RawPeer raw;
    ASSERT_TRUE(raw.connect_to(slot_port(listener)));
    int32_t now = -1;
    ASSERT_TRUE(wait_until([&] { return (now = accept_tcp(listener, nullptr)) >= 0; }));
    ASSERT_EQ(socket_slot_index(now), socket_slot_index(stale));
    ASSERT_TRUE(raw.send_bytes("keep", 4));

    EXPECT_EQ(c.call(stale), c.failure);

    // The socket in the slot is open, kept its bytes and sent none of the call's.
    ASSERT_EQ(send_socket(now, "|end", 4, nullptr), 4);
    std::string got;
    while (got.size() < 4) {
      char chunk[64];
      const ssize_t n = recv(raw.fd(), chunk, sizeof chunk, 0);
      ASSERT_GT(n, 0);
      got.append(chunk, static_cast<size_t>(n));
    }
    EXPECT_EQ(got, "|end");
    int32_t n = -2;
    ASSERT_TRUE(wait_until([&] { return (n = recv_socket(now, buffer, sizeof buffer)) != -2; }));
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(std::max(n, 0))), "keep");
    EXPECT_EQ(close_socket(now), 0);
  }
  shutdown_sockets();
}

// Handles cross the command interface as floats: every handle a slot gets over
// a whole cycle of its generations is exact in a float and none repeats.
TEST(SocketLayer, HandlesStayExactInAFloatAndApartOverTheirCycle) {
  init_sockets();
  std::vector<int32_t> seen;
  for (int32_t i = 0; i < SOCKET_GENERATIONS; ++i) {
    const int32_t handle = open_udp(0);
    ASSERT_GE(handle, 0);
    ASSERT_EQ(close_socket(handle), 0);
    ASSERT_EQ(static_cast<int32_t>(static_cast<float>(handle)), handle);
    seen.push_back(handle);
  }
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
  shutdown_sockets();
}

TEST(SocketLayer, ReceiveTellsDataNothingCloseAndResetApart) {
  init_sockets();
  Pair pair = make_pair();
  char buffer[16];
  bool was_reset = true;
  EXPECT_EQ(recv_socket(pair.slot, buffer, sizeof buffer), -2);
  ASSERT_TRUE(pair.raw.send_bytes("abc", 3));
  EXPECT_TRUE(wait_until([&] { return recv_socket(pair.slot, buffer, sizeof buffer) == 3; }));
  EXPECT_EQ(std::memcmp(buffer, "abc", 3), 0);
  shutdown(pair.raw.fd(), SHUT_WR);  // FIN
  EXPECT_TRUE(wait_until([&] { return recv_socket(pair.slot, buffer, sizeof buffer, &was_reset) == 0; }));
  EXPECT_FALSE(was_reset);

  Pair reset = make_pair();
  linger abort_on_close{1, 0};
  setsockopt(reset.raw.fd(), SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close);
  reset.raw.close_now();  // RST
  EXPECT_TRUE(wait_until([&] { return recv_socket(reset.slot, buffer, sizeof buffer, &was_reset) == 0; }));
  EXPECT_TRUE(was_reset);
  // A departed peer answers -1 and does not raise SIGPIPE.
  int32_t answer = 0;
  for (int i = 0; i < 3 && answer != -1; ++i) answer = send_socket(reset.slot, "hello", 5, nullptr);
  EXPECT_EQ(answer, -1);
  shutdown_sockets();
}

// A close of the handle while a send runs makes the send answer failure,
// wherever the close finds it: waiting for room, or after its last byte went
// and before it answers.
TEST(SocketLayer, ACloseWhileASendRunsMakesItAnswerFailure) {
  struct Case {
    const char* what;
    bool all_sent;  // the send's moment at which the handle is closed
    size_t size;
  };
  const Case cases[] = {
      {"while it waits for room", false, size_t{16} << 20},  // more than any socket buffers hold
      {"after its last byte went", true, 5},
  };
  init_sockets();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pair pair = make_pair();
    static int32_t closing = -1;
    static bool at_end = false;
    closing = pair.slot;
    at_end = c.all_sent;
    socket_send_hook = [](int32_t handle, bool all_sent) {
      if (handle == closing && all_sent == at_end) close_socket(handle);
    };
    const std::vector<char> data(c.size, 'd');
    const int32_t answer = send_socket(pair.slot, data.data(), static_cast<int32_t>(data.size()), nullptr);
    socket_send_hook = nullptr;
    EXPECT_EQ(answer, -1) << "a send whose handle was closed while it ran answers failure";
    EXPECT_EQ(close_socket(pair.slot), -1);  // it was closed, once
    close_socket(pair.listener);
  }
  shutdown_sockets();
}

TEST(SocketLayer, SendToAPeerThatNeverReadsGivesUp) {
  init_sockets();
  Pair pair = make_pair();
  std::vector<char> chunk(65536, 'z');
  int32_t answer = 0;
  for (int i = 0; i < 4096 && answer != -1; ++i) {
    answer = send_socket(pair.slot, chunk.data(), static_cast<int32_t>(chunk.size()), nullptr);
  }
  EXPECT_EQ(answer, -1);
  EXPECT_EQ(socket_last_error(), ETIMEDOUT);
  shutdown_sockets();
}

// A peer that takes a little now and then makes progress all the time, yet
// the whole send is bounded: it gives up while the peer is still reading.
TEST(SocketLayer, ASendToAPeerThatReadsTooSlowlyGivesUpAtItsWholeBound) {
  init_sockets();
  const SocketLimits defaults = socket_limits;
  socket_limits.send_min_rate = 8 << 20;
  const int32_t listener = listen_tcp(0);
  ASSERT_GE(listener, 0);
  RawPeer raw;
  ASSERT_TRUE(raw.connect_to(slot_port(listener), 4096));
  int32_t slot = -1;
  ASSERT_TRUE(wait_until([&] { return (slot = accept_tcp(listener, nullptr)) >= 0; }));

  std::atomic<bool> send_ended{false}, reader_stopped{false};
  std::thread reader([&] {  // 1 KB every 10 ms, until the send ends (a failing run: a minute)
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    char chunk[1024];
    while (!send_ended && std::chrono::steady_clock::now() < give_up) {
      if (recv(raw.fd(), chunk, sizeof chunk, MSG_DONTWAIT) == 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    reader_stopped = true;
  });
  std::vector<char> data(16 << 20, 's');
  EXPECT_EQ(send_socket(slot, data.data(), static_cast<int32_t>(data.size()), nullptr), -1);
  EXPECT_EQ(socket_last_error(), ETIMEDOUT);
  EXPECT_FALSE(reader_stopped);  // it gave up on its own bound, not on a peer that stopped
  send_ended = true;
  reader.join();
  socket_limits = defaults;
  shutdown_sockets();
}

TEST(SocketLayer, SendNowTakesWhatFitsAndNeverWaits) {
  init_sockets();
  Pair pair = make_pair();
  std::vector<char> chunk(65536, 'z');
  int32_t answer = 1;
  int64_t taken = 0;
  for (int i = 0; i < 4096 && answer > 0; ++i) {
    answer = send_socket_now(pair.slot, chunk.data(), static_cast<int32_t>(chunk.size()));
    ASSERT_LE(answer, static_cast<int32_t>(chunk.size()));
    taken += answer;
  }
  EXPECT_EQ(answer, 0);  // full, and the call came back
  int64_t read = 0;
  while (read < taken) {
    char sink[65536];
    const ssize_t n = recv(pair.raw.fd(), sink, sizeof sink, 0);
    ASSERT_GT(n, 0);
    read += n;
  }
  EXPECT_TRUE(wait_until([&] { return send_socket_now(pair.slot, "more", 4) == 4; }));
  linger abort_on_close{1, 0};
  setsockopt(pair.raw.fd(), SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close);
  pair.raw.close_now();
  EXPECT_TRUE(wait_until([&] { return send_socket_now(pair.slot, "gone", 4) == -1; }));
  const int32_t udp = open_udp(0);
  EXPECT_EQ(send_socket_now(udp, "x", 1), -1);
  shutdown_sockets();
}

TEST(SocketLayer, WaitingForSentBytesEndsWhenTheyArriveOrTheTimeRunsOut) {
  init_sockets();
  Pair pair = make_pair();
  ASSERT_EQ(send_socket(pair.slot, "bye", 3, nullptr), 3);
  EXPECT_EQ(wait_socket_sent(pair.slot), 1);
  char got[3];
  ASSERT_EQ(recv(pair.raw.fd(), got, sizeof got, 0), 3);

  // A peer that never reads: its buffers fill and the wait gives up.
  std::vector<char> chunk(65536, 'z');
  while (send_socket_now(pair.slot, chunk.data(), static_cast<int32_t>(chunk.size())) > 0) {
  }
  EXPECT_EQ(wait_socket_sent(pair.slot), 0);
  const int32_t udp = open_udp(0);
  EXPECT_EQ(wait_socket_sent(udp), 0);
  shutdown_sockets();
}

TEST(SocketLayer, ABlockingReceiveEndsAtItsTimeOutAndSlotsKnowTheirOwnEnd) {
  init_sockets();
  Pair pair = make_pair();
  set_socket_blocking(pair.slot, 1);
  set_socket_receive_timeout(pair.slot, 20);
  char buffer[4];
  EXPECT_EQ(recv_socket(pair.slot, buffer, sizeof buffer), -2);

  IpEndpoint own{};
  ASSERT_EQ(socket_local_endpoint(pair.slot, &own), 1);
  sockaddr_in remote{};
  socklen_t size = sizeof remote;
  ASSERT_EQ(getpeername(pair.raw.fd(), reinterpret_cast<sockaddr*>(&remote), &size), 0);
  EXPECT_EQ(own.address, remote.sin_addr.s_addr);
  EXPECT_EQ(own.port, remote.sin_port);
  EXPECT_EQ(socket_local_endpoint(-1, &own), 0);
  EXPECT_EQ(own.address | own.port, 0u);
  shutdown_sockets();
}

// A listener whose accept queue is full drops new connections unanswered: a
// connect to it, through the layer or the command, gives up at its bound.
TEST(SocketLayer, AConnectToAFullAcceptQueueGivesUpAtItsBound) {
  struct Way {
    const char* what;
    std::function<int32_t(uint16_t)> connect;
  };
  const Way ways[] = {
      {"layer", [](uint16_t port) { return connect_tcp(loopback(port)); }},
      {"command", [](uint16_t port) { return sock_connect(String("127.0.0.1"), port); }},
  };
  init_sockets();
  const SocketLimits defaults = socket_limits;
  socket_limits.connect_wait_ms = 200;
  for (const Way& way : ways) {
    SCOPED_TRACE(way.what);
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 0), 0);  // never accepted from: full after one or two
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
    const int32_t free_before = find_free_socket_slot();
    std::atomic<int32_t> answer{0};
    std::atomic<bool> done{false};
    std::vector<int32_t> queued;
    std::thread connecting([&] {
      for (int i = 0; i < 16 && answer >= 0; ++i) {
        answer = way.connect(ntohs(address.sin_port));
        if (answer >= 0) queued.push_back(answer);
      }
      done = true;
    });
    // Far longer than the bound: a connect that waits past it ends the test
    // at once, and the closed listener then refuses it at its next try.
    const bool gave_up = wait_until([&] { return done.load(); }, 20 * socket_limits.connect_wait_ms);
    if (!gave_up) close(listener);
    connecting.join();
    ASSERT_TRUE(gave_up) << "a connect gives up at its bound when the other side never answers";
    EXPECT_EQ(answer, -1);
    EXPECT_EQ(socket_last_error(), ETIMEDOUT);
    for (int32_t handle : queued) close_socket(handle);
    EXPECT_EQ(find_free_socket_slot(), free_before);  // the failed connect holds no slot
    close(listener);
  }
  socket_limits = defaults;
  shutdown_sockets();
}

TEST(SocketLayer, AcceptWithNobodyWaitingOrOnUdp) {
  init_sockets();
  const int32_t listener = listen_tcp(0);
  ASSERT_GE(listener, 0);
  EXPECT_EQ(accept_tcp(listener, nullptr), -1);
  EXPECT_EQ(socket_last_error(), EAGAIN);
  const int32_t udp = open_udp(0);
  EXPECT_EQ(accept_tcp(udp, nullptr), -1);
  EXPECT_EQ(socket_last_error(), 0);
  shutdown_sockets();
}

TEST(SocketLayer, AcceptReportsThePeerAndListenersReuseTheirPort) {
  init_sockets();
  int32_t listener = listen_tcp(0);
  ASSERT_GE(listener, 0);
  const uint16_t port = slot_port(listener);
  RawPeer raw;
  ASSERT_TRUE(raw.connect_to(port));
  IpEndpoint peer{};
  int32_t slot = -1;
  ASSERT_TRUE(wait_until([&] { return (slot = accept_tcp(listener, &peer)) >= 0; }));
  EXPECT_EQ(ip_endpoint_address(peer), 0x7F000001u);
  // The host side closes first, leaving its end of the connection waiting out
  // its time; hosting again on the port must still work.
  EXPECT_EQ(close_socket(slot), 0);
  EXPECT_EQ(close_socket(listener), 0);
  EXPECT_GE(listen_tcp(port), 0);
  shutdown_sockets();
}

TEST(SocketLayer, UdpNeedsADestinationAndCarriesDatagrams) {
  init_sockets();
  int32_t receiver = -1;
  const uint16_t port = open_on_free_port([&](uint16_t p) { return (receiver = open_udp(p)) >= 0; });
  ASSERT_NE(port, 0);
  const int32_t sender = open_udp(0);
  ASSERT_GE(sender, 0);
  IpEndpoint none{0, 0};
  EXPECT_EQ(send_socket(sender, "ping", 4, nullptr), -1);
  EXPECT_EQ(send_socket(sender, "ping", 4, &none), -1);
  IpEndpoint to = loopback(port);
  EXPECT_EQ(send_socket(sender, "ping", 0, &to), 0);
  EXPECT_EQ(send_socket(sender, "ping", 4, &to), 4);
  char buffer[8] = {};
  EXPECT_TRUE(wait_until([&] { return recv_socket(receiver, buffer, sizeof buffer) == 4; }));
  EXPECT_STREQ(buffer, "ping");
  shutdown_sockets();
}

TEST(IpAddress, EndpointsAndTexts) {
  IpEndpoint endpoint;
  ip_endpoint_set(&endpoint, 192, 168, 1, 5, 80);
  EXPECT_STREQ(format_ipv4(&endpoint.address), "192.168.1.5");
  EXPECT_EQ(ip_endpoint_address(endpoint), 0xC0A80105u);
  EXPECT_EQ(ip_endpoint_port(endpoint), 80);

  IpEndpoint resolved{};
  resolve_host(&resolved, "127.0.0.1", 27910);
  EXPECT_EQ(ip_endpoint_address(resolved), 0x7F000001u);
  EXPECT_EQ(ip_endpoint_port(resolved), 27910);
  resolve_host(&resolved, "localhost", 1);
  EXPECT_EQ(ip_endpoint_address(resolved) >> 24, 127u);

  set_socket_last_error(ECONNREFUSED);
  EXPECT_EQ(std::string(get_socket_error_text()), std::to_string(ECONNREFUSED) + " " + std::strerror(ECONNREFUSED));
}

TEST(IpAddress, OwnAddressesLeaveOutLoopbackAndEndWithTheSeparator) {
  int32_t count = -1;
  const char* list = list_own_addresses(&count, "|");
  if (!list) GTEST_SKIP() << "this host's name does not resolve";
  std::string text = list;
  int32_t separators = 0;
  for (size_t start = 0, bar; (bar = text.find('|', start)) != std::string::npos; start = bar + 1) {
    EXPECT_NE(text.compare(start, 4, "127."), 0);
    ++separators;
  }
  EXPECT_EQ(separators, count);
  EXPECT_TRUE(text.empty() || text.back() == '|');
}

}  // namespace
