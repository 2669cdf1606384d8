// Whatever machines within their allowances ask of a host, an honest
// player's text arrives within T. The host's clock here is the work it has
// done (net_work_done: frames handled, copies queued, player records looked
// at), so the verdict counts work, not time, and holds on a busy machine: a
// frame whose cost grows with the number of players, or a connection whose
// share of a pass is not bounded by the work it causes, keeps the honest
// pair waiting for more work than T. Each flood runs beside a crowd of 8,192
// registered players and an honest pair from a machine of its own; the
// pair's texts must all arrive, each within T of work after it was sent. A
// burst of joins must also be accepted at once: no connect of it waits for
// a second try.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#if !defined(VESK_NO_HEAP_METER)
#include "../engine3d/media/heap_meter.h"
#endif
#include "loopback_flight.h"
#include "net/session_commands.h"
#include "net/session_dispatch.h"
#include "session_fixture.h"

namespace {

// T, in units of the host's work.
constexpr int64_t T = 200000;
// The crowd: 16 machines, 2 connections each, 256 players over each (8,192).
constexpr int CROWD_MACHINES = 16, CROWD_CONNECTIONS = 2, CROWD_PLAYERS = 256;
constexpr int PAIR_TEXTS = 16;  // each way

// The host's work when it first began a pass with bytes waiting at the
// watched socket: when a text relayed to it had arrived, counted by the host
// itself, however late the test's own thread runs.
std::atomic<int> watched{-1};
std::atomic<int64_t> arrived_at{-1};

int64_t work_clock() {
  const int64_t work = net_work_done();
  int waiting = 0;
  const int fd = watched.load();
  if (fd >= 0 && arrived_at.load() < 0 && ioctl(fd, FIONREAD, &waiting) == 0 && waiting > 0) arrived_at = work;
  return work;
}

// Registers `count` players over the peer at once; their ids (0 for each refused).
std::vector<uint16_t> register_many(RawPeer& peer, int count, uint8_t anonymous, const char* name = "crowd") {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < count; ++i) {
    NetMessage frame;
    build_registration(frame, -1, NET_ID_QUEUED, anonymous, 0, name);
    bytes.insert(bytes.end(), frame.bytes, frame.bytes + frame.frame_size());
  }
  std::vector<uint16_t> ids;
  if (!peer.send_bytes(bytes.data(), bytes.size())) return ids;
  NetMessage answer;
  while (static_cast<int>(ids.size()) < count && peer.read_frame(answer)) {
    if (answer.type() == NET_REGISTER_ANSWER) ids.push_back(answer.to());
  }
  return ids;
}

// One step of a flood, taken again and again on the flood's thread.
using Step = std::function<void()>;

// A step that writes frames over and over to a connection, as much as the
// host takes at once, and reads whatever comes back and drops it.
Step stream(RawPeer* peer, std::vector<uint8_t> batch) {
  auto at = std::make_shared<size_t>(0);
  return [peer, batch, at] {
    while (!batch.empty()) {
      const ssize_t n = send(peer->fd(), batch.data() + *at, batch.size() - *at, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n <= 0) break;
      *at = (*at + static_cast<size_t>(n)) % batch.size();
    }
    uint8_t sink[65536];
    while (recv(peer->fd(), sink, sizeof sink, MSG_DONTWAIT) > 0) {
    }
  };
}

