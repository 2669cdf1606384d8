#include "net/socket_commands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "net/socket_layer.h"
#include "raw_peer.h"

namespace {

// A name the resolver refuses without asking any server.
constexpr const char* UNRESOLVABLE = "bad..name.invalid";

class SocketCommands : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(sock_init(), 1); }
  void TearDown() override { sock_shutdown(); }

  // A connection accepted through the commands, with a plain socket at the far end.
  int32_t accept_one(RawPeer& raw, int32_t* address = nullptr) {
    int32_t listener = -1;
    const uint16_t port = open_on_free_port([&](uint16_t p) { return (listener = sock_listen(p)) >= 0; });
    EXPECT_NE(port, 0);
    EXPECT_TRUE(raw.connect_to(port));
    int32_t slot = -1;
    EXPECT_TRUE(wait_until([&] { return (slot = sock_accept(listener, address)) >= 0; }));
    return slot;
  }
};

TEST_F(SocketCommands, ReceiveTakesAtMostItsMaximumAndKeepsTheRest) {
  RawPeer raw;
  const int32_t slot = accept_one(raw);
  const std::string sent = "0123456789abcdefghijklmno";  // 25 bytes
  ASSERT_TRUE(raw.send_bytes(sent.data(), sent.size()));
  String out("old text");
  ASSERT_TRUE(wait_until([&] { return sock_recv_string(slot, out, 10) != -2; }));
  EXPECT_STREQ(out.c_str(), "0123456789");
  EXPECT_EQ(out.length, 10u);
  EXPECT_EQ(sock_recv_string(slot, out, 1000), 15);
  EXPECT_STREQ(out.c_str(), "abcdefghijklmno");

  // The count is of bytes received; the text ends at the first NUL.
  ASSERT_TRUE(raw.send_bytes("ab\0cd", 5));
  ASSERT_TRUE(wait_until([&] { return sock_recv_string(slot, out, INT_MAX) != -2; }));
  EXPECT_STREQ(out.c_str(), "ab");
  EXPECT_EQ(out.length, 2u);

  // Maxima below 1 receive nothing: the byte waits for the next call.
  ASSERT_TRUE(raw.send_bytes("z", 1));
  for (int32_t maximum : {0, -1, INT_MIN}) {
    SCOPED_TRACE(maximum);
    out = "x";
    EXPECT_EQ(sock_recv_string(slot, out, maximum), -1);
    EXPECT_STREQ(out.c_str(), "");
  }
  ASSERT_TRUE(wait_until([&] { return sock_recv_string(slot, out, 4) == 1; }));
  EXPECT_STREQ(out.c_str(), "z");

  EXPECT_EQ(sock_recv_string(slot, out, 4), -2);
  EXPECT_STREQ(out.c_str(), "");
  raw.close_now();
  ASSERT_TRUE(wait_until([&] { return sock_recv_string(slot, out, 4) == 0; }));
}

TEST_F(SocketCommands, HandlesNeverGivenOrClosedAreRefused) {
  String out;
  for (int32_t handle : {-1, 1 << 24, INT_MAX, INT_MIN}) {
    SCOPED_TRACE(handle);
    int32_t address = 77;
    EXPECT_EQ(sock_recv_string(handle, out, 10), -1);
    EXPECT_EQ(sock_send(handle, String("x")), -1);
    EXPECT_EQ(sock_send_to(handle, String("x"), 0x7F000001, 9), -1);
    EXPECT_EQ(sock_accept(handle, &address), -1);
    EXPECT_EQ(address, 77);
    EXPECT_EQ(sock_close(handle), 0);
  }
  const int32_t udp = sock_open_udp(0);
  ASSERT_GE(udp, 0);
  EXPECT_EQ(sock_close(udp), 1);
  EXPECT_EQ(sock_close(udp), 0);
}

