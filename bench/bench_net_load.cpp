// A hosted session under the floods that once kept honest players out or
// dropped them, each for a few seconds: how late an honest pair's texts
// arrive, how long a pair from a machine of its own takes to join and talk,
// and how much memory the host holds.
//
// The host runs in a child process (forked before any thread of this one),
// with its own player Ann; every flood and the honest pair are plain sockets
// on loopback addresses of their own (127.0.0.x, each a machine to the host).
// The honest pair, from 127.0.0.200, sends each other a text every 5 ms that
// carries its sending time; the worst delay is what a player would see.
// Floods:
//   burst     4 senders write 64 broadcasts of 1,024 bytes at once, again and
//             again, to 8 readers that read all the time
//   commands  Ann sends rounds of 100 texts of 1,024 bytes to everybody
//             through net_send_text, to the same 8 readers
//   queries   112 connections from 7 machines send name queries naming Ann
//             as their asker, while Ann asks net_player_name and
//             net_player_id_at of her own
//   crowd     8 machines keep 16 connections each, each registering a player
//             and falling silent, and come back as soon as one is closed
//   ids       64 machines register 256 players over a connection, close it
//             and come again, past every id there is
// Each prints one line: `flood NAME worst_text_ms W join_ms J host_peak_MiB P
// host_end_MiB E` and what the flood itself checks (texts received, wrong
// answers, ids given); the same figures are the benchmark's counters.
// The crowd of 30 machines x 4 connections x 256 named players (30,720),
// registered and silent, with the honest pair beside it:
//   crowd_queries KIND  every crowd connection floods queries of one kind
//                       (count, id of the last named player, name) and reads
//                       the answers
//   crowd_broadcast     one machine broadcasts texts of 1,024 bytes as fast
//                       as the host takes them; every crowd connection reads
//                       all it gets
// The pair joins before the flood and talks through it; a second pair joins
// once the flood is at full strength. Each prints `crowd NAME worst_text_ms
// W median_text_ms M late_texts L/S join_ms J host_peak_MiB P host_end_MiB E`
// (late_texts: of the pair's S texts, those not there 2.5 s after the flood
// ended; join_ms: the second pair's join) and what the flood got.
//   joins   64 honest joins back to back from 8 machines (connect, register,
//           one text through), printing `joins worst_join_ms W
//           joins_over_500ms N`
//   idle    a host with no peers for 5 s, printing `idle cpu_share_percent S`
//   out_of_descriptors  a host whose limit of descriptors is cut to those it
//           holds, while 1,000 connections knock for 5 s, printing
//           `out_of_descriptors cpu_share_percent S`
//   join_wait  a join whose host's listener takes the connection and never
//           answers: the CPU the joining thread takes over its wait, printing
//           `join_wait wait_ms W cpu_ms C`
// A last table, slow_reader, runs one registered reader at a pace from
// 1 KB/s to just under what keeps up with two honest players who each send
// a 1 KB text to everybody every 5 ms; each pace prints `slow_reader
// bytes_per_s R worst_text_ms W honest_texts got/sent host_peak_MiB P
// slow_reader dropped_after_s D` (or `kept`).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "forked_process.h"
#include "net/session_commands.h"
#include "raw_peer.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto FLOOD_TIME = std::chrono::seconds(5);

