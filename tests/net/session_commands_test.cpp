#include "net/session_commands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "forked_process.h"
#include "session_fixture.h"

namespace {

constexpr const char* UNRESOLVABLE = "bad..name.invalid";

// The text waiting for a local player, polled for; "" when none came.
std::string next_message(uint16_t id) {
  std::string text;
  wait_until([&] { return !(text = net_get_message(id).c_str()).empty(); });
  return text;
}

// Commands wait for the host's answers as long as a busy machine may need;
// only a failing run waits that long.
class Session : public ::testing::Test {
 protected:
  void SetUp() override {
    net_limits.answer_wait_ms = PATIENCE_MS;
    create_net_session();
  }
  void TearDown() override {
    destroy_net_session();
    net_limits = NetLimits{};
  }
};

TEST_F(Session, WithoutASessionCommandsFailAtOnceAndLeaveNothing) {
  const int32_t threads = live_thread_count();
  EXPECT_EQ(net_register_name(String("Ann")), 0);
  EXPECT_EQ(net_session->local_players.count, 0);
  EXPECT_EQ(net_send_text(101, 102, String("hi")), 0);
  EXPECT_EQ(net_player_count(), 0);
  EXPECT_EQ(net_player_id_at(0), 0);
  EXPECT_STREQ(net_player_name(101).c_str(), "NO_DATA");
  EXPECT_STREQ(net_get_message(101).c_str(), "");
  EXPECT_EQ(net_pop_left_player(), 0);
  EXPECT_EQ(net_is_running(), 0);
  net_remove_player(101);

  // A join that cannot resolve its host starts no thread and keeps no start of the layer.
  const int32_t starts = socket_start_count();
  EXPECT_EQ(net_join(String(UNRESOLVABLE), 0), 0);
  EXPECT_EQ(net_is_running(), 0);
  EXPECT_EQ(socket_start_count(), starts);
  EXPECT_EQ(live_thread_count(), threads);
}

// A plain listening socket on 127.0.0.1:port that never accepts; -1 when the
// port is taken.
int listen_on(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(fd, 4) == 0) return fd;
  close(fd);
  return -1;
}