TEST_F(SocketCommands, AddressesAreOneIntegerFirstOctetHighest) {
  struct Case {
    const char* text;
    uint32_t value;
  };
  for (const Case& c : {Case{"127.0.0.1", 0x7F000001u}, Case{"192.168.1.5", 0xC0A80105u}, Case{"10.0.0.255", 0x0A0000FFu}}) {
    SCOPED_TRACE(c.text);
    const int32_t address = sock_resolve_ip(String(c.text));
    EXPECT_EQ(static_cast<uint32_t>(address), c.value);
    EXPECT_STREQ(sock_ip_to_text(address).c_str(), c.text);
  }
  EXPECT_EQ(sock_resolve_ip(String(UNRESOLVABLE)), -1);
  EXPECT_EQ(sock_connect(String(UNRESOLVABLE), 80), -1);

  // A name is every byte of the String: one that holds a NUL names no host,
  // though the part before the NUL would resolve (and accept a connection).
  String with_nul(std::string(13, 'x').c_str());
  std::memcpy(with_nul.data, "127.0.0.1\0evil", 13);
  int32_t listener = -1;
  const uint16_t port = open_on_free_port([&](uint16_t p) { return (listener = sock_listen(p)) >= 0; });
  ASSERT_NE(port, 0);
  EXPECT_EQ(sock_resolve_ip(with_nul), -1);
  EXPECT_EQ(sock_connect(with_nul, port), -1);
  EXPECT_GE(sock_connect(String("127.0.0.1"), port), 0) << "the listener takes the name without its tail";

  // An accepted peer's address is the same integer, usable as it is.
  RawPeer raw;
  int32_t address = 0;
  accept_one(raw, &address);
  EXPECT_EQ(address, sock_resolve_ip(String("127.0.0.1")));
}

TEST_F(SocketCommands, TcpAndUdpCarryTheStringsBytes) {
  int32_t listener = -1;
  const uint16_t port = open_on_free_port([&](uint16_t p) {
    return (listener = sock_listen(p)) >= 0;
  });
  ASSERT_NE(port, 0);
  const int32_t client = sock_connect(String("127.0.0.1"), port);
  ASSERT_GE(client, 0);
  int32_t server = -1;
  ASSERT_TRUE(wait_until([&] { return (server = sock_accept(listener, nullptr)) >= 0; }));
  String data;
  data = "a\x01z";
  EXPECT_EQ(sock_send(client, data), 3);
  String out;
  ASSERT_TRUE(wait_until([&] { return sock_recv_string(server, out, 16) == 3; }));
  EXPECT_STREQ(out.c_str(), "a\x01z");

  int32_t receiver = -1;
  const uint16_t udp_port = open_on_free_port([&](uint16_t p) { return (receiver = sock_open_udp(p)) >= 0; });
  ASSERT_NE(udp_port, 0);
  const int32_t sender = sock_open_udp(0);
  ASSERT_GE(sender, 0);
  EXPECT_EQ(sock_send(sender, String("ping")), -1);               // UDP needs a destination
  EXPECT_EQ(sock_send_to(sender, String("ping"), 0, 0), -1);      // and not the zero one
  EXPECT_EQ(sock_send_to(sender, String("ping"), sock_resolve_ip(String("127.0.0.1")), udp_port), 4);
  ASSERT_TRUE(wait_until([&] { return sock_recv_string(receiver, out, 16) == 4; }));
  EXPECT_STREQ(out.c_str(), "ping");
}