int64_t now_us() {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

// "127.0.0.<n + 1>": machine n.
std::string machine(int n) { return "127.0.0." + std::to_string(n + 1); }

// The host's resident memory now and at its peak, in KiB.
std::string own_memory() {
  std::ifstream status("/proc/self/status");
  std::string line, rss = "0", peak = "0";
  while (std::getline(status, line)) {
    std::istringstream fields(line);
    std::string key, value;
    fields >> key >> value;
    if (key == "VmRSS:") rss = value;
    if (key == "VmHWM:") peak = value;
  }
  return rss + " " + peak;
}

// The host process: hosts, registers Ann, then does what the lines ask.
std::string host_process(ForkedProcess& parent) {
  create_net_session();
  const uint16_t port = open_on_free_port([](uint16_t p) { return net_host(p) == 1; });
  const auto ann = static_cast<uint16_t>(net_register_name(String("Ann")));
  parent.send(std::to_string(port) + " " + std::to_string(ann));
  for (;;) {
    std::istringstream line(parent.receive(600000));
    std::string what;
    int value = 0;
    line >> what >> value;
    if (what == "send") {  // value texts of 1,024 bytes to everybody
      const String text(std::string(NET_MAX_PAYLOAD, 'a').c_str());
      int sent = 0;
      for (int i = 0; i < value; ++i) sent += net_send_text(ann, 0, text);
      parent.send(std::to_string(sent));
    } else if (what == "ask") {  // Ann asks of her own for value ms
      int asked = 0, wrong = 0;
      const auto until = Clock::now() + std::chrono::milliseconds(value);
      while (Clock::now() < until) {
        asked += 2;
        if (std::string(net_player_name(ann).c_str()) != "Ann") ++wrong;
        if (net_player_id_at(0) != ann) ++wrong;
      }
      parent.send(std::to_string(asked) + " " + std::to_string(wrong));
    } else if (what == "left") {  // the players that left since last asked
      std::string ids;
      for (int32_t id = net_pop_left_player(); id != 0; id = net_pop_left_player()) ids += std::to_string(id) + " ";
      parent.send(ids);
    } else if (what == "memory") {
      parent.send(own_memory());
    } else if (what == "descriptors") {  // no descriptor free from now on
      rlimit limit{};
      getrlimit(RLIMIT_NOFILE, &limit);
      int highest = 0;
      for (int fd = 0; fd < 4096; ++fd) {
        if (fcntl(fd, F_GETFD) != -1) highest = fd;
      }
      limit.rlim_cur = static_cast<rlim_t>(highest + 1);
      setrlimit(RLIMIT_NOFILE, &limit);
      while (dup(0) >= 0) {  // no hole below the limit either
      }
      parent.send("cut");
    } else if (what == "cpu") {  // the CPU time this process has taken, in microseconds
      rusage usage{};
      getrusage(RUSAGE_SELF, &usage);
      const int64_t us = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * int64_t{1000000} + usage.ru_utime.tv_usec +
                         usage.ru_stime.tv_usec;
      parent.send(std::to_string(us));
    } else {
      break;
    }
  }
  destroy_net_session();
  return "";
}

// Asks the host for its memory and ends it: resident and peak, in MiB.
struct HostMemory {
  double end_MiB = 0;
  double peak_MiB = 0;
};
HostMemory end_host(ForkedProcess& host) {
  host.send("memory");
  std::istringstream kib(host.receive());
  host.send("end");
  host.finish();
  double rss = 0, peak = 0;
  kib >> rss >> peak;
  return {rss / 1024, peak / 1024};
}

// Sends a buffer until it is all gone or the time runs out (a held sender
// waits); answers the bytes sent.
size_t send_until(int fd, const std::vector<uint8_t>& bytes, Clock::time_point until) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) break;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) break;
    pollfd wait{fd, POLLOUT, 0};
    poll(&wait, 1, static_cast<int>(std::min<int64_t>(left, 100)));
  }
  return done;
}

// Registers over a peer; the id, 0 when refused or closed.
uint16_t register_over(RawPeer& peer, const char* name, uint8_t anonymous, int timeout_ms = 2000) {
  if (!peer.register_player(name, anonymous)) return 0;
  NetMessage answer;
  while (peer.read_frame(answer, timeout_ms)) {
    if (answer.type() == NET_REGISTER_ANSWER) return answer.to();
  }
  return 0;
}

// Two honest players from a machine of their own.
class HonestPair {
 public:
  // Connects and registers both and has one text go between them; the time
  // that took in ms, -1 when it did not happen by `until`.
  double join(uint16_t port, Clock::time_point until) {
    const auto start = Clock::now();
    while (Clock::now() < until) {
      a_ = RawPeer();
      b_ = RawPeer();
      if (!a_.connect_from(machine(199).c_str(), port) || !b_.connect_from(machine(199).c_str(), port)) continue;
      aid_ = register_over(a_, "honest a", 0);
      bid_ = register_over(b_, "honest b", 0);
      if (aid_ == 0 || bid_ == 0) continue;
      a_.send_frame(NET_TEXT, bid_, aid_, "hi", 2);
      NetMessage got;
      while (b_.read_frame(got, 2000)) {
        if (got.type() == NET_TEXT && got.from() == aid_) {
          return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        }
      }
    }
    return -1;
  }

  // Texts every 5 ms both ways until `until`, then the last ones awaited (2 s
  // at most); the worst delay in ms.
  double talk(Clock::time_point until, std::chrono::milliseconds after = std::chrono::seconds(2)) {
    int64_t worst_us = 0;
    auto next = Clock::now();
    const auto last = until + after;
    while (Clock::now() < until || (received_ < sent_ && Clock::now() < last)) {
      if (Clock::now() >= next && Clock::now() < until) {
        const std::string stamp = std::to_string(now_us());
        a_.send_frame(NET_TEXT, bid_, aid_, stamp.data(), static_cast<int32_t>(stamp.size()));
        b_.send_frame(NET_TEXT, aid_, bid_, stamp.data(), static_cast<int32_t>(stamp.size()));
        sent_ += 2;
        next += std::chrono::milliseconds(5);
      }
      for (RawPeer* peer : {&a_, &b_}) {
        peer->fill(1);
        NetMessage got;
        while (peer->read_frame(got, 0)) {
          if (got.type() != NET_TEXT || (got.from() != aid_ && got.from() != bid_)) continue;  // broadcasts too
          const int64_t delay_us = now_us() - std::atoll(got.text());
          worst_us = std::max<int64_t>(worst_us, delay_us);
          delays_us_.push_back(delay_us);
          ++received_;
        }
      }
    }
    return static_cast<double>(worst_us) / 1000.0;
  }

