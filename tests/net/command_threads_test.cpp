// Every command is safe from any thread at any moment, a restart included:
// a command that waits (for an id, an answer or room) while another thread
// ends or restarts the session, or shuts it down, gives up with its failure
// answer and never touches what the restart freed; and name look-ups on two
// threads at once each get their own answer. The sanitizers watch every
// round (the test runs under AddressSanitizer and ThreadSanitizer in CI).
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "loopback_flight.h"
#include "net/session_commands.h"
#include "net/socket_commands.h"
#include "session_fixture.h"

namespace {

constexpr uint16_t FIRST_QUIET_ID = 200;

// A host that answers what a joining process needs (its first registration,
// and join checks) and nothing else: whatever else it reads it drops. Deaf,
// it stops reading a connection once it has answered its join check, and
// the buffers on the way to it are small and stay so: what is sent over it
// soon fills them all.
class QuietHost {
 public:
  explicit QuietHost(bool deaf) : deaf_(deaf) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    const int small = 4096;  // before listening, so every connection starts with it
    if (deaf) setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(listener_, 16) == 0 &&
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port_ = ntohs(address.sin_port);
    }
    thread_ = std::thread([this] { serve(); });
  }
  ~QuietHost() {
    stop_ = true;
    thread_.join();
    close(listener_);
  }
  uint16_t port() const { return port_; }
  // Frames it read of this type, over every connection.
  int read_of(uint8_t type) const {
    return type == NET_REGISTER ? registrations_.load() : type >= NET_COUNT_QUERY ? queries_.load() : 0;
  }

 private:
  struct Peer {
    RawPeer raw;
    bool registered = false;
    bool joined = false;
  };
  void serve() {
    std::vector<Peer> peers;
    while (!stop_) {
      pollfd wait{listener_, POLLIN, 0};
      if (poll(&wait, 1, 1) > 0) {
        peers.emplace_back();
        peers.back().raw = RawPeer(accept(listener_, nullptr, nullptr));
        const int joiner = loopback_other_end(peers.back().raw.fd());
        const int small = 4096;
        if (deaf_ && joiner >= 0) setsockopt(joiner, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
      }
      for (Peer& peer : peers) {
        if (peer.raw.fd() < 0 || (deaf_ && peer.joined) || !peer.raw.fill(0)) continue;
        NetMessage frame;
        while (peer.raw.read_frame(frame, 0)) {
          if (frame.type() == NET_REGISTER) {
            ++registrations_;
            if (!peer.registered) peer.raw.send_frame(NET_REGISTER_ANSWER, next_id_++, NET_ID_HOST);
            peer.registered = true;
          } else if (frame.type() == NET_JOIN_CHECK) {
            NetMessage answer;
            build_value_message(answer, NET_JOIN_CHECK, frame.from(), NET_ID_HOST, 1);
            peer.raw.send_frame(answer);
            peer.joined = true;
          } else if (frame.type() >= NET_COUNT_QUERY) {
            ++queries_;
          }
        }
      }
    }
  }

  const bool deaf_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> registrations_{0}, queries_{0};
  uint16_t next_id_ = FIRST_QUIET_ID;
  std::thread thread_;
};

// A loopback listener that never accepts. Full, its accept queue is filled,
// so a connect to it is never answered; otherwise a connect to it goes
// through at once and nothing sent over it is ever read.
class SilentListener {
 public:
  explicit SilentListener(bool full) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd_, full ? 0 : 16) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
    // Connects until one is not answered within a generous while: the queue
    // is full from then on.
    for (int i = 0; full && i < 8; ++i) {
      const int probe = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      probes_.push_back(probe);
      connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
      pollfd wait{probe, POLLOUT, 0};
      if (poll(&wait, 1, 500) == 0) return;
    }
  }
  ~SilentListener() {
    for (int probe : probes_) close(probe);
    close(fd_);
  }
  uint16_t port() const { return port_; }
  // The connections of earlier rounds go, so the queue never fills.
  void drain() const {
    for (int queued; (queued = accept(fd_, nullptr, nullptr)) >= 0;) close(queued);
  }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
  std::vector<int> probes_;
};

