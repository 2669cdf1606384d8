// An idle session sleeps: while nothing comes, the network thread waits on
// its sockets and its wake-up and makes a pass only now and then, to settle
// its time limits, however many connections it holds and in whatever state
// they are, instead of passing again and again. The passes are counted
// through the session's clock, which the thread reads once a pass; a busy
// machine only makes them fewer. A text is still relayed at once when it
// comes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/session_commands.h"
#include "session_fixture.h"

namespace {

std::atomic<int64_t> passes{0};
int64_t (*steady_clock_ms)() = nullptr;

int64_t counting_clock() {
  ++passes;
  return steady_clock_ms();
}

class IdleHost : public HostSession {
 protected:
  void SetUp() override {
    steady_clock_ms = net_clock_ms;
    net_clock_ms = counting_clock;
    HostSession::SetUp();
  }
  void TearDown() override {
    HostSession::TearDown();
    net_clock_ms = steady_clock_ms;
  }
};

TEST_F(IdleHost, AnIdleSessionMakesAPassOnlyNowAndThen) {
  constexpr int WINDOW_MS = 400;
  // At most one pass every 50 ms of the window, and a few besides.
  constexpr int64_t MOST_PASSES = WINDOW_MS / 50 + 4;
  std::vector<std::unique_ptr<RawPeer>> peers;
  const auto peer = [&](int machine) -> RawPeer& {
    peers.push_back(std::make_unique<RawPeer>(connect_peer_from(machine)));
    return *peers.back();
  };
  struct Case {
    const char* what;
    std::function<void()> make_idle;
  };
  const Case cases[] = {
      {"a host alone", [] {}},
      {"a host with silent players",
       [&] {
         for (int i = 0; i < 8; ++i) EXPECT_NE(register_over(peer(1 + i % 4), "silent"), 0);
       }},
      {"a peer stopped half-way through a frame",
       [&] {
         RawPeer& half = peer(10);
         EXPECT_NE(register_over(half, "half"), 0);
         const uint8_t header[3] = {NET_TEXT, 5, 0};
         EXPECT_TRUE(half.send_bytes(header, sizeof header));
       }},
      {"a frame held for a reader that reads nothing",
       [&] {
         RawPeer& deaf = *peers.emplace_back(std::make_unique<RawPeer>());
         EXPECT_TRUE(deaf.connect_to(port_, 4096));
         const uint16_t deaf_id = register_over(deaf, "deaf");
         RawPeer& sender = peer(11);
         const uint16_t sender_id = register_over(sender, "sender");
         // Texts until the host holds one: the sender's socket stops taking them.
         const std::string text(1000, 'h');
         NetMessage frame;
         build_message(frame, NET_TEXT, deaf_id, sender_id, text.data(), 1000);
         for (int i = 0; i < 100000; ++i) {
           if (send(sender.fd(), frame.bytes, frame.frame_size(), MSG_DONTWAIT | MSG_NOSIGNAL) <= 0) break;
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.make_idle();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // what was sent is taken
    const int64_t before = passes;
    std::this_thread::sleep_for(std::chrono::milliseconds(WINDOW_MS));
    EXPECT_LE(passes - before, MOST_PASSES) << "an idle session sleeps between passes";
  }
  // Still awake to what comes: a text from one silent player to another.
  RawPeer a = connect_peer_from(20), b = connect_peer_from(20);
  const uint16_t aid = register_over(a, "a"), bid = register_over(b, "b");
  ASSERT_TRUE(a.send_frame(NET_TEXT, bid, aid, "awake", 5));
  NetMessage got;
  ASSERT_TRUE(b.read_frame(got));
  EXPECT_EQ(std::string(got.text(), got.length()), "awake");
}

}  // namespace