// Connects `count` peers from `machines` machines back to back, without
// waiting for any, then registers a player over each: false when one did not
// get in; *retried counts the connects that needed their opening packet sent
// again (the host's queue of waiting connections was full).
bool join_burst(uint16_t port, int first_machine, int machines, int count, int* retried) {
  std::vector<int> fds;
  for (int i = 0; i < count; ++i) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in own{}, to{};
    own.sin_family = to.sin_family = AF_INET;
    own.sin_addr.s_addr = htonl(INADDR_LOOPBACK + first_machine + i % machines);  // machine n: 127.0.0.<n + 1>
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    bind(fd, reinterpret_cast<sockaddr*>(&own), sizeof own);
    connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
    fds.push_back(fd);
  }
  bool all = true;
  std::vector<RawPeer> joined;
  for (int fd : fds) {
    pollfd wait{fd, POLLOUT, 0};
    all = all && poll(&wait, 1, PATIENCE_MS) == 1;
    tcp_info info{};
    socklen_t length = sizeof info;
    getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length);
    *retried += info.tcpi_total_retrans > 0;
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    joined.emplace_back(fd);
  }
  for (RawPeer& peer : joined) all = all && peer.register_player("joiner");
  NetMessage answer;
  for (RawPeer& peer : joined) all = all && peer.read_frame(answer) && answer.type() == NET_REGISTER_ANSWER && answer.to() != 0;
  return all;
}

class HostWork : public HostSession {
 protected:
  void SetUp() override {
    saved_clock_ = net_clock_ms;
    net_clock_ms = work_clock;
    net_limits.reader_wait_ms = static_cast<int32_t>(T);
    net_limits.register_within_ms = INT32_MAX;  // in units of work, the flood would use it up at once
    HostSession::SetUp();
  }
  void TearDown() override {
    stop_flood();
    HostSession::TearDown();
    net_clock_ms = saved_clock_;
  }

  void host_again() {
    net_end_session();
    port_ = open_on_free_port([](uint16_t p) { return net_host(p) == 1; });
    ASSERT_NE(port_, 0);
  }

  // The crowd, its players named or anonymous; its connections' first ids.
  void connect_crowd(uint8_t anonymous) {
    crowd_.clear();
    crowd_ids_.clear();
    for (int m = 0; m < CROWD_MACHINES; ++m) {
      for (int c = 0; c < CROWD_CONNECTIONS; ++c) {
        crowd_.push_back(std::make_unique<RawPeer>(connect_peer_from(10 + m)));
        const std::vector<uint16_t> ids = register_many(*crowd_.back(), CROWD_PLAYERS, anonymous);
        ASSERT_EQ(ids.size(), static_cast<size_t>(CROWD_PLAYERS));
        ASSERT_NE(ids.front(), 0);
        crowd_ids_.push_back(ids.front());
        last_id_ = ids.back();
      }
    }
  }

  // Takes every step again and again on a thread of its own until stop_flood.
  void start_flood(std::vector<Step> steps) {
    stop_ = false;
    flood_ = std::thread([this, steps] {
      while (!stop_) {
        for (const Step& step : steps) step();
      }
    });
  }
  void stop_flood() {
    stop_ = true;
    if (flood_.joinable()) flood_.join();
  }

  // The honest pair (from a machine of its own, anonymous: no broadcast of a
  // flood is for it) sends texts to each other one at a time; the most work
  // any of them waited for, from once it was sent until the host had
  // relayed it (more than T: one was not relayed by then), or -1 when one
  // did not arrive.
  int64_t honest_pair_worst(RawPeer& a, uint16_t aid, RawPeer& b, uint16_t bid) {
    int64_t worst = 0;
    for (int i = 0; i < 2 * PAIR_TEXTS; ++i) {
      RawPeer& from = i % 2 ? b : a;
      RawPeer& to = i % 2 ? a : b;
      const std::string text = "honest " + std::to_string(i);
      arrived_at = -1;
      watched = to.fd();
      if (!from.send_frame(NET_TEXT, i % 2 ? aid : bid, i % 2 ? bid : aid, text.data(),
                           static_cast<int32_t>(text.size()))) {
        return -1;
      }
      const int64_t sent = net_work_done();
      // The host counts the arrival at the beginning of a pass, before the
      // text is read here: a pass comes at once while it is woken. A text
      // the host has not relayed after more than T of work is late already.
      const bool counted = wait_until([&] {
        net_wake(net_session);
        return arrived_at.load() >= 0 || net_work_done() - sent > T;
      });
      watched = -1;
      if (counted && arrived_at.load() < 0) return net_work_done() - sent;
      NetMessage got;
      bool arrived = false;
      while (counted && !arrived && to.read_frame(got)) arrived = got.type() == NET_TEXT && got.text() == text;
      if (!arrived) return -1;
      worst = std::max(worst, arrived_at.load() - sent);
    }
    return worst;
  }