// Whether a thread of this process sleeps now (in a sleep, or a wait for a
// lock or a socket).
bool asleep(pid_t thread) {
  std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
  std::string line;
  std::getline(stat, line);
  const size_t end = line.rfind(')');
  return end != std::string::npos && end + 2 < line.size() && line[end + 2] == 'S';
}

constexpr int32_t TEXT_SIZE = 1000;

// Whether the queue to the host has no room for one more text of TEXT_SIZE.
bool queue_full() {
  return under_mutex([](NetSession& s) {
    return static_cast<int64_t>(s.to_host.size()) + s.to_host_unsent + TEXT_SIZE + NET_HEADER_SIZE + 1 >
           net_limits.outgoing_bytes;
  });
}

// The network thread's passes: it reads the session's clock once a pass.
std::atomic<int64_t> passes{0};
int64_t (*steady_clock_ms)() = nullptr;
int64_t counting_clock() {
  ++passes;
  return steady_clock_ms();
}

// Sends texts to a deaf host until every buffer on the way is full and
// stays so while the network thread makes passes, each sending what the
// sockets take (a busy machine may not have run the thread for a while: a
// queue full before the thread's next pass proves nothing).
bool fill_queue_to_host() {
  const std::string text(TEXT_SIZE, 't');
  for (int i = 0; i < 100000; ++i) {
    if (!queue_full()) {
      if (net_send_text(FIRST_QUIET_ID, 7, String(text.c_str())) != 1) return false;
      continue;
    }
    const int64_t seen = passes;
    if (!wait_until([seen] {
          net_wake(net_session);
          return passes >= seen + 3;
        })) {
      return false;
    }
    if (queue_full()) return true;
  }
  return false;
}

class CommandThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    steady_clock_ms = net_clock_ms;
    net_clock_ms = counting_clock;
    net_limits.answer_wait_ms = PATIENCE_MS;   // only a restart may end a wait here
    net_limits.host_stall_ms = PATIENCE_MS;    // nor may the deaf host
    net_limits.outgoing_bytes = 4096;          // a small queue to the host fills at once
    // A command waits for room this long, far longer than it takes the test
    // to restart the session; an end waits as long for the deaf host.
    socket_limits.send_wait_ms = 500;
    socket_limits.connect_wait_ms = PATIENCE_MS;  // nor may a connect that is never answered
    create_net_session();
  }
  void TearDown() override {
    destroy_net_session();
    net_limits = NetLimits{};
    socket_limits = SocketLimits{};
    net_clock_ms = steady_clock_ms;
  }
};

// One command that waits, started on its own thread once the session is
// joined to a quiet host: `ready` tells when it provably waits, and its
// answer must then be its failure value.
struct Waiter {
  const char* what;
  bool deaf;  // it waits for room: the host reads nothing
  std::function<std::string()> call;
  std::string failure;
  std::function<bool(const QuietHost&)> waiting;  // besides the thread being asleep
};

// One command that ends or restarts the session, and what must hold of the
// session afterwards.
struct Restart {
  const char* what;
  std::function<void(uint16_t quiet_port)> run;
  std::function<std::string()> check;  // "" when all is well, else what is not
};

