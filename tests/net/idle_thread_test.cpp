// An idle session sleeps: while nothing comes, the network thread waits on
// its sockets and its wake-up and makes a pass only now and then, to settle
// its time limits, however many connections it holds and in whatever state
// they are, instead of passing again and again. The passes are counted
// through the session's clock, which the thread reads once a pass; a busy
// machine only makes them fewer. A text is still relayed at once when it
// comes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "forked_process.h"
#include "net/session_commands.h"
#include "session_fixture.h"

namespace {

std::atomic<int64_t> passes{0};
int64_t (*steady_clock_ms)() = nullptr;

// The CPU time of the thread that read the clock last: the network thread's,
// as of its last pass.
std::atomic<int64_t> reader_cpu_us{0};
int64_t counting_clock() {
  ++passes;
  rusage use{};
  getrusage(RUSAGE_THREAD, &use);
  reader_cpu_us = (use.ru_utime.tv_sec + use.ru_stime.tv_sec) * 1000000 + use.ru_utime.tv_usec + use.ru_stime.tv_usec;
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
  // At most one pass every 50 ms of the window, and a few besides.
  constexpr int WINDOW_MS = 400;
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
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(WINDOW_MS));
    // A busy machine may wake this thread late: the window is what passed.
    const auto window = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_LE(passes - before, window.count() / 50 + 4) << "an idle session sleeps between passes";
  }
  // Still awake to what comes: a text from one silent player to another.
  RawPeer a = connect_peer_from(20), b = connect_peer_from(20);
  const uint16_t aid = register_over(a, "a"), bid = register_over(b, "b");
  ASSERT_TRUE(a.send_frame(NET_TEXT, bid, aid, "awake", 5));
  NetMessage got;
  ASSERT_TRUE(b.read_frame(got));
  EXPECT_EQ(std::string(got.text(), got.length()), "awake");
}

// A host out of descriptors sleeps: the connections that wait keep its
// listener readable while no accept can take them, and a thread that tried
// again and again would spin. In a process of its own (the limit is the
// process's), a host's limit of descriptors is cut to those it holds while
// connections wait; its network thread then makes a pass only now and then,
// each taking next to no CPU of its own (the thread's CPU, not the process's:
// a sanitizer's own threads run beside it), and once descriptors are free
// again the waiting connections are taken.

TEST(HostOutOfDescriptors, SleepsWhileConnectionsWaitAndTakesThemOnceItCan) {
  constexpr int WAITING = 12;  // within the share of one address
  ForkedProcess host([](ForkedProcess& parent) -> std::string {
    std::string report;
    steady_clock_ms = net_clock_ms;
    net_clock_ms = counting_clock;
    create_net_session();
    const uint16_t port = open_on_free_port([](uint16_t p) { return net_host(p) == 1; });
    CHECK_IN(report, port != 0);
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    const rlimit before = limit;
    int highest = 0;
    for (int fd = 0; fd < 1024; ++fd) {
      if (fcntl(fd, F_GETFD) != -1) highest = fd;
    }
    limit.rlim_cur = static_cast<rlim_t>(highest + 1);
    CHECK_IN(report, setrlimit(RLIMIT_NOFILE, &limit) == 0);
    while (dup(0) >= 0) {  // no hole below the limit either
    }
    parent.send(std::to_string(port));
    CHECK_IN(report, parent.receive() == "connected");
    const int64_t passes_before = passes, cpu_before = reader_cpu_us;
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));  // the main thread sleeps: the CPU is the network thread's
    const int64_t elapsed_us =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
    const int64_t cpu = reader_cpu_us - cpu_before, made = passes - passes_before;
    CHECK_IN(report, made <= elapsed_us / 50000 + 4);       // a pass every 50 ms, and a few besides
    CHECK_IN(report, cpu <= (made + 1) * 2000);             // each pass cheap: no accept tried again and again in it
    CHECK_IN(report, setrlimit(RLIMIT_NOFILE, &before) == 0);
    parent.send("free");
    CHECK_IN(report, parent.receive() == "served");
    if (!report.empty()) report += " (cpu " + std::to_string(cpu) + " us, " + std::to_string(made) + " passes)";
    return report;
  });
  ASSERT_TRUE(host.started());
  const int port = std::atoi(host.receive().c_str());
  ASSERT_GT(port, 0);
  std::vector<RawPeer> waiting(WAITING);
  for (RawPeer& peer : waiting) ASSERT_TRUE(peer.connect_to(static_cast<uint16_t>(port)));
  host.send("connected");
  ASSERT_EQ(host.receive(), "free");
  NetMessage answer;
  ASSERT_TRUE(waiting.front().register_player("late"));
  EXPECT_TRUE(waiting.front().read_frame(answer)) << "a connection that waited is taken once descriptors are free";
  EXPECT_EQ(answer.type(), NET_REGISTER_ANSWER);
  host.send("served");
  EXPECT_EQ(host.finish(), "");
}

}  // namespace