// A send waits as long as the peer keeps taking bytes, and gives up only on
// one that takes none. The waits are long enough for a reader starved by a
// busy machine; the reader stops once the send is over.
TEST_F(SocketCommands, ALongSendReachesASlowReaderWholeAndAPeerThatNeverReadsIsGivenUp) {
  constexpr int32_t SIZE = 40 << 20;
  std::string bytes(SIZE, '\0');
  for (int32_t i = 0; i < SIZE; ++i) bytes[i] = static_cast<char>('a' + i % 23);
  const String data(bytes.c_str());
  ASSERT_EQ(data.length, static_cast<uint32_t>(SIZE));
  const SocketLimits defaults = socket_limits;
  socket_limits.send_wait_ms = PATIENCE_MS;
  socket_limits.send_min_rate = 1;

  RawPeer slow;
  const int32_t slot = accept_one(slow);
  std::string got;
  std::atomic<bool> send_ended{false};
  std::thread reader([&] {  // at most 64 KB every 10 ms: a few MB a second
    std::vector<char> chunk(65536);
    while (got.size() < bytes.size()) {
      if (send_ended) {  // what is still on its way
        pollfd wait{slow.fd(), POLLIN, 0};
        if (poll(&wait, 1, PATIENCE_MS) <= 0) break;
      }
      const ssize_t n = recv(slow.fd(), chunk.data(), chunk.size(), MSG_DONTWAIT);
      if (n == 0) break;
      if (n > 0) got.append(chunk.data(), static_cast<size_t>(n));
      if (!send_ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  EXPECT_EQ(sock_send(slot, data), SIZE);
  send_ended = true;
  reader.join();
  EXPECT_EQ(got.size(), bytes.size());
  EXPECT_TRUE(got == bytes);

  socket_limits.send_wait_ms = 200;
  RawPeer deaf;
  const int32_t deaf_slot = accept_one(deaf);
  EXPECT_EQ(sock_send(deaf_slot, data), -1);
  EXPECT_EQ(socket_last_error(), ETIMEDOUT);
  socket_limits = defaults;
}

// A plain listening socket on a loopback port of its own, whose connections
// take at most `receive_buffer` bytes until they are read (0: the default).
struct PlainListener {
  explicit PlainListener(int receive_buffer = 0) {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    if (receive_buffer > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(fd, 4) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
      port = ntohs(address.sin_port);
    }
  }
  ~PlainListener() { close(fd); }
  RawPeer accept_one() const { return RawPeer(accept(fd, nullptr, nullptr)); }

  int fd = -1;
  uint16_t port = 0;
};

// Holds the first send that has to wait for room until the test lets it go.
struct HeldSend {
  static void hold(int32_t, bool all_sent) {
    std::unique_lock<std::mutex> lock(mutex);
    if (released || all_sent) return;
    waiting = true;
    changed.notify_all();
    changed.wait(lock, [] { return released; });
  }
  static void wait_until_held() {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [] { return waiting; });
  }
  static void release() {
    std::lock_guard<std::mutex> lock(mutex);
    released = true;
    changed.notify_all();
  }
  static inline std::mutex mutex;
  static inline std::condition_variable changed;
  static inline bool waiting = false, released = false;
};

// One thread sends to a peer that never reads; while the send waits for room,
// another thread closes the handle and connects elsewhere, and only then the
// send goes on: it answers failure, and the new peer gets the new socket's
// bytes and nothing of the old send.
TEST_F(SocketCommands, ACloseEndsASendInProgressAndNoneOfItsBytesReachTheNextSocket) {
  const PlainListener deaf_server(4096), next_server;
  ASSERT_NE(deaf_server.port, 0);
  ASSERT_NE(next_server.port, 0);
  const int32_t old_handle = sock_connect(String("127.0.0.1"), deaf_server.port);
  ASSERT_GE(old_handle, 0);
  RawPeer deaf = deaf_server.accept_one();

  const String data(std::string(16 << 20, 'o').c_str());  // more than any socket buffers
  std::atomic<int32_t> answer{0};
  socket_send_hook = HeldSend::hold;
  std::thread sender([&] { answer = sock_send(old_handle, data); });
  HeldSend::wait_until_held();
  EXPECT_EQ(sock_close(old_handle), 1);
  const int32_t new_handle = sock_connect(String("127.0.0.1"), next_server.port);
  ASSERT_GE(new_handle, 0);
  RawPeer next = next_server.accept_one();
  EXPECT_EQ(sock_send(new_handle, String("hello from h2|")), 14);
  HeldSend::release();
  sender.join();
  socket_send_hook = nullptr;
  EXPECT_EQ(answer, -1);
  EXPECT_EQ(sock_close(new_handle), 1);

  std::string got;
  char chunk[65536];
  for (ssize_t n; (n = recv(next.fd(), chunk, sizeof chunk, 0)) > 0;) got.append(chunk, static_cast<size_t>(n));
  EXPECT_EQ(got.size(), 14u);
  EXPECT_EQ(got.substr(0, 14), "hello from h2|");
}

TEST_F(SocketCommands, ErrorTextAndLocalAddresses) {
  int32_t listener = -1;
  ASSERT_NE(open_on_free_port([&](uint16_t p) { return (listener = sock_listen(p)) >= 0; }), 0);
  EXPECT_EQ(sock_accept(listener, nullptr), -1);
  EXPECT_EQ(std::string(sock_error_text().c_str()).rfind("11 ", 0), 0u);

  const int32_t starts = socket_start_count();
  const std::string ips = sock_local_ips().c_str();
  EXPECT_EQ(socket_start_count(), starts);
  if (!ips.empty()) {
    EXPECT_NE(ips.back(), '|');
    EXPECT_EQ(("|" + ips).find("|127."), std::string::npos);
  }
}

}  // namespace