TEST_F(CommandThreads, AWaitingCommandGivesUpWhenAnotherThreadRestartsTheSession) {
  const std::string text(TEXT_SIZE, 't');
  const SilentListener unanswered(true), deaf_host(false);
  ASSERT_NE(unanswered.port(), 0);
  ASSERT_NE(deaf_host.port(), 0);
  const Waiter waiters[] = {
      // A join holds the start lock while it connects and waits for its
      // host's first answers: a restart must not wait behind it either.
      {"join, in its connect", false,
       [&unanswered] { return std::to_string(net_join(String("127.0.0.1"), unanswered.port())); }, "0",
       [](const QuietHost&) {
         return under_mutex([](NetSession& s) { return !s.thread_running && s.connection_slot == -1; });
       }},
      {"join, waiting for its host's answer", false,
       [&deaf_host] {
         deaf_host.drain();
         return std::to_string(net_join(String("127.0.0.1"), deaf_host.port()));
       },
       "0",
       [](const QuietHost&) {
         return under_mutex([](NetSession& s) {
           return s.thread_running && s.local_players.head && s.local_players.head->id == NET_ID_SENT;
         });
       }},
      {"register a name", false, [] { return std::to_string(net_register_name(String("Waiting"))); }, "0",
       [](const QuietHost& host) { return host.read_of(NET_REGISTER) >= 2; }},
      {"count the players", false, [] { return std::to_string(net_player_count()); }, "0",
       [](const QuietHost& host) { return host.read_of(NET_COUNT_QUERY) >= 1; }},
      {"the id at an index", false, [] { return std::to_string(net_player_id_at(0)); }, "0",
       [](const QuietHost& host) { return host.read_of(NET_ID_QUERY) >= 1; }},
      {"a player's name", false, [] { return std::string(net_player_name(101).c_str()); }, "NO_DATA",
       [](const QuietHost& host) { return host.read_of(NET_NAME_QUERY) >= 1; }},
      {"send a text, waiting for room", true,
       [&text] { return std::to_string(net_send_text(FIRST_QUIET_ID, 7, String(text.c_str()))); }, "0",
       [](const QuietHost&) { return queue_full(); }},
  };
  // After a restart the new session holds only what the restart made.
  const auto only = [](int32_t records) {
    return [records] {
      const int32_t held = under_mutex([](NetSession& s) { return s.local_players.count; });
      return held == records ? "" : "the session holds " + std::to_string(held) + " local records, not " + std::to_string(records);
    };
  };
  const Restart restarts[] = {
      {"join again", [](uint16_t port) { EXPECT_EQ(net_join(String("127.0.0.1"), port), 1); }, only(1)},
      {"host", [](uint16_t) { EXPECT_NE(open_on_free_port([](uint16_t p) { return net_host(p) == 1; }), 0); },
       [&only] {
         const std::string held = only(0)();
         const int32_t first = net_register_name(String("First"));
         return !held.empty() ? held : first == 101 ? "" : "the new session's first player got " + std::to_string(first);
       }},
      {"end the session", [](uint16_t) { net_end_session(); },
       [] { return net_is_running() == 0 ? "" : "the session still runs"; }},
      {"shut down", [](uint16_t) { destroy_net_session(); },
       [] {
         const bool gone = net_session == nullptr;
         create_net_session();
         return gone ? "" : "the session is still there";
       }},
  };
  // Rounds of each pair; those with a deaf host cost an end's wait for it.
  const auto rounds = [](const Waiter& waiter) { return waiter.deaf ? 3 : 6; };
  std::mt19937 random(44);
  for (const Waiter& waiter : waiters) {
    for (const Restart& restart : restarts) {
      SCOPED_TRACE(std::string(waiter.what) + " while another thread does: " + restart.what);
      int room_came = 0;  // rounds in which the kernel made room before the restart
      for (int round = 0; round < rounds(waiter); ++round) {
        QuietHost quiet(waiter.deaf);
        ASSERT_EQ(net_join(String("127.0.0.1"), quiet.port()), 1);
        std::atomic<pid_t> thread_id{0};
        std::atomic<bool> returned{false};
        // Whether the restart had begun when the command answered.
        std::atomic<bool> restart_began{false}, began_at_answer{false};
        std::string answer;
        std::thread waiting;
        bool waits = false;
        // The command waits: what it asked for has gone out, and its thread
        // sleeps between its looks at the session (twice, some time apart,
        // so a brief wait for the lock is not taken for it). A text finds
        // room when the kernel's buffers on the way took more after all:
        // then the buffers are filled again and the text sent again.
        for (int attempt = 0; attempt < 20 && !waits; ++attempt) {
          if (waiting.joinable()) waiting.join();
          if (waiter.deaf) {
            ASSERT_TRUE(fill_queue_to_host());
          }
          thread_id = 0;
          returned = false;
          waiting = std::thread([&] {
            thread_id = static_cast<pid_t>(syscall(SYS_gettid));
            answer = waiter.call();
            began_at_answer = restart_began.load();
            returned = true;
          });
          wait_until([&] {
            if (returned || thread_id == 0 || !waiter.waiting(quiet) || !asleep(thread_id)) return returned.load();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            waits = asleep(thread_id) && !returned;
            return waits;
          });
          if (!waiter.deaf) break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 300));
        std::atomic<bool> restarted{false};
        std::thread restarting([&] {
          restart_began = true;
          restart.run(quiet.port());
          restarted = true;
        });
        // Every bound the command waits by is PATIENCE_MS: one that gives up
        // because of the restart is back long before.
        const bool prompt = wait_until([&] { return returned && restarted; }, PATIENCE_MS / 2);
        const bool gave_up = returned, done = restarted;
        waiting.join();
        restarting.join();
        ASSERT_TRUE(prompt) << "a waiting command gives up at once when another thread restarts the session, and the "
                               "restart never waits behind it: the command "
                            << (gave_up ? "gave up" : "still waited") << ", the restart "
                            << (done ? "was done" : "still waited");
        ASSERT_TRUE(waits) << "the command never came to wait; it answered " << answer;
        // The kernel may still take more of a deaf host's bytes (it packs what
        // its full receive queue holds and opens the window again), and the
        // thread then makes room before the restart began: the text went
        // while the session was still its own. That round proves nothing and
        // is made again.
        if (waiter.deaf && answer == "1" && !began_at_answer) {
          ASSERT_LT(++room_came, 20) << "the kernel kept taking the deaf host's bytes";
          --round;
          net_end_session();
          continue;
        }
        EXPECT_EQ(answer, waiter.failure) << "a waiting command answers its failure value after a restart";
        EXPECT_EQ(restart.check(), "");
        net_end_session();
      }
    }
  }
}