// A host or a join that fails says so, once, in one line with the reason.
TEST_F(Session, AFailedHostOrJoinSaysWhyInOneLine) {
  // A port somebody else listens on; a host that never answers; one that
  // refuses the joining process its id.
  int busy = -1, silent = -1, refusing_host = -1;
  const uint16_t busy_port = open_on_free_port([&](uint16_t p) { return (busy = listen_on(p)) >= 0; });
  const uint16_t quiet = open_on_free_port([&](uint16_t p) { return (silent = listen_on(p)) >= 0; });
  const uint16_t refuser = open_on_free_port([&](uint16_t p) { return (refusing_host = listen_on(p)) >= 0; });
  ASSERT_NE(busy_port, 0);
  ASSERT_NE(quiet, 0);
  ASSERT_NE(refuser, 0);
  RefusingPort refusing;
  net_limits.answer_wait_ms = 50;  // no answer ever comes
  const std::string p = std::to_string(refusing.port()), q = std::to_string(quiet), r = std::to_string(refuser);
  struct Case {
    std::function<int32_t()> start;
    std::string line;
  };
  const Case cases[] = {
      {[&] { return net_host(busy_port); },
       "can't host a session on port " + std::to_string(busy_port) + ": address already in use\n"},
      {[&] { return net_join(String("127.0.0.1"), refusing.port()); },
       "can't join \"127.0.0.1\" on port " + p + ": connection refused\n"},
      {[] { return net_join(String(UNRESOLVABLE), 0); }, "can't join \"" + std::string(UNRESOLVABLE) + "\" on port 27910: no such host\n"},
      {[&] { return net_join(String("127.0.0.1"), quiet); }, "can't join \"127.0.0.1\" on port " + q + ": the host did not answer\n"},
      {[&] {
         std::thread host([&] {
           RawPeer peer(accept(refusing_host, nullptr, nullptr));
           NetMessage frame;
           if (peer.read_frame(frame) && frame.type() == NET_REGISTER) {
             peer.send_frame(NET_REGISTER_ANSWER, 0, NET_ID_HOST);
           }
           peer.closed_within(PATIENCE_MS);
         });
         net_limits.answer_wait_ms = 60000;  // the refusal, not the wait, must end the join
         const int32_t joined = net_join(String("127.0.0.1"), refuser);
         net_limits.answer_wait_ms = 50;
         host.join();
         return joined;
       },
       "can't join \"127.0.0.1\" on port " + r + ": the host refused it\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    testing::internal::CaptureStdout();
    EXPECT_EQ(c.start(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
    EXPECT_EQ(net_is_running(), 0);
  }
  close(busy);
  close(silent);
  close(refusing_host);
}

TEST_F(Session, HostingAgainOnThePortStartsIdsAt101) {
  const uint16_t port = open_on_free_port([](uint16_t p) { return net_host(p) == 1; });
  ASSERT_NE(port, 0);
  EXPECT_EQ(net_is_running(), 1);
  EXPECT_EQ(net_register_name(String("a")), 101);
  EXPECT_EQ(net_register_name(String("b")), 102);
  ASSERT_EQ(net_host(port), 1);
  EXPECT_EQ(net_register_name(String("c")), 101);
  EXPECT_EQ(net_player_count(), 1);  // the host's own anonymous id is not counted
  net_end_session();
  EXPECT_EQ(net_is_running(), 0);
}

// (A number above 65535 is no port: tests/net/port_number_test.)
TEST_F(Session, PortsBelowOneAreTheDefaultPort) {
  for (int32_t port : {0, -5}) {
    SCOPED_TRACE(port);
    // Another copy of the suite may hold the default port a moment: it is
    // waited for. Something that keeps it skips the case.
    const bool hosted = wait_until([port] {
      RawPeer probe;
      return !probe.connect_to(NET_DEFAULT_PORT) && net_host(port) == 1;
    });
    if (!hosted) GTEST_SKIP() << "something else listens on the default port";
    RawPeer host;
    EXPECT_TRUE(host.connect_to(NET_DEFAULT_PORT));
    net_end_session();
  }
}

TEST_F(Session, TextsReachTheirAddresseeAndLongOnesAreRefused) {
  ASSERT_NE(open_on_free_port([](uint16_t p) { return net_host(p) == 1; }), 0);
  const uint16_t ann = static_cast<uint16_t>(net_register_name(String("Ann")));
  const uint16_t bob = static_cast<uint16_t>(net_register_name(String("Bob")));
  ASSERT_NE(ann, 0);
  ASSERT_NE(bob, 0);
  const std::string longest(1024, 'x');
  EXPECT_EQ(net_send_text(bob, ann, String((longest + "y").c_str())), 0);
  EXPECT_EQ(net_send_text(bob, ann, String(longest.c_str())), 1);
  EXPECT_EQ(next_message(ann), longest);
  EXPECT_EQ(net_get_last_sender(), bob);

  // Addressee 0 is everybody named but the sender.
  EXPECT_EQ(net_send_text(ann, 0, String("all")), 1);
  EXPECT_EQ(net_send_text(bob, ann, String("after")), 1);
  EXPECT_EQ(next_message(bob), "all");
  EXPECT_EQ(next_message(ann), "after");
}

uint32_t waits_given_up() {
  return under_mutex([](NetSession& s) { return s.waits_given_up; });
}

// The named players in the host's registry, as its count answer gives them.
int32_t named_players() {
  return under_mutex([](NetSession& s) {
    int32_t named = 0;
    for (NetPlayer* p = s.remote_players.head; p; p = p->next) named += !p->anonymous && net_id_assigned(p->id);
    return named;
  });
}

uint16_t own_id() {
  return under_mutex([](NetSession& s) { return s.own_player_id; });
}

// The id of the first named player in the host's registry.
uint16_t first_named() {
  return under_mutex([](NetSession& s) -> uint16_t {
    for (NetPlayer* p = s.remote_players.head; p; p = p->next) {
      if (!p->anonymous) return p->id;
    }
    return 0;
  });
}

bool registers(const char* name) {
  const auto id = static_cast<uint16_t>(net_register_name(String(name)));
  return net_id_assigned(id) && std::string(net_player_name(id).c_str()) == name;
}

// Every refusal is answered at once, and the next request of its kind from
// the same process gets its own answer: no wait runs out (each would count
// in waits_given_up) and the answer is the right one. A case first makes the
// host refuse, then puts things right again. A wait here runs out after 5 s,
// far longer than an idle host takes to answer, so an unanswered refusal
// shows at once.
TEST_F(Session, EveryRefusalIsAnsweredAndTheNextRequestOfItsKindGetsItsOwnAnswer) {
  net_limits.players_per_connection = 8;
  net_limits.answer_wait_ms = 5000;
  ASSERT_NE(open_on_free_port([](uint16_t p) { return net_host(p) == 1; }), 0);
  std::vector<int32_t> filled;
  struct Case {
    const char* reason;
    std::function<void()> refuse;
    std::function<bool()> refused;  // the refused request answers its failure value
    std::function<void()> restore;
    std::function<bool()> answered;  // the next one gets its own answer
  };
  const auto forget_own = [] { net_remove_player(own_id()); };
  const auto nothing = [] {};
  const Case cases[] = {
      {"the first query's own registration while the lobby is closed", [] { net_set_accepting(0); },
       [] { return net_player_count() == 0; }, [] { net_set_accepting(1); },
       [] { return net_player_count() == named_players(); }},
      {"a registration when no id is free",
       [] { under_mutex([](NetSession& s) { return s.next_player_id = NET_ID_LAST + 1; }); },
       [] { return net_register_name(String("None")) == 0; },
       [] { under_mutex([](NetSession& s) { return s.next_player_id = 150; }); }, [] { return registers("Free"); }},
      {"a registration while the lobby is closed", [] { net_set_accepting(0); },
       [] { return net_register_name(String("Shut")) == 0; }, [] { net_set_accepting(1); },
       [] { return registers("Open"); }},
      {"a registration past the connection's share",
       [&] {
         for (int32_t id = 1; id != 0 && filled.size() < 16;) {
           id = net_register_name(String("Fill"));
           filled.push_back(id);
         }
       },
       [&] { return filled.back() == 0; }, [&] { net_remove_player(filled[0]); }, [] { return registers("Again"); }},
      {"a count whose asker the host no longer knows", forget_own, [] { return net_player_count() == 0; }, nothing,
       [] { return net_player_count() == named_players(); }},
      {"an id query whose asker the host no longer knows", forget_own, [] { return net_player_id_at(0) == 0; },
       nothing, [] { return net_player_id_at(0) == first_named(); }},
      {"a name query whose asker the host no longer knows", forget_own,
       [] { return std::string(net_player_name(150).c_str()) == "NO_DATA"; }, nothing,
       [] { return std::string(net_player_name(150).c_str()) == "Free"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    c.refuse();
    EXPECT_TRUE(c.refused());
    ASSERT_EQ(waits_given_up(), 0u) << "a refusal is answered at once: no command waits it out";
    c.restore();
    EXPECT_TRUE(c.answered());
    ASSERT_EQ(waits_given_up(), 0u);
  }
}

// The host's own player sends more of the longest texts to everybody than
// every buffer on the way to a reader can hold, while that reader reads
// nothing; then it reads. It gets every text, in order, and keeps its
// session: a text that finds no room waits, it is never dropped.
TEST_F(Session, MoreLongTextsThanTheBuffersHoldAllReachAReaderThatCatchesUp) {
  constexpr int TEXTS = 8000;  // 8 MB; the kernel's buffers on the way to a reader hold some 3 to 4
  net_limits.reader_wait_ms = PATIENCE_MS;  // the reader pauses: how long it may is not what is tested
  const uint16_t port = open_on_free_port([](uint16_t p) { return net_host(p) == 1; });
  ASSERT_NE(port, 0);
  const auto ann = static_cast<uint16_t>(net_register_name(String("Ann")));
  ASSERT_NE(ann, 0);
  RawPeer bob;
  ASSERT_TRUE(bob.connect_to(port, 4096));
  ASSERT_TRUE(bob.register_player("Bob"));
  NetMessage frame;
  ASSERT_TRUE(bob.read_frame(frame));
  ASSERT_EQ(frame.type(), NET_REGISTER_ANSWER);
  const uint16_t bob_id = frame.to();
  std::atomic<bool> all_sent{false};
  int got = 0;
  std::thread reader([&] {
    // Until the texts fill the queue to the host, or all went.
    wait_until([&] {
      return all_sent || under_mutex([](NetSession& s) {
               return s.to_host.size() + s.to_host_unsent + NET_MESSAGE_SIZE > static_cast<size_t>(net_limits.outgoing_bytes);
             });
    });
    while (got < TEXTS && bob.read_frame(frame)) {
      if (frame.type() == NET_TEXT && frame.to() == bob_id && std::atoi(frame.text()) == got) ++got;
    }
  });
  int sent = 0;
  for (int i = 0; i < TEXTS; ++i) {
    std::string text = std::to_string(i);
    text.resize(NET_MAX_PAYLOAD, '.');
    sent += net_send_text(ann, 0, String(text.c_str()));
  }
  all_sent = true;
  reader.join();
  EXPECT_EQ(sent, TEXTS);
  EXPECT_EQ(got, TEXTS);
  EXPECT_EQ(net_pop_left_player(), 0);
}

// Two processes: this one hosts with Ann; the other joins with Bob and Cy.
TEST_F(Session, TwoProcessesRegisterTalkAskAndLeave) {
  ForkedProcess joiner([](ForkedProcess& parent) {
    std::string report;
    const std::string port = parent.receive();
    CHECK_IN(report, net_join(String("127.0.0.1"), std::stoi(port)) == 1);
    const uint16_t bob = static_cast<uint16_t>(net_register_name(String("Bob")));
    CHECK_IN(report, bob == 103);  // 101 Ann, 102 this process's own id
    parent.send(std::to_string(bob));
    CHECK_IN(report, next_message(bob) == "one");
    CHECK_IN(report, next_message(bob) == "two");
    CHECK_IN(report, net_get_last_sender() == 101);
    CHECK_IN(report, std::string(net_get_message(bob).c_str()).empty());
    CHECK_IN(report, net_send_text(bob, 101, String("hi Ann")) == 1);
    CHECK_IN(report, net_player_count() == 2);
    CHECK_IN(report, net_player_id_at(0) == 101);
    CHECK_IN(report, net_player_id_at(1) == 103);
    CHECK_IN(report, net_player_id_at(5) == 0);
    CHECK_IN(report, std::string(net_player_name(101).c_str()) == "Ann");
    CHECK_IN(report, std::string(net_player_name(999).c_str()) == "NO_DATA");
    CHECK_IN(report, net_register_name(String("Cy")) == 104);
    net_remove_player(103);
    net_remove_player(104);
    CHECK_IN(report, net_pop_left_player() == 0);  // only a host records who left
    parent.send("removed");
    parent.receive();  // stay until the host has looked
    return report;
  });
  ASSERT_TRUE(joiner.started());

  const uint16_t port = open_on_free_port([](uint16_t p) { return net_host(p) == 1; });
  ASSERT_NE(port, 0);
  ASSERT_EQ(net_register_name(String("Ann")), 101);
  joiner.send(std::to_string(port));
  const std::string bob = joiner.receive();
  ASSERT_EQ(bob, "103");
  EXPECT_EQ(net_send_text(101, 103, String("one")), 1);
  EXPECT_EQ(net_send_text(101, 103, String("two")), 1);
  EXPECT_EQ(next_message(101), "hi Ann");
  EXPECT_EQ(net_get_last_sender(), 103);
  EXPECT_EQ(joiner.receive(), "removed");
  EXPECT_TRUE(wait_until([] { return net_player_count() == 1; }));
  EXPECT_EQ(net_pop_left_player(), 104);
  EXPECT_EQ(net_pop_left_player(), 103);
  EXPECT_EQ(net_pop_left_player(), 0);
  joiner.send("done");
  EXPECT_EQ(joiner.finish(), "");
  // The joiner's end took its own id with it.
  EXPECT_TRUE(wait_until([] { return leave_ids() == std::vector<uint16_t>{102}; }));
}

// Twenty processes, one after the other, join, say goodbye to Ann and end at
// once: every goodbye arrives, in order, and is in Ann's inbox by the time
// its sender is reported as left.
TEST_F(Session, AGoodbyeSentJustBeforeTheEndArrivesBeforeItsSenderLeaves) {
  constexpr int LEAVERS = 20;
  std::vector<std::unique_ptr<ForkedProcess>> leavers;  // forked while no other thread runs
  for (int i = 0; i < LEAVERS; ++i) {
    leavers.push_back(std::make_unique<ForkedProcess>([i](ForkedProcess& parent) {
      std::string report;
      // Its turn comes once the leavers before it are done, however slow
      // the machine: the bound is only against a test that hangs.
      const std::string port_line = parent.receive(10 * PATIENCE_MS * LEAVERS);
      const std::string ann_line = parent.receive();
      if (port_line.empty() || ann_line.empty()) return std::string("no turn came");
      const int port = std::stoi(port_line);
      const auto ann = static_cast<uint16_t>(std::stoi(ann_line));
      CHECK_IN(report, net_join(String("127.0.0.1"), port) == 1);
      const auto me = static_cast<uint16_t>(net_register_name(String("Leaving")));
      CHECK_IN(report, me != 0);
      parent.send(std::to_string(me));
      CHECK_IN(report, net_send_text(me, ann, String(("bye " + std::to_string(i)).c_str())) == 1);
      destroy_net_session();  // the runtime's shutdown, right after the send
      return report;
    }));
    ASSERT_TRUE(leavers.back()->started());
  }
  const uint16_t port = open_on_free_port([](uint16_t p) { return net_host(p) == 1; });
  ASSERT_NE(port, 0);
  const auto ann = static_cast<uint16_t>(net_register_name(String("Ann")));
  ASSERT_NE(ann, 0);
  for (int i = 0; i < LEAVERS; ++i) {
    SCOPED_TRACE(i);
    ForkedProcess& leaver = *leavers[i];
    leaver.send(std::to_string(port));
    leaver.send(std::to_string(ann));
    const std::string me = leaver.receive();
    ASSERT_FALSE(me.empty());
    EXPECT_EQ(leaver.finish(), "");
    ASSERT_TRUE(wait_until([&] {
      for (int32_t left = net_pop_left_player(); left != 0; left = net_pop_left_player()) {
        if (std::to_string(left) == me) return true;
      }
      return false;
    }));
    EXPECT_EQ(std::string(net_get_message(ann).c_str()), "bye " + std::to_string(i));
    EXPECT_EQ(std::string(net_get_message(ann).c_str()), "");
  }
}

// Joined to a plain socket that a helper thread answers as the host.
class JoinedCommands : public JoinedSession {
 protected:
  void SetUp() override {
    net_limits.answer_wait_ms = PATIENCE_MS;  // as in Session
    JoinedSession::SetUp();
    ASSERT_EQ(net_start_thread(net_session), 1);
  }
  void TearDown() override {
    if (host_thread_.joinable()) host_thread_.join();
    JoinedSession::TearDown();
    net_limits = NetLimits{};
  }

  // Answers the first registration with `id` (0 refuses it).
  void answer_registration(uint16_t id) {
    NetMessage frame;
    ASSERT_TRUE(host_.read_frame(frame));
    ASSERT_EQ(frame.type(), NET_REGISTER);
    ASSERT_TRUE(host_.send_frame(NET_REGISTER_ANSWER, id, NET_ID_HOST));
  }

  std::thread host_thread_;
};

TEST_F(JoinedCommands, AnAnswerOfAnotherTypeNeverAnswersAQuery) {
  host_thread_ = std::thread([this] {
    answer_registration(150);
    NetMessage query;
    ASSERT_TRUE(host_.read_frame(query));
    ASSERT_EQ(query.type(), NET_COUNT_QUERY);
    EXPECT_EQ(query.from(), 150);
    NetMessage late;
    build_message(late, NET_NAME_QUERY, 150, NET_ID_HOST, "late", 4);
    ASSERT_TRUE(host_.send_frame(late));
    build_value_message(late, NET_ID_QUERY, 150, NET_ID_HOST, 9);
    ASSERT_TRUE(host_.send_frame(late));
    NetMessage count;
    build_value_message(count, NET_COUNT_QUERY, 150, NET_ID_HOST, 3);
    ASSERT_TRUE(host_.send_frame(count));
  });
  EXPECT_EQ(net_player_count(), 3);
}

// A question given up on is answered late, after the next one was asked: the
// late answer is not taken for the next one's.
TEST_F(JoinedCommands, ALateAnswerNeverAnswersTheNextQuestion) {
  under_mutex([](NetSession& session) { return session.own_player_id = 150; });
  host_thread_ = std::thread([this] {
    NetMessage first, second;
    ASSERT_TRUE(host_.read_frame(first));
    ASSERT_TRUE(host_.read_frame(second));  // asked once the first was given up
    EXPECT_EQ(second.value(), 1);
    NetMessage answer;
    build_value_message(answer, NET_ID_QUERY, 150, NET_ID_HOST, 111);
    ASSERT_TRUE(host_.send_frame(answer));
    build_value_message(answer, NET_ID_QUERY, 150, NET_ID_HOST, 222);
    ASSERT_TRUE(host_.send_frame(answer));
  });
  net_limits.answer_wait_ms = 50;
  EXPECT_EQ(net_player_id_at(0), 0);
  net_limits.answer_wait_ms = PATIENCE_MS;
  EXPECT_EQ(net_player_id_at(1), 222);
}

TEST_F(JoinedCommands, AnAnswerSlowerThan250PollsStillCounts) {
  host_thread_ = std::thread([this] {
    answer_registration(150);
    NetMessage query;
    ASSERT_TRUE(host_.read_frame(query));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // far beyond 250 short sleeps on a PC
    NetMessage answer;
    build_value_message(answer, NET_ID_QUERY, 150, NET_ID_HOST, 222);
    ASSERT_TRUE(host_.send_frame(answer));
  });
  EXPECT_EQ(net_player_id_at(0), 222);
}

TEST_F(JoinedCommands, ARefusedRegistrationAnswersZeroAndLeavesNoRecord) {
  host_thread_ = std::thread([this] { answer_registration(0); });
  net_limits.answer_wait_ms = 60000;  // the refusal, not the wait, must end the command
  EXPECT_EQ(net_register_name(String("too many")), 0);
  EXPECT_EQ(under_mutex([](NetSession& s) { return s.local_players.count; }), 0);
}

TEST_F(JoinedCommands, AHostThatNeverAnswersLeavesTheQueryAtItsFailureValue) {
  net_limits.answer_wait_ms = 50;
  host_thread_ = std::thread([this] { answer_registration(150); });
  EXPECT_STREQ(net_player_name(150).c_str(), "NO_DATA");
  EXPECT_EQ(net_is_running(), 1);
}

// Two threads ask at once, one for counts and one for names, and the host
// answers both in one piece: each command takes its own answer, never the
// other's, and never waits in vain.
TEST_F(JoinedCommands, TwoThreadsAskingAtOnceEachGetTheirOwnAnswers) {
  constexpr int ROUNDS = 300;
  under_mutex([](NetSession& session) { return session.own_player_id = 150; });
  host_thread_ = std::thread([this] {
    std::vector<NetMessage> counts, names;
    uint16_t counted = 0;
    NetMessage frame;
    while ((counts.size() < ROUNDS || names.size() < ROUNDS) && host_.read_frame(frame)) {
      (frame.type() == NET_COUNT_QUERY ? counts : names).push_back(frame);
      if (counts.empty() || names.empty()) continue;
      // Both answers in one send, so that they arrive in one pass.
      NetMessage count, name;
      build_value_message(count, NET_COUNT_QUERY, 150, NET_ID_HOST, ++counted);
      const std::string text = "n" + std::to_string(names.front().value());
      build_message(name, NET_NAME_QUERY, 150, NET_ID_HOST, text.data(), static_cast<int32_t>(text.size()));
      std::vector<uint8_t> both(count.bytes, count.bytes + count.frame_size());
      both.insert(both.end(), name.bytes, name.bytes + name.frame_size());
      ASSERT_TRUE(host_.send_bytes(both.data(), both.size()));
      counts.erase(counts.begin());
      names.erase(names.begin());
    }
  });
  int wrong_counts = 0, wrong_names = 0;
  std::thread counter([&] {
    for (int i = 1; i <= ROUNDS && waits_given_up() == 0; ++i) wrong_counts += net_player_count() != i;
  });
  for (int i = 1; i <= ROUNDS && waits_given_up() == 0; ++i) {
    wrong_names += std::string(net_player_name(static_cast<uint16_t>(i)).c_str()) != "n" + std::to_string(i);
  }
  counter.join();
  EXPECT_EQ(wrong_counts, 0);
  EXPECT_EQ(wrong_names, 0);
  EXPECT_EQ(waits_given_up(), 0u);
}

}  // namespace
