// Load and fault test of a hosted session. Twenty joined processes and a
// hundred raw sockets use one host at once: directed texts go round two rings
// and must arrive exactly once and in order, broadcasts must reach every named
// player but the sender. Meanwhile hostile peers do their worst: garbage
// frames, a length over 1024, a header dribbled byte by byte, connections
// left silent, a peer that never reads and a registration flood; a slow
// reader must get everything pushed to it all the same. Probes between two
// honest peers must all arrive, memory must stay bounded, and a latecomer must
// still get in. Every verdict waits on events: how fast this happens is
// measured by bench_net_load. A second test hosts and joins some hundreds of
// times and must leave no descriptor, no thread and no start of the socket
// layer behind.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "forked_process.h"
#include "net/session_commands.h"
#include "session_fixture.h"

namespace {

constexpr int PROCESSES = 20;
constexpr int RING_PEERS = 80;
constexpr int ROUNDS = 30;
constexpr int BROADCASTS = 200;
constexpr int BROADCAST_SIZE = 1000;
// With the host's own connection and a latecomer, every connection of the
// test fits the 128-entry peer table at once.
constexpr int SILENT = 14;
constexpr int FLOOD = 400;
constexpr int MOST_PUSHED_DEAF = 100000;  // 1000-byte texts, far more than the deaf peer's buffers hold
constexpr int PUSHED_SLOW = 400;   // 1000-byte texts for the slow reader, which must get them all
constexpr int PROBES = 50;
// Host-and-join rounds: each must give back all it took, and enough of them
// show a leak that happens only now and then, yet they end well within the
// test's time on two busy cores under a thread checker.
constexpr int HOST_JOIN_ROUNDS = 300;

using Clock = std::chrono::steady_clock;

long resident_kib() {
  long pages = 0, resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void raise_descriptor_limit() {
  rlimit limit;
  getrlimit(RLIMIT_NOFILE, &limit);
  if (limit.rlim_cur < 1024 && (limit.rlim_max == RLIM_INFINITY || limit.rlim_max >= 1024)) {
    limit.rlim_cur = 1024;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

uint16_t next_register_answer(RawPeer& peer);

// The id the host answers, 0 for none. Frames of other kinds that a garbage
// sender's forged requests may have drawn to this peer are passed over.
uint16_t register_over(RawPeer& peer, const char* name, uint8_t anonymous = 0) {
  if (!peer.register_player(name, anonymous)) return 0;
  return next_register_answer(peer);
}

uint16_t next_register_answer(RawPeer& peer) {
  NetMessage answer;
  while (peer.read_frame(answer, PATIENCE_MS)) {
    if (answer.type() == NET_REGISTER_ANSWER) return answer.to();
  }
  return 0;
}

// Reads and forgets whatever is waiting.
void drain(const RawPeer& peer) {
  char chunk[4096];
  while (recv(peer.fd(), chunk, sizeof chunk, MSG_DONTWAIT) > 0) {
  }
}

RawPeer connect_to_host(uint16_t port, int receive_buffer = 0) {
  RawPeer peer;
  EXPECT_TRUE(peer.connect_to(port, receive_buffer));
  return peer;
}

// A joined process: one named player that sends ROUNDS texts to the next
// process's player and counts what reaches its own.
std::string joined_process(ForkedProcess& parent, int index) {
  std::string report;
  // Its port, and later the ids, come once the processes before it have
  // joined, however slow the machine: the bound is only against a test that hangs.
  const int BOUND_MS = 10 * PATIENCE_MS * PROCESSES;
  const std::string port_line = parent.receive(BOUND_MS);
  if (port_line.empty()) return std::string("no port came");
  const int port = std::stoi(port_line);
  CHECK_IN(report, net_join(String("127.0.0.1"), port) == 1);
  const auto own = static_cast<uint16_t>(net_register_name(String(("j" + std::to_string(index)).c_str())));
  CHECK_IN(report, own != 0);
  parent.send(std::to_string(own));
  // "<next> <previous> <caster>"
  std::istringstream ids(parent.receive(BOUND_MS));
  int next = 0, previous = 0, caster = 0;
  ids >> next >> previous >> caster;
  for (int round = 0; round < ROUNDS; ++round) {
    CHECK_IN(report, net_send_text(own, static_cast<uint16_t>(next), String(std::to_string(round).c_str())) == 1);
  }
  int directed = 0, broadcasts = 0, wrong = 0;
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  auto quiet_since = Clock::now();
  while (Clock::now() < deadline) {
    const std::string text = net_get_message(own).c_str();
    if (text.empty()) {
      // Everything came: wait a little for anything doubled, then stop.
      if (directed >= ROUNDS && broadcasts >= BROADCASTS && Clock::now() - quiet_since > std::chrono::milliseconds(100)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    quiet_since = Clock::now();
    const int sender = net_get_last_sender();
    if (sender == previous && text == std::to_string(directed)) {
      ++directed;
    } else if (sender == caster && text.size() == BROADCAST_SIZE) {
      ++broadcasts;
    } else {
      ++wrong;
    }
  }
  CHECK_IN(report, directed == ROUNDS);
  CHECK_IN(report, broadcasts == BROADCASTS);
  CHECK_IN(report, wrong == 0);
  if (!report.empty()) report += " (directed " + std::to_string(directed) + ", broadcasts " + std::to_string(broadcasts) + ")";
  parent.send("done");
  parent.receive();  // stay until the host is finished with us
  return report;
}

class NetLoad : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { raise_descriptor_limit(); }
  void SetUp() override {
    net_limits.register_within_ms = 2000;
    net_limits.connections_per_address = 1024;  // every peer here comes from 127.0.0.1
    net_limits.answer_wait_ms = PATIENCE_MS;  // the joined processes' commands, on a busy machine
    create_net_session();
  }
  void TearDown() override {
    destroy_net_session();
    net_limits = NetLimits{};
  }
};

TEST_F(NetLoad, TwentyProcessesAndAHundredRawPeersUnderHostilePeers) {
  // The processes are forked while this one has no other thread.
  std::vector<std::unique_ptr<ForkedProcess>> processes;
  for (int i = 0; i < PROCESSES; ++i) {
    processes.push_back(std::make_unique<ForkedProcess>([i](ForkedProcess& parent) { return joined_process(parent, i); }));
    ASSERT_TRUE(processes.back()->started());
  }
  const uint16_t port = open_on_free_port([](uint16_t p) { return net_host(p) == 1; });
  ASSERT_NE(port, 0);
  const long resident_before = resident_kib();

  std::vector<uint16_t> process_ids;
  for (auto& process : processes) {
    process->send(std::to_string(port));
    const std::string id = process->receive(10 * PATIENCE_MS);
    ASSERT_FALSE(id.empty());
    process_ids.push_back(static_cast<uint16_t>(std::stoi(id)));
  }
  std::vector<RawPeer> ring(RING_PEERS);
  std::vector<uint16_t> ring_ids(RING_PEERS);
  for (int i = 0; i < RING_PEERS; ++i) {
    ring[i] = connect_to_host(port);
    ring_ids[i] = register_over(ring[i], "r", 1);
    ASSERT_NE(ring_ids[i], 0) << i;
  }
  // Each peer registers as soon as it is connected (the host closes one that
  // has registered nobody within its limit); the flood and the dribbler
  // connect on their own threads.
  RawPeer caster = connect_to_host(port);
  const uint16_t caster_id = register_over(caster, "caster");
  RawPeer ear = connect_to_host(port);
  ASSERT_NE(register_over(ear, "ear"), 0);
  RawPeer probe_out = connect_to_host(port);
  const uint16_t probe_out_id = register_over(probe_out, "q", 1);
  RawPeer probe_in = connect_to_host(port);
  const uint16_t probe_in_id = register_over(probe_in, "q", 1);
  RawPeer deaf = connect_to_host(port, 4096);
  const uint16_t deaf_id = register_over(deaf, "deaf");  // and never reads again
  RawPeer slow = connect_to_host(port, 4096);
  const uint16_t slow_id = register_over(slow, "slow");
  RawPeer pusher = connect_to_host(port);
  const uint16_t pusher_id = register_over(pusher, "p", 1);
  ASSERT_NE(deaf_id, 0);
  ASSERT_NE(slow_id, 0);
  ASSERT_NE(pusher_id, 0);
  RawPeer garbage = connect_to_host(port);
  ASSERT_NE(register_over(garbage, "g", 1), 0);
  RawPeer oversize = connect_to_host(port);
  const uint16_t oversize_id = register_over(oversize, "o", 1);
  RawPeer flood, dribbler;
  ASSERT_NE(caster_id, 0);
  ASSERT_NE(probe_in_id, 0);
  ASSERT_NE(oversize_id, 0);
  for (int i = 0; i < PROCESSES; ++i) {
    processes[i]->send(std::to_string(process_ids[(i + 1) % PROCESSES]) + " " +
                       std::to_string(process_ids[(i + PROCESSES - 1) % PROCESSES]) + " " + std::to_string(caster_id));
  }

  std::atomic<bool> stop{false};
  std::atomic<int> ring_done{0}, ring_wrong{0}, ear_broadcasts{0}, probes{0}, probes_wrong{0};
  std::vector<int> next_round(RING_PEERS, 0);
  std::thread reader([&] {
    NetMessage frame;
    while (!stop) {
      for (int i = 0; i < RING_PEERS; ++i) {
        ring[i].fill(0);
        while (ring[i].read_frame(frame, 0)) {
          if (frame.type() != NET_TEXT) continue;  // drawn by forged requests
          const int sender = (i + RING_PEERS - 1) % RING_PEERS;
          if (frame.from() != ring_ids[sender] ||
              std::to_string(next_round[i]) != std::string(frame.text(), frame.length())) {
            ++ring_wrong;
          }
          if (++next_round[i] == ROUNDS) ++ring_done;
        }
      }
      ear.fill(0);
      while (ear.read_frame(frame, 0)) {
        if (frame.type() == NET_TEXT && frame.from() == caster_id && frame.length() == BROADCAST_SIZE) ++ear_broadcasts;
      }
      probe_in.fill(1);
      while (probe_in.read_frame(frame, 0)) {
        if (frame.type() != NET_TEXT || frame.from() != probe_out_id) continue;
        if (std::string(frame.text(), frame.length()) != std::to_string(probes)) ++probes_wrong;
        ++probes;
      }
    }
  });
  std::thread prober([&] {
    for (int i = 0; i < PROBES && !stop; ++i) {
      const std::string text = std::to_string(i);
      probe_out.send_frame(NET_TEXT, probe_in_id, probe_out_id, text.data(), static_cast<int32_t>(text.size()));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });

  // The hostile peers, each on its own thread.
  std::atomic<int> flood_ids{0}, flood_refusals{0};
  uint16_t dribbled_id = 0;
  std::vector<std::thread> hostile;
  std::atomic<int> slow_pushed{0};
  hostile.emplace_back([&] {  // takes what its small buffer holds every 20 ms
    NetMessage frame;
    while (!stop) {
      slow.fill(0);
      while (slow.read_frame(frame, 0)) {
        if (frame.type() == NET_TEXT && frame.from() == pusher_id) ++slow_pushed;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  std::atomic<bool> deaf_left{false};
  hostile.emplace_back([&] {  // texts for the slow reader, and for the deaf peer until it is dropped
    const std::string text(1000, 'p');
    for (int i = 0; i < PUSHED_SLOW && !stop; ++i) {
      pusher.send_frame(NET_TEXT, slow_id, pusher_id, text.data(), 1000);
      pusher.send_frame(NET_TEXT, deaf_id, pusher_id, text.data(), 1000);
    }
    for (int i = 0; i < MOST_PUSHED_DEAF && !stop && !deaf_left; ++i) {
      pusher.send_frame(NET_TEXT, deaf_id, pusher_id, text.data(), 1000);
      if (i % 100 == 0) {
        const std::vector<uint16_t> left = leave_ids();
        deaf_left = std::find(left.begin(), left.end(), deaf_id) != left.end();
      }
    }
  });
  hostile.emplace_back([&] {  // frames of every type but texts and removals, any length up to 1024
    std::mt19937 random(7);
    std::vector<uint8_t> payload(1024);
    for (int i = 0; i < 2000 && !stop; ++i) {
      uint8_t type = static_cast<uint8_t>(random());
      if (type == NET_TEXT || type == NET_REMOVE_PLAYER) type = 77;
      for (uint8_t& byte : payload) byte = static_cast<uint8_t>(random());
      NetMessage frame;
      const auto to = static_cast<uint16_t>(random() % 2 ? 0 : random());
      build_message(frame, type, to, static_cast<uint16_t>(random()), payload.data(), static_cast<int32_t>(random() % 1025));
      garbage.send_frame(frame);
      if (i % 50 == 0) {
        drain(garbage);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
  });
  hostile.emplace_back([&] {  // one registration, its header and first fields a byte at a time
    NetMessage registration;
    build_registration(registration, -1, NET_ID_QUEUED, 0, 0, "dribbled");
    dribbler = connect_to_host(port);
    constexpr int DRIBBLED = NET_HEADER_SIZE + 9;
    for (int i = 0; i < DRIBBLED; ++i) {
      dribbler.send_bytes(registration.bytes + i, 1);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    dribbler.send_bytes(registration.bytes + DRIBBLED, registration.frame_size() - DRIBBLED);
    dribbled_id = next_register_answer(dribbler);
  });
  hostile.emplace_back([&] {  // far more registrations than one connection may hold
    flood = connect_to_host(port);
    for (int i = 0; i < FLOOD; ++i) flood.register_player("f", 1);
    NetMessage answer;
    while (flood_ids + flood_refusals < FLOOD && flood.read_frame(answer, PATIENCE_MS)) {
      if (answer.type() != NET_REGISTER_ANSWER) continue;
      if (answer.to() == 0) {
        ++flood_refusals;
      } else {
        ++flood_ids;
      }
    }
  });
  const uint8_t too_long[8] = {NET_TEXT, 0x01, 0x04, 0, 0, 0, 0, 'x'};  // length 1025
  ASSERT_TRUE(oversize.send_bytes(too_long, sizeof too_long));
  std::vector<RawPeer> silent;
  for (int i = 0; i < SILENT; ++i) {
    silent.push_back(connect_to_host(port));
    if (i % 5 == 4) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  // The honest traffic.
  const std::string big(BROADCAST_SIZE, 'b');
  for (int round = 0; round < ROUNDS; ++round) {
    const std::string text = std::to_string(round);
    for (int i = 0; i < RING_PEERS; ++i) {
      ASSERT_TRUE(ring[i].send_frame(NET_TEXT, ring_ids[(i + 1) % RING_PEERS], ring_ids[i], text.data(),
                                     static_cast<int32_t>(text.size())));
    }
    for (int b = 0; b < BROADCASTS / ROUNDS + (round < BROADCASTS % ROUNDS ? 1 : 0); ++b) {
      ASSERT_TRUE(caster.send_frame(NET_TEXT, NET_ID_EVERYBODY, caster_id, big.data(), BROADCAST_SIZE));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  // A latecomer gets in once the silent connections have been closed.
  uint16_t latecomer_id = 0;
  RawPeer latecomer;
  const auto give_up = Clock::now() + std::chrono::seconds(20);
  while (latecomer_id == 0 && Clock::now() < give_up) {
    latecomer = connect_to_host(port);
    latecomer_id = register_over(latecomer, "late");
    if (latecomer_id == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_NE(latecomer_id, 0);
  for (RawPeer& peer : silent) EXPECT_TRUE(peer.closed_within(PATIENCE_MS));

  for (auto& process : processes) EXPECT_EQ(process->receive(60000), "done");
  const bool delivered = wait_until([&] {
    return ring_done == RING_PEERS && ear_broadcasts == BROADCASTS && probes == PROBES && slow_pushed == PUSHED_SLOW &&
           deaf_left;
  }, 60000);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // anything doubled would show now
  stop = true;
  reader.join();
  prober.join();
  for (std::thread& thread : hostile) thread.join();

  EXPECT_TRUE(delivered) << "ring peers done " << ring_done << ", broadcasts " << ear_broadcasts << ", probes "
                         << probes << ", texts to the slow reader " << slow_pushed;
  EXPECT_EQ(ring_wrong, 0);
  EXPECT_EQ(probes_wrong, 0);
  EXPECT_NE(dribbled_id, 0);
  EXPECT_EQ(flood_ids, net_limits.players_per_connection);
  EXPECT_EQ(flood_refusals, FLOOD - net_limits.players_per_connection);
  EXPECT_TRUE(oversize.closed_within(PATIENCE_MS));
  const std::vector<uint16_t> left = leave_ids();
  for (uint16_t dropped : {oversize_id, deaf_id}) {
    EXPECT_NE(std::find(left.begin(), left.end(), dropped), left.end()) << dropped;
  }
  EXPECT_EQ(std::find(left.begin(), left.end(), slow_id), left.end());  // it kept reading
  const long growth_kib = resident_kib() - resident_before;
  EXPECT_LT(growth_kib, 64 * 1024) << "resident memory grew by " << growth_kib << " KiB";

  // All at once: each may take a while to leave (a thread checker lingers at
  // the exit of a process that still runs threads).
  for (auto& process : processes) process->send("finish");
  for (auto& process : processes) EXPECT_EQ(process->finish(), "");
}

TEST_F(NetLoad, HostAndJoinRoundsLeaveNoDescriptorOrThread) {
  ForkedProcess host([](ForkedProcess& parent) {
    std::string report;
    const uint16_t port = open_on_free_port([](uint16_t p) { return net_host(p) == 1; });
    CHECK_IN(report, port != 0);
    parent.send(std::to_string(port));
    parent.receive(600000);
    return report;
  });
  ASSERT_TRUE(host.started());
  const int port = std::stoi(host.receive());
  const int32_t threads = live_thread_count();
  const int descriptors = count_entries("/proc/self/fd");
  const int32_t starts = socket_start_count();
  for (int round = 0; round < HOST_JOIN_ROUNDS; ++round) {
    ASSERT_NE(open_on_free_port([](uint16_t p) { return net_host(p) == 1; }), 0) << round;
    ASSERT_EQ(net_register_name(String("a")), 101) << round;
    ASSERT_EQ(net_join(String("127.0.0.1"), port), 1) << round;
    net_end_session();
  }
  EXPECT_EQ(live_thread_count(), threads);  // each end joined its thread
  EXPECT_EQ(count_entries("/proc/self/fd"), descriptors);
  EXPECT_EQ(socket_start_count(), starts);
  host.send("finish");
  EXPECT_EQ(host.finish(), "");
}

}  // namespace