  double median_ms() {
    if (delays_us_.empty()) return -1;
    std::nth_element(delays_us_.begin(), delays_us_.begin() + static_cast<std::ptrdiff_t>(delays_us_.size() / 2), delays_us_.end());
    return static_cast<double>(delays_us_[delays_us_.size() / 2]) / 1000.0;
  }
  int sent() const { return sent_; }
  int received() const { return received_; }

 private:
  RawPeer a_, b_;
  uint16_t aid_ = 0, bid_ = 0;
  int sent_ = 0, received_ = 0;
  std::vector<int64_t> delays_us_;
};

// Readers that read all the time, counting the texts they get.
class Readers {
 public:
  Readers(uint16_t port, int count) : peers_(static_cast<size_t>(count)) {
    for (int i = 0; i < count; ++i) {
      peers_[i].connect_from(machine(100 + i).c_str(), port);
      register_over(peers_[i], "reader", 0);
    }
    thread_ = std::thread([this] {
      NetMessage got;
      while (!stop_) {
        bool any = false;
        for (RawPeer& peer : peers_) {
          peer.fill(0);
          while (peer.read_frame(got, 0)) {
            if (got.type() == NET_TEXT) ++texts_;
            any = true;
          }
        }
        if (!any) std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
  }
  ~Readers() {
    stop_ = true;
    thread_.join();
  }
  int64_t texts() const { return texts_; }
  // Waits until what is on its way has come: no new text for longer than the
  // host waits for a peer that takes nothing (the honest pair stops reading
  // at the end), 20 s at most.
  void settle() const {
    const auto until = Clock::now() + std::chrono::seconds(20);
    for (int64_t seen = -1; seen != texts_ && Clock::now() < until;) {
      seen = texts_;
      std::this_thread::sleep_for(std::chrono::milliseconds(net_limits.reader_wait_ms + 500));
    }
  }

 private:
  std::vector<RawPeer> peers_;
  std::atomic<bool> stop_{false};
  std::atomic<int64_t> texts_{0};
  std::thread thread_;
};

struct Figures {
  double worst_ms = -1;
  double join_ms = 0;
  std::string extra;
};

// Runs one flood beside a fresh host and an honest pair, and reports.
void run_flood(benchmark::State& state, const char* name,
               const std::function<void(ForkedProcess& host, uint16_t port, uint16_t ann, Clock::time_point until,
                                        std::atomic<bool>& stop, Figures& figures)>& flood) {
  Figures figures;
  HostMemory memory;
  for (auto _ : state) {
    ForkedProcess host(host_process);  // before this process starts a thread
    std::istringstream hello(host.receive());
    int port = 0, ann = 0;
    hello >> port >> ann;
    const auto until = Clock::now() + FLOOD_TIME;
    std::atomic<bool> stop{false};
    std::thread flooding(
        [&] { flood(host, static_cast<uint16_t>(port), static_cast<uint16_t>(ann), until, stop, figures); });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the flood at full strength
    HonestPair pair;
    figures.join_ms = pair.join(static_cast<uint16_t>(port), until);
    if (figures.join_ms >= 0) figures.worst_ms = pair.talk(until);
    stop = true;
    flooding.join();
    figures.extra += " honest_texts " + std::to_string(pair.received()) + "/" + std::to_string(pair.sent());
    memory = end_host(host);
  }
  state.counters["worst_text_ms"] = figures.worst_ms;
  state.counters["join_ms"] = figures.join_ms;
  state.counters["host_peak_MiB"] = memory.peak_MiB;
  state.counters["host_end_MiB"] = memory.end_MiB;
  std::printf("flood %s worst_text_ms %.1f join_ms %.1f host_peak_MiB %.1f host_end_MiB %.1f%s\n", name,
              figures.worst_ms, figures.join_ms, memory.peak_MiB, memory.end_MiB, figures.extra.c_str());
}

// Section 1: bursts of broadcasts far larger than a peer's outgoing buffer.
void burst(benchmark::State& state) {
  run_flood(state, "burst", [](ForkedProcess&, uint16_t port, uint16_t, Clock::time_point until,
                               std::atomic<bool>& stop, Figures& figures) {
    Readers readers(port, 8);
    std::vector<std::thread> senders;
    std::atomic<int64_t> sent{0};
    for (int s = 0; s < 4; ++s) {
      senders.emplace_back([&, s] {
        RawPeer peer;
        peer.connect_from(machine(10 + s).c_str(), port);
        const uint16_t id = register_over(peer, "sender", 1);  // anonymous: it gets no broadcasts
        std::vector<uint8_t> bytes;
        const std::string text(NET_MAX_PAYLOAD, 'b');
        for (int i = 0; i < 64; ++i) {
          NetMessage frame;
          build_message(frame, NET_TEXT, NET_ID_EVERYBODY, id, text.data(), NET_MAX_PAYLOAD);
          bytes.insert(bytes.end(), frame.bytes, frame.bytes + frame.frame_size());
        }
        for (size_t done = bytes.size(); !stop && done == bytes.size();) {
          done = send_until(peer.fd(), bytes, until);
          sent += static_cast<int64_t>(done) / (NET_MAX_PAYLOAD + 8);  // whole frames only
        }
      });
    }
    for (std::thread& t : senders) t.join();
    readers.settle();
    figures.extra = " reader_texts " + std::to_string(readers.texts()) + "/" + std::to_string(8 * sent.load());
  });
}

// Section 1: the host's own commands send 100 long texts to everybody, again and again.
void commands(benchmark::State& state) {
  run_flood(state, "commands", [](ForkedProcess& host, uint16_t port, uint16_t, Clock::time_point until,
                                  std::atomic<bool>& stop, Figures& figures) {
    Readers readers(port, 8);
    int rounds = 0, sent = 0;
    while (!stop && Clock::now() < until) {
      host.send("send 100");
      sent += std::atoi(host.receive().c_str());
      ++rounds;
    }
    readers.settle();
    figures.extra = " commands_sent " + std::to_string(sent) + "/" + std::to_string(rounds * 100) +
                    " reader_texts " + std::to_string(readers.texts()) + "/" + std::to_string(8 * sent);
  });
}

// Section 2: strangers' queries that name Ann as their asker.
void queries(benchmark::State& state) {
  run_flood(state, "queries", [](ForkedProcess& host, uint16_t port, uint16_t ann, Clock::time_point until,
                                 std::atomic<bool>& stop, Figures& figures) {
    std::vector<std::thread> askers;
    for (int m = 0; m < 7; ++m) {
      askers.emplace_back([&, m] {
        std::vector<RawPeer> peers(16);
        for (RawPeer& peer : peers) peer.connect_from(machine(20 + m).c_str(), port);
        std::vector<uint8_t> bytes;
        for (int i = 0; i < 64; ++i) {
          NetMessage query;
          build_value_message(query, NET_NAME_QUERY, NET_ID_HOST, ann, ann);
          bytes.insert(bytes.end(), query.bytes, query.bytes + query.frame_size());
        }
        while (!stop && Clock::now() < until) {
          for (RawPeer& peer : peers) send_until(peer.fd(), bytes, until);
        }
      });
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    host.send("ask " + std::to_string(std::max<int64_t>(left - 200, 100)));
    std::istringstream asked(host.receive());
    int calls = 0, wrong = 0;
    asked >> calls >> wrong;
    for (std::thread& t : askers) t.join();
    figures.extra = " own_answers " + std::to_string(calls) + " wrong " + std::to_string(wrong);
  });
}

// Whether the host has closed the connection (the crowd reads nothing else).
bool closed(const RawPeer& peer) {
  pollfd wait{peer.fd(), POLLIN, 0};
  if (poll(&wait, 1, 0) <= 0) return false;
  char byte;
  const ssize_t n = recv(peer.fd(), &byte, 1, MSG_DONTWAIT | MSG_PEEK);
  return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

// Keeps `per_machine` registered, silent connections from each machine,
// opening a new one whenever one is closed; answers the connections made.
int64_t keep_crowd(uint16_t port, int first_machine, int machines, int per_machine, int players,
                   Clock::time_point until, std::atomic<bool>& stop, std::atomic<int64_t>& ids) {
  std::vector<std::thread> threads;
  std::atomic<int64_t> made{0};
  for (int m = 0; m < machines; ++m) {
    threads.emplace_back([&, m] {
      std::vector<RawPeer> peers(static_cast<size_t>(per_machine));
      while (!stop && Clock::now() < until) {
        for (RawPeer& peer : peers) {
          if (peer.fd() >= 0 && !closed(peer)) continue;
          peer = RawPeer();
          if (!peer.connect_from(machine(first_machine + m).c_str(), port)) continue;
          ++made;
          for (int p = 0; p < players; ++p) peer.register_player("crowd", 1);
          NetMessage answer;
          for (int p = 0; p < players && peer.read_frame(answer, 1000);) {
            if (answer.type() != NET_REGISTER_ANSWER) continue;
            if (answer.to() != 0) ++ids;
            ++p;
          }
          if (players > 1) peer.close_now();  // and come again
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  for (std::thread& t : threads) t.join();
  return made;
}

// Section 3: eight machines fill the table with silent players and come back.
void crowd(benchmark::State& state) {
  run_flood(state, "crowd", [](ForkedProcess&, uint16_t port, uint16_t, Clock::time_point until,
                               std::atomic<bool>& stop, Figures& figures) {
    std::atomic<int64_t> ids{0};
    const int64_t made = keep_crowd(port, 30, 8, 16, 1, until, stop, ids);
    figures.extra = " crowd_connections " + std::to_string(made);
  });
}

// Section 3: sixty-four machines register past every id there is.
void ids(benchmark::State& state) {
  run_flood(state, "ids", [](ForkedProcess&, uint16_t port, uint16_t, Clock::time_point until,
                             std::atomic<bool>& stop, Figures& figures) {
    std::atomic<int64_t> given{0};
    keep_crowd(port, 40, 64, 1, 256, until, stop, given);
    figures.extra = " flood_ids_given " + std::to_string(given.load());
  });
}

// The crowd: 30 machines, 4 connections each, 256 named players over each
// connection, all registered before the flood begins.
class Crowd {
 public:
  static constexpr int MACHINES = 30, CONNECTIONS = 4, PLAYERS = 256;

  explicit Crowd(uint16_t port) : peers_(MACHINES * CONNECTIONS), ids_(peers_.size()) {
    std::vector<std::thread> joining;
    for (int m = 0; m < MACHINES; ++m) {
      joining.emplace_back([&, m] {
        for (int c = 0; c < CONNECTIONS; ++c) {
          const size_t i = static_cast<size_t>(m * CONNECTIONS + c);
          peers_[i].connect_from(machine(60 + m).c_str(), port);
          std::vector<uint8_t> bytes;
          for (int p = 0; p < PLAYERS; ++p) {
            NetMessage frame;
            build_registration(frame, -1, NET_ID_QUEUED, 0, 0, "crowd");
            bytes.insert(bytes.end(), frame.bytes, frame.bytes + frame.frame_size());
          }
          send_until(peers_[i].fd(), bytes, Clock::now() + std::chrono::seconds(30));
          NetMessage answer;
          while (ids_[i].size() < PLAYERS && peers_[i].read_frame(answer, 10000)) {
            if (answer.type() == NET_REGISTER_ANSWER && answer.to() != 0) ids_[i].push_back(answer.to());
            if (answer.type() == NET_REGISTER_ANSWER && answer.to() == 0) break;
          }
        }
      });
    }
    for (std::thread& t : joining) t.join();
  }
  ~Crowd() { stop(); }

  int64_t registered() const {
    int64_t n = 0;
    for (const auto& ids : ids_) n += static_cast<int64_t>(ids.size());
    return n;
  }
  uint16_t last_id() const {
    uint16_t last = 0;
    for (const auto& ids : ids_) {
      if (!ids.empty()) last = std::max(last, ids.back());
    }
    return last;
  }

  // One thread a machine: each round, every connection of the machine gets
  // `batch(connection's first id)` sent (nothing when empty) and has what
  // came read and counted.
  void run(const std::function<std::vector<uint8_t>(uint16_t)>& batch, Clock::time_point until) {
    for (int m = 0; m < MACHINES; ++m) {
      threads_.emplace_back([this, m, batch, until] {
        std::vector<std::vector<uint8_t>> batches;
        for (int c = 0; c < CONNECTIONS; ++c) {
          const auto& ids = ids_[static_cast<size_t>(m * CONNECTIONS + c)];
          batches.push_back(ids.empty() ? std::vector<uint8_t>() : batch(ids.front()));
        }
        uint8_t sink[65536];
        while (!stop_) {
          for (int c = 0; c < CONNECTIONS; ++c) {
            RawPeer& peer = peers_[static_cast<size_t>(m * CONNECTIONS + c)];
            if (!batches[c].empty() && Clock::now() < until) {
              send_until(peer.fd(), batches[c], Clock::now() + std::chrono::milliseconds(20));
            }
            for (ssize_t n = 1; n > 0;) {
              n = recv(peer.fd(), sink, sizeof sink, MSG_DONTWAIT);
              if (n > 0) bytes_ += n;
            }
          }
          if (batches[0].empty() || Clock::now() >= until) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
      });
    }
  }
  void stop() {
    stop_ = true;
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }
  int64_t bytes_read() const { return bytes_; }

 private:
  std::vector<RawPeer> peers_;
  std::vector<std::vector<uint16_t>> ids_;
  std::vector<std::thread> threads_;
  std::atomic<bool> stop_{false};
  std::atomic<int64_t> bytes_{0};
};

// One crowd flood beside a fresh host and the honest pair, which joins
// before the flood and talks through it; a second pair joins once the flood
// is at full strength (join_ms).
void run_crowd(benchmark::State& state, const std::string& name,
               const std::function<std::string(Crowd& crowd, uint16_t port, Clock::time_point until)>& flood) {
  double worst_ms = -1, median_ms = -1, join_ms = -1;
  int late = 0, sent = 0;
  std::string extra;
  HostMemory memory;
  for (auto _ : state) {
    ForkedProcess host(host_process);  // before this process starts a thread
    std::istringstream hello(host.receive());
    int port = 0;
    hello >> port;
    Crowd crowd(static_cast<uint16_t>(port));
    HonestPair pair, latecomers;
    const auto until = Clock::now() + FLOOD_TIME;
    if (pair.join(static_cast<uint16_t>(port), until) < 0) continue;
    std::string got;
    std::thread flooding([&] { got = flood(crowd, static_cast<uint16_t>(port), until); });
    std::thread joining([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the flood at full strength
      join_ms = latecomers.join(static_cast<uint16_t>(port), until);
    });
    worst_ms = pair.talk(until, std::chrono::milliseconds(2500));
    median_ms = pair.median_ms();
    late = pair.sent() - pair.received();
    sent = pair.sent();
    joining.join();
    flooding.join();
    crowd.stop();
    extra = " crowd_players " + std::to_string(crowd.registered()) + got;
    memory = end_host(host);
  }
  state.counters["worst_text_ms"] = worst_ms;
  state.counters["host_peak_MiB"] = memory.peak_MiB;
  std::printf("crowd %s worst_text_ms %.1f median_text_ms %.1f late_texts %d/%d join_ms %.1f host_peak_MiB %.1f "
              "host_end_MiB %.1f%s\n",
              name.c_str(), worst_ms, median_ms, late, sent, join_ms, memory.peak_MiB, memory.end_MiB, extra.c_str());
}

// Every crowd connection floods queries of one kind (state.range(0): 101
// count, 102 id of the last named player, 103 name) and reads the answers.
void crowd_queries(benchmark::State& state) {
  const auto type = static_cast<uint8_t>(state.range(0));
  const char* kind = type == NET_COUNT_QUERY ? "count" : type == NET_ID_QUERY ? "id_at" : "name";
  run_crowd(state, std::string("queries_") + kind, [type](Crowd& crowd, uint16_t, Clock::time_point until) {
    const uint16_t last = crowd.last_id();
    const auto index = static_cast<uint16_t>(crowd.registered() - 1);
    crowd.run([&](uint16_t own) {
      std::vector<uint8_t> bytes;
      for (int i = 0; i < 64; ++i) {
        NetMessage query;
        if (type == NET_COUNT_QUERY) build_message(query, type, NET_ID_HOST, own, nullptr, 0);
        else build_value_message(query, type, NET_ID_HOST, own, type == NET_ID_QUERY ? index : last);
        bytes.insert(bytes.end(), query.bytes, query.bytes + query.frame_size());
      }
      return bytes;
    }, until);
    std::this_thread::sleep_until(until);
    return " answer_bytes " + std::to_string(crowd.bytes_read());
  });
}

// One machine broadcasts as fast as the host takes; the crowd reads it all.
void crowd_broadcast(benchmark::State& state) {
  run_crowd(state, "broadcast", [](Crowd& crowd, uint16_t port, Clock::time_point until) {
    crowd.run([](uint16_t) { return std::vector<uint8_t>(); }, until);
    RawPeer caster;
    caster.connect_from(machine(150).c_str(), port);
    const uint16_t id = register_over(caster, "caster", 1);
    std::vector<uint8_t> bytes;
    const std::string text(NET_MAX_PAYLOAD, 'c');
    for (int i = 0; i < 16; ++i) {
      NetMessage frame;
      build_message(frame, NET_TEXT, NET_ID_EVERYBODY, id, text.data(), NET_MAX_PAYLOAD);
      bytes.insert(bytes.end(), frame.bytes, frame.bytes + frame.frame_size());
    }
    int64_t sent = 0;
    while (Clock::now() < until) sent += static_cast<int64_t>(send_until(caster.fd(), bytes, until)) / (NET_MAX_PAYLOAD + 8);
    return " broadcasts " + std::to_string(sent) + " crowd_MiB_read " + std::to_string(crowd.bytes_read() >> 20);
  });
}

// 64 honest joins back to back from 8 machines: the connects go out at
// once, then each registers and sends one text through the host to itself.
void joins(benchmark::State& state) {
  double worst_ms = 0;
  int slow = 0;
  for (auto _ : state) {
    ForkedProcess host(host_process);
    std::istringstream hello(host.receive());
    int port = 0;
    hello >> port;
    constexpr int JOINS = 64;
    std::vector<RawPeer> joined;
    const auto start = Clock::now();
    for (int i = 0; i < JOINS; ++i) {
      const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      sockaddr_in own{}, to{};
      own.sin_family = to.sin_family = AF_INET;
      inet_pton(AF_INET, machine(80 + i % 8).c_str(), &own.sin_addr);
      to.sin_port = htons(static_cast<uint16_t>(port));
      to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      bind(fd, reinterpret_cast<sockaddr*>(&own), sizeof own);
      connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
      joined.emplace_back(fd);
    }
    std::vector<std::thread> joining;
    std::vector<double> took(JOINS, -1);
    for (int i = 0; i < JOINS; ++i) {
      joining.emplace_back([&, i] {
        pollfd wait{joined[i].fd(), POLLOUT, 0};
        if (poll(&wait, 1, 10000) != 1) return;
        const int flags = fcntl(joined[i].fd(), F_GETFL);
        fcntl(joined[i].fd(), F_SETFL, flags & ~O_NONBLOCK);
        const uint16_t id = register_over(joined[i], "joiner", 0, 10000);
        if (id == 0) return;
        joined[i].send_frame(NET_TEXT, id, id, "me", 2);
        NetMessage got;
        while (joined[i].read_frame(got, 10000)) {
          if (got.type() == NET_TEXT && got.from() == id) {
            took[i] = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            return;
          }
        }
      });
    }
    for (std::thread& t : joining) t.join();
    worst_ms = 0;
    slow = 0;
    for (double ms : took) {
      worst_ms = ms < 0 ? 1e9 : std::max(worst_ms, ms);
      slow += ms < 0 || ms > 500;
    }
    end_host(host);
  }
  state.counters["worst_join_ms"] = worst_ms;
  std::printf("joins worst_join_ms %.1f joins_over_500ms %d\n", worst_ms, slow);
}

// The share of one core the host's process takes over 5 s, once settled.
double cpu_share_percent(ForkedProcess& host) {
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // settled
  host.send("cpu");
  const int64_t before_us = std::atoll(host.receive().c_str());
  const auto start = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(5));
  host.send("cpu");
  const int64_t after_us = std::atoll(host.receive().c_str());
  const double wall_us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
  return 100.0 * static_cast<double>(after_us - before_us) / wall_us;
}

// A hosted session nobody joins: the share of one core its process takes.
void idle(benchmark::State& state) {
  double share = -1;
  for (auto _ : state) {
    ForkedProcess host(host_process);
    host.receive();
    share = cpu_share_percent(host);
    end_host(host);
  }
  state.counters["cpu_share_percent"] = share;
  std::printf("idle cpu_share_percent %.2f\n", share);
}

// The share of a core a host takes while it has no descriptor free and 1,000
// connections wait to be accepted.
void out_of_descriptors(benchmark::State& state) {
  double share = -1;
  for (auto _ : state) {
    ForkedProcess host(host_process);
    std::istringstream hello(host.receive());
    int port = 0;
    hello >> port;
    host.send("descriptors");
    host.receive();
    std::vector<int> knocking;
    for (int i = 0; i < 1000; ++i) {  // without waiting: past the listener's queue a connect would
      const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      sockaddr_in to{};
      to.sin_family = AF_INET;
      to.sin_port = htons(static_cast<uint16_t>(port));
      inet_pton(AF_INET, machine(1 + i % 100).c_str(), &to.sin_addr);
      if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS) {
        close(fd);
        continue;
      }
      knocking.push_back(fd);
    }
    share = cpu_share_percent(host);
    for (int fd : knocking) close(fd);
    host.send("end");
    host.finish();
  }
  state.counters["cpu_share_percent"] = share;
  std::printf("out_of_descriptors cpu_share_percent %.2f\n", share);
}

// A join whose host never answers: the CPU its thread takes while it waits
// (answer_wait_ms, 5 s), measured in a process of its own.
void join_wait(benchmark::State& state) {
  double wait_ms = -1, cpu_ms = -1;
  for (auto _ : state) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener, 4);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const int port = ntohs(address.sin_port);
    ForkedProcess joining([port](ForkedProcess& parent) {
      create_net_session();
      rusage before{}, after{};
      getrusage(RUSAGE_THREAD, &before);
      const auto start = Clock::now();
      net_join(String("127.0.0.1"), port);
      const double wall = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      getrusage(RUSAGE_THREAD, &after);
      const auto us = [](const rusage& u) {
        return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * int64_t{1000000} + u.ru_utime.tv_usec + u.ru_stime.tv_usec;
      };
      parent.send(std::to_string(wall) + " " + std::to_string(static_cast<double>(us(after) - us(before)) / 1000));
      destroy_net_session();
      return std::string();
    });
    std::istringstream figures(joining.receive(60000));
    figures >> wait_ms >> cpu_ms;
    joining.finish();
    close(listener);
  }
  state.counters["cpu_ms"] = cpu_ms;
  std::printf("join_wait wait_ms %.0f cpu_ms %.2f\n", wait_ms, cpu_ms);
}

// The pace of the session: one registered reader takes `rate` bytes a
// second (state.range(0)), beside two honest players from a machine of their
// own who each send a text of 1 KB to everybody every 5 ms (about 413 KB/s
// for the reader to take together) and read all the time. The reader holds
// the honest players only once the kernel's buffers on its way (some MB) are
// full, and is then dropped within T; a run ends 2 s after that, or after
// 20 s when it is kept.
void slow_reader(benchmark::State& state) {
  const int64_t rate = state.range(0);
  double worst_ms = -1, dropped_after_s = -1;
  int sent = 0, received = 0;
  HostMemory memory;
  for (auto _ : state) {
    ForkedProcess host(host_process);  // before this process starts a thread
    std::istringstream hello(host.receive());
    int port = 0;
    hello >> port;
    RawPeer slow, a, b;
    slow.connect_from(machine(50).c_str(), static_cast<uint16_t>(port), 4096);
    a.connect_from(machine(199).c_str(), static_cast<uint16_t>(port));
    b.connect_from(machine(199).c_str(), static_cast<uint16_t>(port));
    const uint16_t slow_id = register_over(slow, "slow", 0);
    const uint16_t aid = register_over(a, "honest a", 0), bid = register_over(b, "honest b", 0);
    const auto start = Clock::now();
    std::atomic<bool> stop{false};
    std::atomic<int64_t> dropped_us{-1};
    std::thread reading([&] {  // the slow reader: its share every 10 ms
      std::vector<char> sink(65536);
      double credit = 0;
      while (!stop) {
        credit += static_cast<double>(rate) / 100;
        while (credit >= 1) {
          const ssize_t n = recv(slow.fd(), sink.data(), std::min<size_t>(sink.size(), static_cast<size_t>(credit)), MSG_DONTWAIT);
          if (n <= 0) break;
          credit -= static_cast<double>(n);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
    std::thread watching([&] {  // the host's word that the slow reader left
      while (!stop && dropped_us < 0) {
        host.send("left");
        std::istringstream ids(host.receive());
        for (int id = 0; ids >> id;) {
          if (id == slow_id) dropped_us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    });
    int64_t worst_us = 0;
    auto next = Clock::now();
    auto until = start + std::chrono::seconds(20);
    auto last = until + std::chrono::seconds(2);
    while (Clock::now() < until || (received < sent && Clock::now() < last)) {
      if (dropped_us >= 0 && until > start + std::chrono::microseconds(dropped_us) + std::chrono::seconds(2)) {
        until = start + std::chrono::microseconds(dropped_us) + std::chrono::seconds(2);
        last = until + std::chrono::seconds(2);
      }
      if (Clock::now() >= next && Clock::now() < until) {
        std::string text = std::to_string(now_us());
        text.resize(1000, ' ');
        a.send_frame(NET_TEXT, NET_ID_EVERYBODY, aid, text.data(), 1000);
        b.send_frame(NET_TEXT, NET_ID_EVERYBODY, bid, text.data(), 1000);
        sent += 2;
        next += std::chrono::milliseconds(5);
      }
      for (RawPeer* peer : {&a, &b}) {
        peer->fill(1);
        NetMessage got;
        while (peer->read_frame(got, 0)) {
          if (got.type() != NET_TEXT || (got.from() != aid && got.from() != bid)) continue;
          worst_us = std::max<int64_t>(worst_us, now_us() - std::atoll(got.text()));
          ++received;
        }
      }
    }
    stop = true;
    reading.join();
    watching.join();
    worst_ms = static_cast<double>(worst_us) / 1000.0;
    dropped_after_s = dropped_us >= 0 ? static_cast<double>(dropped_us) / 1e6 : -1;
    memory = end_host(host);
  }
  state.counters["worst_text_ms"] = worst_ms;
  state.counters["host_peak_MiB"] = memory.peak_MiB;
  const std::string kept = dropped_after_s < 0 ? "kept" : "dropped_after_s " + std::to_string(dropped_after_s).substr(0, 4);
  std::printf("slow_reader bytes_per_s %lld worst_text_ms %.1f honest_texts %d/%d host_peak_MiB %.1f slow_reader %s\n",
              static_cast<long long>(rate), worst_ms, received, sent, memory.peak_MiB, kept.c_str());
}

void raise_descriptor_limit() {
  rlimit limit;
  getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

const bool limit_raised = (raise_descriptor_limit(), true);

}  // namespace

BENCHMARK(burst)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(commands)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(queries)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(crowd)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ids)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(crowd_queries)->Arg(NET_COUNT_QUERY)->Arg(NET_ID_QUERY)->Arg(NET_NAME_QUERY)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(crowd_broadcast)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(joins)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(idle)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(out_of_descriptors)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(join_wait)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
// From 1 KB/s to just under the honest players' 413 KB/s.
BENCHMARK(slow_reader)->Arg(1024)->Arg(65536)->Arg(262144)->Arg(393216)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