  // Waits until the host has done this much work since now: the flood is at
  // full strength.
  static bool work_passes(int64_t units) {
    const int64_t from = net_work_done();
    return wait_until([&] { return net_work_done() - from >= units; });
  }

  std::vector<std::unique_ptr<RawPeer>> crowd_;
  std::vector<uint16_t> crowd_ids_;
  uint16_t last_id_ = 0;
  std::vector<std::unique_ptr<RawPeer>> others_;  // a flood's own connections
  std::atomic<bool> stop_{false};
  std::thread flood_;
  int64_t (*saved_clock_)() = nullptr;
};

// A batch of 64 frames of one kind from `from`.
std::vector<uint8_t> batch_of(uint8_t type, uint16_t from, int32_t value, const std::string& text = "") {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 64; ++i) {
    NetMessage frame;
    if (type == NET_TEXT) {
      build_message(frame, type, NET_ID_EVERYBODY, from, text.data(), static_cast<int32_t>(text.size()));
    } else if (value < 0) {
      build_message(frame, type, NET_ID_HOST, from, nullptr, 0);
    } else {
      build_value_message(frame, type, NET_ID_HOST, from, static_cast<uint16_t>(value));
    }
    bytes.insert(bytes.end(), frame.bytes, frame.bytes + frame.frame_size());
  }
  return bytes;
}

TEST_F(HostWork, AnHonestPairsTextsArriveWithinTWhateverTheFloodsAsk) {
  struct Flood {
    const char* what;
    uint8_t crowd_anonymous;
    // Connects what the flood needs besides the crowd and answers its steps.
    std::function<std::vector<Step>()> prepare;
    std::function<std::string()> check;  // after the flood: "" when all went as it must
  };
  const auto crowd_asks = [this](uint8_t type) {
    return [this, type] {
      std::vector<Step> steps;
      const int32_t value = type == NET_COUNT_QUERY ? -1
                            : type == NET_ID_QUERY  ? CROWD_MACHINES * CROWD_CONNECTIONS * CROWD_PLAYERS - 1
                                                    : last_id_;
      for (size_t i = 0; i < crowd_.size(); ++i) steps.push_back(stream(crowd_[i].get(), batch_of(type, crowd_ids_[i], value)));
      return steps;
    };
  };
  const auto nothing_to_check = [] { return std::string(); };
  int retried = 0;
  bool joins_got_in = true;
  const Flood floods[] = {
      {"count queries from the crowd", 0, crowd_asks(NET_COUNT_QUERY), nothing_to_check},
      {"queries for the id of the last named player", 0, crowd_asks(NET_ID_QUERY), nothing_to_check},
      {"queries for the name of the last player", 0, crowd_asks(NET_NAME_QUERY), nothing_to_check},
      {"broadcasts beside a crowd of anonymous players", 1,
       [this] {
         std::vector<Step> steps;
         for (int reader = 0; reader < 2; ++reader) {  // named: every broadcast is theirs to read
           others_.push_back(std::make_unique<RawPeer>(connect_peer_from(40)));
           EXPECT_NE(register_over(*others_.back(), "reader"), 0);
           steps.push_back(stream(others_.back().get(), {}));
         }
         for (int caster = 0; caster < 4; ++caster) {
           others_.push_back(std::make_unique<RawPeer>(connect_peer_from(50 + caster)));
           const uint16_t id = register_over(*others_.back(), "caster", 1);
           EXPECT_NE(id, 0);
           steps.push_back(stream(others_.back().get(), batch_of(NET_TEXT, id, -1, std::string(100, 'c'))));
         }
         return steps;
       },
       nothing_to_check},
      {"machines that register players and remove them, again and again", 0,
       [this] {
         std::vector<Step> steps;
         for (int machine = 0; machine < 4; ++machine) {
           others_.push_back(std::make_unique<RawPeer>(connect_peer_from(60 + machine)));
           // Each round removes the players of the round before and registers as many anew.
           steps.push_back([peer = others_.back().get(), ids = std::make_shared<std::vector<uint16_t>>()] {
             std::vector<uint8_t> removals;
             for (uint16_t id : *ids) {
               NetMessage frame;
               build_message(frame, NET_REMOVE_PLAYER, NET_ID_HOST, id, nullptr, 0);
               removals.insert(removals.end(), frame.bytes, frame.bytes + frame.frame_size());
             }
             peer->send_bytes(removals.data(), removals.size());
             *ids = register_many(*peer, 64, 1, "churn");
             ids->erase(std::remove(ids->begin(), ids->end(), 0), ids->end());
           });
         }
         return steps;
       },
       nothing_to_check},
      {"a burst of joins from 8 machines while the crowd asks counts", 0,
       [&] {
         std::vector<Step> steps = crowd_asks(NET_COUNT_QUERY)();
         auto done = std::make_shared<bool>(false);
         steps.push_back([this, done, &retried, &joins_got_in] {
           if (!*done) joins_got_in = join_burst(port_, 70, 8, 64, &retried);
           *done = true;
         });
         return steps;
       },
       [&]() -> std::string {
         if (!joins_got_in) return "a join did not get in";
         if (retried == 0) return "";
         return std::to_string(retried) + " of 64 joins waited for a second try: a burst within the allowances is accepted at once";
       }},
  };
  for (const Flood& flood : floods) {
    SCOPED_TRACE(flood.what);
    host_again();
    connect_crowd(flood.crowd_anonymous);
    RawPeer a = connect_peer_from(199), b = connect_peer_from(199);
    const uint16_t aid = register_over(a, "a", 1), bid = register_over(b, "b", 1);
    ASSERT_NE(aid, 0);
    ASSERT_NE(bid, 0);
    others_.clear();
    start_flood(flood.prepare());
    ASSERT_TRUE(work_passes(T / 20)) << "the flood never came to full strength";
    const int64_t worst = honest_pair_worst(a, aid, b, bid);
    stop_flood();
    EXPECT_NE(worst, -1) << "every honest text arrives";
    EXPECT_LT(worst, T) << "an honest player's text arrives within T of the host's work whatever the floods ask";
    EXPECT_EQ(flood.check(), "");
  }
}

