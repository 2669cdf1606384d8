// Load and fault test of the host's network thread: 100 peers exchanging
// directed texts while broadcasts flow to a peer that never reads, peers
// vanish in the middle of a frame and one peer floods the host's own idle
// player with small frames. Every directed text must arrive exactly once and
// in order, memory must stay bounded, and the end must leave no thread and
// no descriptor behind.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "session_fixture.h"

namespace {

constexpr int PEERS = 100;
constexpr int ROUNDS = 50;
constexpr int BROADCASTS_PER_ROUND = 100;
constexpr int BROADCAST_SIZE = 1000;
constexpr int FLOOD_PER_ROUND = 400;
constexpr int VANISHING = 10;

long resident_kib() {
  long pages = 0, resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// What the reading thread saw; the counters are read while it runs.
struct Seen {
  std::vector<int> next_round = std::vector<int>(PEERS, 0);
  int out_of_order = 0;
  std::atomic<int> peers_done{0};
  std::atomic<int> broadcasts{0};
};

class NetLoad : public HostSession {
 protected:
  static void SetUpTestSuite() {
    rlimit limit;
    getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur < 1024 && (limit.rlim_max == RLIM_INFINITY || limit.rlim_max >= 1024)) {
      limit.rlim_cur = 1024;
      setrlimit(RLIMIT_NOFILE, &limit);
    }
  }
};

TEST_F(NetLoad, HundredPeersUnderFaultsAndFloods) {
  // The host's own player, which never collects its texts.
  queue_local_player("idle");
  ASSERT_TRUE(wait_until([] { return net_id_assigned(locked([](NetSession& s) { return s.local_players.head->id; })); }));
  const uint16_t idle = locked([](NetSession& s) { return s.local_players.head->id; });
  std::thread([] {}).join();  // a checker's own helper thread starts with the first thread
  const int threads_before = count_entries("/proc/self/task") - 1;  // the session's thread is running
  const int descriptors_before = count_entries("/proc/self/fd");

  std::vector<RawPeer> peers(PEERS);
  std::vector<uint16_t> ids(PEERS);
  for (int i = 0; i < PEERS; ++i) {
    peers[i] = connect_peer();
    ids[i] = register_over(peers[i], ("p" + std::to_string(i)).c_str(), 1);
    ASSERT_NE(ids[i], 0) << i;
  }
  RawPeer caster = connect_peer(), ear = connect_peer(), flood = connect_peer(), deaf;
  ASSERT_TRUE(deaf.connect_to(port_, 4096));
  const uint16_t caster_id = register_over(caster, "caster");
  ASSERT_NE(register_over(ear, "ear"), 0);
  ASSERT_NE(register_over(deaf, "deaf"), 0);  // and never reads again
  const uint16_t flood_id = register_over(flood, "flood", 1);
  std::vector<RawPeer> vanishing(VANISHING);
  for (RawPeer& peer : vanishing) {
    peer = connect_peer();
    ASSERT_NE(register_over(peer, "gone"), 0);
  }
  const long resident_before = resident_kib();

  Seen seen;
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    NetMessage frame;
    while (!stop) {
      for (int i = 0; i < PEERS; ++i) {
        peers[i].fill(0);
        while (peers[i].read_frame(frame, 0)) {
          const int sender = (i + PEERS - 1) % PEERS;
          if (frame.type() != NET_TEXT || frame.from() != ids[sender] ||
              std::to_string(seen.next_round[i]) != std::string(frame.text(), frame.length())) {
            ++seen.out_of_order;
          }
          if (++seen.next_round[i] == ROUNDS) ++seen.peers_done;
        }
      }
      ear.fill(1);
      while (ear.read_frame(frame, 0)) {
        if (frame.type() == NET_TEXT && frame.from() == caster_id && frame.length() == BROADCAST_SIZE) ++seen.broadcasts;
      }
    }
  });

  const std::string big(BROADCAST_SIZE, 'b');
  for (int round = 0; round < ROUNDS; ++round) {
    const std::string text = std::to_string(round);
    for (int i = 0; i < PEERS; ++i) {
      ASSERT_TRUE(peers[i].send_frame(NET_TEXT, ids[(i + 1) % PEERS], ids[i], text.data(),
                                      static_cast<int32_t>(text.size())));
    }
    for (int b = 0; b < BROADCASTS_PER_ROUND; ++b) {
      ASSERT_TRUE(caster.send_frame(NET_TEXT, NET_ID_EVERYBODY, caster_id, big.data(), BROADCAST_SIZE));
    }
    for (int f = 0; f < FLOOD_PER_ROUND; ++f) ASSERT_TRUE(flood.send_frame(NET_TEXT, idle, flood_id, "f", 1));
    if (round % 5 == 0 && round / 5 < VANISHING) {
      RawPeer& peer = vanishing[round / 5];
      const uint8_t half_header[4] = {NET_TEXT, 20, 0, static_cast<uint8_t>(ids[0] & 0xFF)};
      ASSERT_TRUE(peer.send_bytes(half_header, sizeof half_header));
      peer.close_now();
    }
  }

  const bool delivered = wait_until(
      [&] { return seen.peers_done == PEERS && seen.broadcasts == ROUNDS * BROADCASTS_PER_ROUND; }, 40000);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // anything doubled would show now
  stop = true;
  reader.join();
  ASSERT_TRUE(delivered) << "peers done " << seen.peers_done << ", broadcasts " << seen.broadcasts;
  EXPECT_EQ(seen.out_of_order, 0);
  for (int i = 0; i < PEERS; ++i) EXPECT_EQ(seen.next_round[i], ROUNDS) << i;

  EXPECT_LE(locked([](NetSession& s) { return s.local_players.head->inbox.count; }), NET_INBOX_LIMIT);
  EXPECT_GE(leave_ids().size(), static_cast<size_t>(VANISHING));
  const long growth_kib = resident_kib() - resident_before;
  EXPECT_LT(growth_kib, 64 * 1024) << "resident memory grew by " << growth_kib << " KiB";

  const auto end_started = std::chrono::steady_clock::now();
  destroy_net_session();
  EXPECT_LT(std::chrono::steady_clock::now() - end_started, std::chrono::seconds(10));
  peers.clear();
  vanishing.clear();
  caster.close_now();
  ear.close_now();
  flood.close_now();
  deaf.close_now();
  EXPECT_EQ(count_entries("/proc/self/task"), threads_before);
  EXPECT_EQ(count_entries("/proc/self/fd"), descriptors_before - 3);  // listener and the self-connection's two ends
  create_net_session();  // for the fixture's own end
}

}  // namespace