// Look-ups on two threads at once, each many times: each answer is the
// thread's own, never the other's.
TEST(LookUps, TwoThreadsLookingUpAtOnceEachGetTheirOwnAnswers) {
  constexpr int LOOKUPS = 20000;
  struct Case {
    const char* what;
    std::function<std::string(int side)> look_up;
  };
  const auto own = [] {
    IpEndpoint self{};
    resolve_host(&self, "", 7);
    return self;
  }();
  const std::string own_text = format_ipv4(&own.address);
  const Case cases[] = {
      {"a name to its address", [](int side) {
         IpEndpoint endpoint{};
         resolve_host(&endpoint, side ? "127.0.0.9" : "127.0.0.5", 80);
         return std::string(format_ipv4(&endpoint.address));
       }},
      {"an address to its text", [](int side) {
         return std::string(sock_ip_to_text(side ? 0x7F000009 : 0x7F000005).c_str());
       }},
      {"a name against this host's own", [&own_text](int side) {
         if (side) return std::string(sock_ip_to_text(sock_resolve_ip(String("127.0.0.9"))).c_str());
         IpEndpoint self{};
         resolve_host(&self, "", 7);
         return std::string(format_ipv4(&self.address)) == own_text ? std::string("127.0.0.5") : "not its own";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::atomic<int> wrong[2] = {0, 0};
    std::vector<std::thread> sides;
    for (int side = 0; side < 2; ++side) {
      sides.emplace_back([&, side] {
        const std::string expected = side ? "127.0.0.9" : "127.0.0.5";
        for (int i = 0; i < LOOKUPS; ++i) wrong[side] += c.look_up(side) != expected;
      });
    }
    for (std::thread& side : sides) side.join();
    EXPECT_EQ(wrong[0] + wrong[1], 0) << "a look-up answered the other thread's address";
  }
}

}  // namespace