#if !defined(VESK_NO_HEAP_METER)  // a static link (the ARM build) cannot take the meter's malloc
// What the host holds for a connection stays near what the connection may
// queue, whatever the size of the frames and however many of its players
// each one addresses: a frame's copies cost the host about the bytes they
// count for, not a record of their own each. Readers that never read are
// filled up to their bound by broadcasts (their kernel buffers kept small,
// and the clock stopped so that none is dropped for the wait), and the heap
// as the allocator sees it must then hold no more than their bounds and a
// constant for each.
TEST_F(HostWork, WhatTheHostHoldsForAConnectionStaysNearWhatItMayQueue) {
  constexpr int READERS = 8;
  // For each reader: the bytes made ready for its socket (16 KB, in a block
  // that may be twice that) and the blocks that what waits lives in.
  constexpr int64_t SLACK = 64 << 10;
  struct Shape {
    int32_t text;  // bytes of each broadcast's text
    int players;   // over each reader's connection
  };
  const Shape shapes[] = {{0, 1}, {0, 2}, {0, 16}, {100, 2}, {1000, 2}, {1000, 16}};
  net_end_session();
  net_clock_ms = [] { return int64_t{0}; };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE("texts of " + std::to_string(shape.text) + " bytes to " + std::to_string(shape.players) +
                 " players over each connection");
    host_again();
    std::vector<std::unique_ptr<RawPeer>> readers;
    for (int r = 0; r < READERS; ++r) {
      readers.push_back(std::make_unique<RawPeer>());
      ASSERT_TRUE(readers.back()->connect_from(("127.0.0." + std::to_string(2 + r)).c_str(), port_, 4096));
      ASSERT_EQ(register_many(*readers.back(), shape.players, 0, "reader").size(), static_cast<size_t>(shape.players));
      const int host_end = loopback_other_end(readers.back()->fd());
      const int small = 4096;
      ASSERT_GE(host_end, 0);
      setsockopt(host_end, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    }
    RawPeer sender = connect_peer_from(20);
    const uint16_t from = register_over(sender, "sender", 1);
    ASSERT_NE(from, 0);
    // As many broadcasts as each reader's bound holds, then a query: its
    // answer comes once the host has queued them all.
    NetMessage frame;
    const std::string text(static_cast<size_t>(shape.text), 't');
    build_message(frame, NET_TEXT, NET_ID_EVERYBODY, from, text.data(), shape.text);
    const int32_t count = net_limits.outgoing_bytes / (frame.frame_size() * shape.players);
    std::vector<uint8_t> flood;
    for (int32_t i = 0; i < count; ++i) flood.insert(flood.end(), frame.bytes, frame.bytes + frame.frame_size());
    build_message(frame, NET_COUNT_QUERY, NET_ID_HOST, from, nullptr, 0);
    flood.insert(flood.end(), frame.bytes, frame.bytes + frame.frame_size());
    HeapMeter meter;
    ASSERT_TRUE(sender.send_bytes(flood.data(), flood.size()));
    NetMessage answer;
    ASSERT_TRUE(sender.read_frame(answer)) << "the host queues every broadcast that its readers have room for";
    EXPECT_EQ(answer.type(), NET_COUNT_QUERY);
    const int64_t held = meter.held();
    EXPECT_LE(held, READERS * (net_limits.outgoing_bytes + SLACK))
        << "what the host holds for a connection stays near what the connection may queue: " << held / READERS
        << " bytes for each reader";
  }
}
#endif

// A broadcast held for a reader without room costs each pass nothing that
// grows with the number of players: it is looked at again only once the
// readers it waits for have room for it. Beside 64 and 4,096 named players,
// a reader that never reads is filled up, a broadcast is held behind it,
// and an asker's cheap queries, one at a time, must each cost the host
// about the same work (the clock stopped, so that nobody is dropped).
TEST_F(HostWork, AHeldBroadcastCostsThePassesNothingThatGrowsWithThePlayers) {
  constexpr int QUERIES = 64;
  const int crowds[] = {64, 4096};
  int64_t per_query[2] = {0, 0};
  net_end_session();
  static std::atomic<int64_t> passes{0};  // the thread reads its clock once a pass
  net_clock_ms = [] {
    ++passes;
    return int64_t{0};
  };
  // Whether the thread has made two whole passes from now (false when it never does).
  const auto two_passes = [] {
    const int64_t seen = passes;
    return wait_until([seen] {
      net_wake(net_session);
      return passes >= seen + 2;
    });
  };
  for (int size = 0; size < 2; ++size) {
    SCOPED_TRACE(std::to_string(crowds[size]) + " named players");
    host_again();
    std::vector<std::unique_ptr<RawPeer>> crowd;
    for (int c = 0; c < crowds[size] / 256 + (crowds[size] < 256); ++c) {
      crowd.push_back(std::make_unique<RawPeer>(connect_peer_from(10 + c / 4)));
      const int players = std::min(crowds[size], 256);
      ASSERT_EQ(register_many(*crowd.back(), players, 0).size(), static_cast<size_t>(players));
    }
    // The reader that never reads, its kernel buffers small, filled by
    // private texts until the host holds their sender.
    RawPeer reader;
    ASSERT_TRUE(reader.connect_from("127.0.0.30", port_, 4096));
    // So many players that a broadcast's copies for them fit only in an
    // empty buffer: whatever little the kernel takes from it meanwhile (a
    // full reader's window may open a few bytes at a probe), the broadcast
    // stays held.
    const std::vector<uint16_t> reader_ids = register_many(reader, net_limits.outgoing_bytes / 1000 + 16, 0, "reader");
    ASSERT_EQ(reader_ids.size(), static_cast<size_t>(net_limits.outgoing_bytes / 1000 + 16));
    const uint16_t reader_id = reader_ids.front();
    ASSERT_NE(reader_id, 0);
    const int small = 4096;
    setsockopt(loopback_other_end(reader.fd()), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    RawPeer filler = connect_peer_from(31), caster = connect_peer_from(32), asker = connect_peer_from(33);
    const uint16_t filler_id = register_over(filler, "filler", 1), caster_id = register_over(caster, "caster", 1);
    const uint16_t asker_id = register_over(asker, "asker", 1);
    ASSERT_NE(filler_id, 0);
    ASSERT_NE(caster_id, 0);
    ASSERT_NE(asker_id, 0);
    const std::string text(1000, 't');
    std::vector<uint8_t> fill;
    for (int i = 0; i < 2 * net_limits.outgoing_bytes / 1000; ++i) {
      NetMessage frame;
      build_message(frame, NET_TEXT, reader_id, filler_id, text.data(), static_cast<int32_t>(text.size()));
      fill.insert(fill.end(), frame.bytes, frame.bytes + frame.frame_size());
    }
    ASSERT_TRUE(filler.send_bytes(fill.data(), fill.size()));
    // The filler is held: what it sent waits unread at the host's end of
    // its connection, and stays so while the thread makes passes and nothing
    // is on its way to the reader. Only then is the reader provably full.
    const int filler_end = loopback_other_end(filler.fd());
    ASSERT_TRUE(wait_until([&] {
      int unread = 0, still = 0;
      if (loopback_in_flight(filler.fd()) || ioctl(filler_end, FIONREAD, &unread) != 0 || unread == 0) return false;
      return two_passes() && loopback_settled(reader.fd()) && ioctl(filler_end, FIONREAD, &still) == 0 &&
             still == unread;
    })) << "the host holds the filler";
    // The broadcast, and a query behind it that the host reads only once the
    // broadcast is handled; once the host has taken both from the socket, the
    // broadcast is held.
    // One write, so that one receive of the host takes both: a query that came
    // after the host held the broadcast would wait unread in its socket.
    std::vector<uint8_t> both;
    for (const bool query : {false, true}) {
      NetMessage frame;
      if (query) build_message(frame, NET_COUNT_QUERY, NET_ID_HOST, caster_id, nullptr, 0);
      else build_message(frame, NET_TEXT, NET_ID_EVERYBODY, caster_id, text.data(), static_cast<int32_t>(text.size()));
      both.insert(both.end(), frame.bytes, frame.bytes + frame.frame_size());
    }
    ASSERT_TRUE(caster.send_bytes(both.data(), both.size()));
    const int host_end = loopback_other_end(caster.fd());
    ASSERT_TRUE(wait_until([&] {
      int unread = 0;
      net_wake(net_session);
      return !loopback_in_flight(caster.fd()) && !loopback_in_flight(reader.fd()) &&
             ioctl(host_end, FIONREAD, &unread) == 0 && unread == 0;
    })) << "the host reads the broadcast";
    const int64_t before = net_work_done();
    for (int q = 0; q < QUERIES; ++q) {
      NetMessage answer;
      ASSERT_TRUE(asker.send_frame(NET_COUNT_QUERY, NET_ID_HOST, asker_id));
      ASSERT_TRUE(asker.read_frame(answer));
    }
    per_query[size] = (net_work_done() - before) / QUERIES;
    int unread = 0;
    ASSERT_EQ(ioctl(caster.fd(), FIONREAD, &unread), 0);
    ASSERT_EQ(unread, 0) << "the broadcast stayed held all along";
  }
  // A look at the whole broadcast again, when the kernel takes a little more
  // from the reader's buffer, is due: a few in all the queries, not one or
  // two for each, as a look at it in every pass would take.
  EXPECT_LT(per_query[1] - per_query[0], crowds[1] / 8)
      << "a held broadcast costs the passes nothing that grows with the number of players: a query cost "
      << per_query[0] << " units of work beside " << crowds[0] << " players, " << per_query[1] << " beside "
      << crowds[1];
}

}  // namespace
