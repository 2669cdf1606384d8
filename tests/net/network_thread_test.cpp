#include "net/network_thread.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "loopback_flight.h"
#include "net/session_commands.h"
#include "session_fixture.h"

namespace {

std::string text_of(const NetMessage& message) { return {message.text(), message.length()}; }

// Two registered peers send each other a text, and each reads the other's.
void exchange_texts(RawPeer& a, uint16_t aid, RawPeer& b, uint16_t bid) {
  ASSERT_TRUE(a.send_frame(NET_TEXT, bid, aid, "a>b", 3));
  ASSERT_TRUE(b.send_frame(NET_TEXT, aid, bid, "b>a", 3));
  NetMessage got;
  ASSERT_TRUE(b.read_frame(got));
  EXPECT_EQ(text_of(got), "a>b");
  ASSERT_TRUE(a.read_frame(got));
  EXPECT_EQ(text_of(got), "b>a");
}

TEST_F(HostSession, RegistrationIdsGoBackOverTheirOwnConnections) {
  RawPeer a = connect_peer();
  RawPeer b = connect_peer();
  EXPECT_EQ(register_over(a, "ann"), 101);
  EXPECT_EQ(register_over(b, "bob"), 102);
  EXPECT_EQ(register_over(a, "", 1), 103);
  auto registry = under_mutex([](NetSession& s) {
    std::vector<std::string> names;
    for (NetPlayer* p = s.remote_players.head; p; p = p->next) names.push_back(std::to_string(p->id) + p->name);
    return names;
  });
  EXPECT_EQ(registry, (std::vector<std::string>{"101ann", "102bob", "103"}));
}

TEST_F(HostSession, BroadcastReachesNamedPlayersOnlyAndUnknownAddresseesAreDropped) {
  RawPeer a = connect_peer(), b = connect_peer(), c = connect_peer();
  const uint16_t ann = register_over(a, "ann");
  const uint16_t bob = register_over(b, "bob");
  const uint16_t anon = register_over(c, "query", 1);

  ASSERT_TRUE(a.send_frame(NET_TEXT, NET_ID_EVERYBODY, ann, "hi all", 6));
  NetMessage got;
  ASSERT_TRUE(b.read_frame(got));
  EXPECT_EQ(got.type(), NET_TEXT);
  EXPECT_EQ(got.to(), bob);
  EXPECT_EQ(got.from(), ann);
  EXPECT_EQ(text_of(got), "hi all");

  // The next frame the sender and the anonymous player see is a direct one,
  // so neither was given the broadcast; the text to nobody went nowhere.
  ASSERT_TRUE(b.send_frame(NET_TEXT, 999, bob, "lost", 4));
  ASSERT_TRUE(b.send_frame(NET_TEXT, anon, bob, "to anon", 7));
  ASSERT_TRUE(b.send_frame(NET_TEXT, ann, bob, "to ann", 6));
  ASSERT_TRUE(c.read_frame(got));
  EXPECT_EQ(text_of(got), "to anon");
  ASSERT_TRUE(a.read_frame(got));
  EXPECT_EQ(text_of(got), "to ann");
}

TEST_F(HostSession, QueriesAreAnsweredToTheirAsker) {
  RawPeer a = connect_peer(), q = connect_peer();
  const uint16_t ann = register_over(a, "ann");
  const uint16_t blank = register_over(a, "");
  const uint16_t asker = register_over(q, "query", 1);

  struct Case {
    uint8_t type;
    int32_t value;
    uint16_t answer_value;
    const char* answer_text;
  };
  const Case cases[] = {
      {NET_COUNT_QUERY, -1, 2, nullptr},    // the anonymous asker is not counted
      {NET_ID_QUERY, 0, ann, nullptr},
      {NET_ID_QUERY, 1, blank, nullptr},
      {NET_ID_QUERY, 5, 0, nullptr},        // past the last named player
      {NET_NAME_QUERY, ann, 0, "ann"},
      {NET_NAME_QUERY, blank, 0, "NO_DATA"},
      {NET_NAME_QUERY, 555, 0, "NO_DATA"},
      {NET_JOIN_CHECK, -1, 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.value));
    NetMessage answer = ask(q, c.type, asker, c.value);
    EXPECT_EQ(answer.type(), c.type);
    EXPECT_EQ(answer.to(), asker);
    EXPECT_EQ(answer.from(), NET_ID_HOST);
    if (c.answer_text) {
      EXPECT_EQ(text_of(answer), c.answer_text);
    } else {
      EXPECT_EQ(answer.length(), 2);
      EXPECT_EQ(answer.value(), c.answer_value);
    }
  }
}

// Every request the host reads is answered once, a refusal too: an answer of
// the request's kind that carries nothing (a registration's: id 0), sent back
// over the connection it came by. So the request after it, of the same kind
// and over the same connection, gets its own answer next. Each refused
// request is followed at once by a join check that is always answered: an
// unanswered refusal shows as that answer coming first, without a wait.
TEST_F(HostSession, EveryRefusedRequestIsAnsweredAndTheNextGetsItsOwnAnswer) {
  RawPeer q = connect_peer();
  const uint16_t asker = register_over(q, "asker");
  ASSERT_NE(asker, 0);
  uint8_t too_short[NET_REGISTRATION_SIZE - 1] = {};
  struct Case {
    const char* reason;
    uint8_t type;
    uint16_t to, from;
    const void* payload;
    int32_t length;
    bool closed;  // the lobby is closed for the refused request
  };
  const uint8_t index[2] = {0, 0};
  const Case cases[] = {
      {"a registration while the lobby is closed", NET_REGISTER, NET_ID_HOST, 0, nullptr, -1, true},
      {"a registration too short for its record", NET_REGISTER, NET_ID_HOST, 0, too_short, sizeof too_short, false},
      {"a registration not to the host", NET_REGISTER, 7, 0, nullptr, -1, false},
      {"a count from a sender not registered here", NET_COUNT_QUERY, NET_ID_HOST, 777, nullptr, 0, false},
      {"a count not to the host", NET_COUNT_QUERY, 7, asker, nullptr, 0, false},
      {"an id query without its index", NET_ID_QUERY, NET_ID_HOST, asker, nullptr, 0, false},
      {"an id query from a sender not registered here", NET_ID_QUERY, NET_ID_HOST, 777, index, 2, false},
      {"a name query with half its id", NET_NAME_QUERY, NET_ID_HOST, asker, index, 1, false},
      {"a join check from a sender not registered here", NET_JOIN_CHECK, NET_ID_HOST, 0, nullptr, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    under_mutex([&](NetSession& s) { return s.accepting_players = c.closed ? 0 : 1; });
    NetMessage refused;
    if (c.length < 0) {
      build_registration(refused, -1, NET_ID_QUEUED, 0, 0, "refused");
      refused.set_to(c.to);
    } else {
      build_message(refused, c.type, c.to, c.from, c.payload, c.length);
    }
    NetMessage probe;
    build_message(probe, NET_JOIN_CHECK, NET_ID_HOST, asker, nullptr, 0);
    ASSERT_TRUE(q.send_frame(refused));
    ASSERT_TRUE(q.send_frame(probe));
    NetMessage refusal, answer;
    ASSERT_TRUE(q.read_frame(refusal));
    ASSERT_FALSE(refusal.type() == NET_JOIN_CHECK && refusal.length() == 2)
        << "every refused request is answered, before the request after it";
    ASSERT_TRUE(q.read_frame(answer));
    EXPECT_EQ(answer.type(), NET_JOIN_CHECK);
    EXPECT_EQ(answer.length(), 2);
    under_mutex([](NetSession& s) { return s.accepting_players = 1; });
    NetMessage good;
    if (c.type == NET_REGISTER) {
      build_registration(good, -1, NET_ID_QUEUED, 0, 0, "good");
    } else if (c.type == NET_COUNT_QUERY || c.type == NET_JOIN_CHECK) {
      build_message(good, c.type, NET_ID_HOST, asker, nullptr, 0);
    } else {
      build_value_message(good, c.type, NET_ID_HOST, asker, c.type == NET_ID_QUERY ? 0 : asker);
    }
    ASSERT_TRUE(q.send_frame(good));
    ASSERT_TRUE(q.read_frame(answer));
    const uint8_t answer_type = c.type == NET_REGISTER ? uint8_t{NET_REGISTER_ANSWER} : c.type;
    EXPECT_EQ(refusal.type(), answer_type);
    EXPECT_EQ(refusal.length(), 0);
    EXPECT_EQ(refusal.to(), c.type == NET_REGISTER ? 0 : c.from);
    EXPECT_EQ(answer.type(), answer_type);
    if (c.type == NET_REGISTER) {
      EXPECT_TRUE(net_id_assigned(answer.to()));
    } else if (c.type == NET_NAME_QUERY) {
      EXPECT_EQ(text_of(answer), "asker");
    } else {
      EXPECT_EQ(answer.to(), asker);
      EXPECT_EQ(answer.length(), 2);
      const uint16_t named = under_mutex([](NetSession& s) { return s.remote_players.count; });  // none anonymous
      EXPECT_EQ(answer.value(), c.type == NET_ID_QUERY ? asker : c.type == NET_COUNT_QUERY ? named : 1);
    }
  }
}

TEST_F(HostSession, APeerThatClosesTakesAllItsPlayersWithIt) {
  RawPeer a = connect_peer(), b = connect_peer(), c = connect_peer();
  const uint16_t first = register_over(a, "query", 1);
  const uint16_t second = register_over(a, "ann");
  const uint16_t bob = register_over(b, "bob");
  const uint16_t cid = register_over(c, "cat");
  a.close_now();
  ASSERT_TRUE(wait_until([] { return leave_ids().size() == 2; }));
  EXPECT_EQ(leave_ids(), (std::vector<uint16_t>{first, second}));

  // The last peer moved into the gone peer's place; both are still served.
  exchange_texts(b, bob, c, cid);
}

TEST_F(HostSession, IdsStopAtFEFFAndRefusalsAreAnsweredWithIdZero) {
  under_mutex([](NetSession& s) { return s.next_player_id = NET_ID_LAST; });
  RawPeer a = connect_peer();
  const uint16_t last = register_over(a, "last");
  EXPECT_EQ(last, NET_ID_LAST);
  ASSERT_TRUE(a.register_player("one too many"));
  NetMessage refusal;
  ASSERT_TRUE(a.read_frame(refusal));
  EXPECT_EQ(refusal.type(), NET_REGISTER_ANSWER);
  EXPECT_EQ(refusal.to(), 0);
  EXPECT_EQ(under_mutex([](NetSession& s) { return s.remote_players.count; }), 1);
}

TEST_F(HostSession, RemovePlayerDropsEveryRecordWithThatId) {
  RawPeer a = connect_peer();
  const uint16_t ann = register_over(a, "ann");
  ASSERT_TRUE(a.send_frame(NET_REMOVE_PLAYER, NET_ID_HOST, ann));
  ASSERT_TRUE(wait_until([] { return leave_ids().size() == 1; }));
  EXPECT_EQ(leave_ids()[0], ann);
  EXPECT_EQ(under_mutex([](NetSession& s) { return s.remote_players.count; }), 0);
}

// Frames no peer may send: each closes only the connection that sent it, and
// its player leaves as on a disconnect.
TEST_F(HostSession, OversizedLengthsDropTheirConnectionOnly) {
  RawPeer healthy = connect_peer();
  const uint16_t hid = register_over(healthy, "ok");
  for (uint16_t length : {uint16_t{1025}, uint16_t{65535}}) {
    SCOPED_TRACE(length);
    RawPeer bad = connect_peer();
    const uint16_t id = register_over(bad, "bad");
    const uint8_t header[8] = {NET_TEXT, static_cast<uint8_t>(length & 0xFF), static_cast<uint8_t>(length >> 8),
                               static_cast<uint8_t>(hid & 0xFF), static_cast<uint8_t>(hid >> 8), 0, 0, 'x'};
    ASSERT_TRUE(bad.send_bytes(header, sizeof header));
    EXPECT_TRUE(bad.closed_within(PATIENCE_MS));
    ASSERT_TRUE(wait_until([&] {
      auto ids = leave_ids();
      return !ids.empty() && ids.back() == id;
    }));
  }
  EXPECT_EQ(ask(healthy, NET_JOIN_CHECK, hid).value(), 1);
}

TEST_F(HostSession, AFrameTrickledByteByByteIsPutTogether) {
  RawPeer slow = connect_peer();
  NetMessage registration;
  build_registration(registration, -1, NET_ID_QUEUED, 0, 0, "slow");
  for (int i = 0; i < 8; ++i) {
    ASSERT_TRUE(slow.send_bytes(registration.bytes + i, 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(slow.send_bytes(registration.bytes + 8, registration.frame_size() - 8));
  NetMessage answer;
  ASSERT_TRUE(slow.read_frame(answer));
  EXPECT_EQ(answer.type(), NET_REGISTER_ANSWER);
  EXPECT_EQ(answer.to(), 101);
}

TEST_F(HostSession, AnUnterminatedNameIsCutTo127Bytes) {
  RawPeer peer = connect_peer();
  NetMessage registration;
  build_registration(registration, -1, NET_ID_QUEUED, 0, 0, "");
  std::memset(registration.bytes + 15, 'm', NET_NAME_SIZE);
  ASSERT_TRUE(peer.send_frame(registration));
  NetMessage answer;
  ASSERT_TRUE(peer.read_frame(answer));
  const uint16_t id = answer.to();
  EXPECT_EQ(text_of(ask(peer, NET_NAME_QUERY, id, id)), std::string(127, 'm'));
}

TEST_F(HostSession, RegisteringAndClosingAtOnceLeavesNothingBehind) {
  for (int i = 0; i < 5; ++i) {
    RawPeer peer = connect_peer();
    ASSERT_TRUE(peer.register_player("gone"));
    peer.close_now();
  }
  RawPeer after = connect_peer();
  const uint16_t id = register_over(after, "after");
  EXPECT_NE(id, 0);
  ASSERT_TRUE(wait_until([] { return under_mutex([](NetSession& s) { return s.remote_players.count; }) == 1; }));
}

// A full table: a newcomer replaces the connection silent longest of the
// most crowded machine, so a crowd of registered, silent connections from
// eight machines (some stopped half-way through a frame) keeps nobody out.
// Not replaced: a pair from a machine of its own, a player that listens in
// silence from a machine of its own (silent longest of all, but its machine
// is not crowded), and a player of a crowded machine that talks (the first
// of the crowd to connect).
TEST_F(HostSession, ACrowdFromEightMachinesKeepsNobodyOutAndEvictsNoPairThatTalks) {
  RawPeer a = connect_peer_from(20), b = connect_peer_from(20), idle = connect_peer_from(19);
  const uint16_t aid = register_over(a, "a");
  const uint16_t bid = register_over(b, "b");
  const uint16_t idle_id = register_over(idle, "idle");
  RawPeer talker = connect_peer_from(1), partner = connect_peer_from(21);
  const uint16_t tid = register_over(talker, "talker");
  const uint16_t pid = register_over(partner, "partner");
  for (uint16_t id : {aid, bid, idle_id, tid, pid}) ASSERT_NE(id, 0);
  std::vector<RawPeer> crowd;
  for (int machine = 1; machine <= 8; ++machine) {
    for (int i = machine == 1 ? 1 : 0; i < net_limits.connections_per_address; ++i) {
      crowd.push_back(connect_peer_from(machine));
      ASSERT_NE(register_over(crowd.back(), "c", 1), 0) << machine << " " << i;
      if (i % 2) crowd.back().send_bytes("\x03\x10\x00", 3);  // half a header, then silence
    }
    exchange_texts(talker, tid, partner, pid);
  }
  exchange_texts(a, aid, b, bid);
  // The crowd comes back as fast as it is closed; newcomers get in all the same.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    for (int machine = 1; machine <= 8; ++machine) {
      crowd.push_back(connect_peer_from(machine));
      register_over(crowd.back(), "c", 1);
    }
    RawPeer c = connect_peer_from(30 + round), d = connect_peer_from(30 + round);
    const uint16_t cid = register_over(c, "c");
    const uint16_t did = register_over(d, "d");
    ASSERT_NE(cid, 0);
    ASSERT_NE(did, 0);
    exchange_texts(c, cid, d, did);
    exchange_texts(a, aid, b, bid);
    exchange_texts(talker, tid, partner, pid);
  }
  ASSERT_TRUE(a.send_frame(NET_TEXT, idle_id, aid, "still here", 10));
  NetMessage got;
  ASSERT_TRUE(idle.read_frame(got));
  EXPECT_EQ(text_of(got), "still here");
  for (uint16_t left : leave_ids()) {
    for (uint16_t kept : {aid, bid, idle_id, tid, pid}) EXPECT_NE(left, kept);
  }
}

TEST_F(HostSession, PeersCannotForgeAnswers) {
  // The host's own registration waits for its answer while a peer sends
  // frames shaped like the host's answers.
  queue_local_player("own");
  RawPeer peer = connect_peer();
  ASSERT_TRUE(peer.send_frame(NET_REGISTER_ANSWER, 300, NET_ID_HOST));
  NetMessage forged;
  build_value_message(forged, NET_COUNT_QUERY, 5, NET_ID_HOST, 9);
  ASSERT_TRUE(peer.send_frame(forged));
  NetMessage refusal;  // from a peer, a count answer is a count query, and not its own
  ASSERT_TRUE(peer.read_frame(refusal));
  EXPECT_EQ(refusal.type(), NET_COUNT_QUERY);
  EXPECT_EQ(refusal.length(), 0);
  EXPECT_NE(register_over(peer, "late"), 0);
  ASSERT_TRUE(wait_until([] { return net_id_assigned(under_mutex([](NetSession& s) { return s.local_players.head->id; })); }));
  EXPECT_NE(under_mutex([](NetSession& s) { return s.local_players.head->id; }), 300);
  EXPECT_EQ(under_mutex([](NetSession& s) { return s.replies.count; }), 0);
}

TEST_F(HostSession, LocalPlayersRegisterAndTheirInboxesKeepTheNewest1024) {
  queue_local_player("own");
  ASSERT_TRUE(wait_until([] { return under_mutex([](NetSession& s) { return s.local_players.head->id; }) == 101; }));
  RawPeer peer = connect_peer();
  const uint16_t sender = register_over(peer, "sender");
  for (int i = 0; i < 1030; ++i) {
    const std::string text = std::to_string(i);
    ASSERT_TRUE(peer.send_frame(NET_TEXT, 101, sender, text.data(), static_cast<int32_t>(text.size())));
  }
  ASSERT_TRUE(wait_until([] {
    return under_mutex([](NetSession& s) {
      NetMessageNode* last = s.local_players.head->inbox.tail;
      return last && std::string(last->message.text()) == "1029";
    });
  }));
  under_mutex([&](NetSession& s) {
    const auto& inbox = s.local_players.head->inbox;
    EXPECT_EQ(inbox.count, NET_INBOX_LIMIT);
    EXPECT_EQ(s.dropped_texts, 6u);
    EXPECT_STREQ(inbox.head->message.text(), "6");
    EXPECT_EQ(inbox.head->message.from(), sender);
    return 0;
  });

  // The host's own queries come back through the replies list.
  NetMessage query;
  build_message(query, NET_COUNT_QUERY, NET_ID_HOST, 101, nullptr, 0);
  uint32_t ticket = 0;
  NetCommand command;
  ASSERT_GT(net_send_to_host(command, query, &ticket), 0);
  ASSERT_TRUE(wait_until([] { return under_mutex([](NetSession& s) { return s.replies.count; }) == 1; }));
  EXPECT_EQ(under_mutex([](NetSession& s) { return s.replies.head->message.value(); }), 2);
}

TEST_F(HostSession, WhileNotAcceptingNewPeersWaitAndRegistrationsAreRefused) {
  RawPeer known = connect_peer();
  const uint16_t kid = register_over(known, "known");
  under_mutex([](NetSession& s) { return s.accepting_players = 0; });
  RawPeer waiting = connect_peer();
  ASSERT_TRUE(waiting.register_player("waiting"));
  EXPECT_EQ(register_over(known, "second"), 0);
  EXPECT_EQ(ask(known, NET_JOIN_CHECK, kid).value(), 1);
  NetMessage none;
  EXPECT_FALSE(waiting.read_frame(none, 100));
  under_mutex([](NetSession& s) { return s.accepting_players = 1; });
  ASSERT_TRUE(waiting.read_frame(none));
  EXPECT_EQ(none.type(), NET_REGISTER_ANSWER);
}

// The texts of one local player, oldest first.
std::vector<std::string> inbox_of(uint16_t id) {
  return under_mutex([id](NetSession& s) {
    std::vector<std::string> texts;
    NetPlayer* player = s.local_players.head;
    while (player && player->id != id) player = player->next;
    for (NetMessageNode* n = player ? player->inbox.head : nullptr; n; n = n->next) texts.emplace_back(n->message.text());
    return texts;
  });
}

bool has_left(uint16_t id) {
  for (uint16_t left : leave_ids()) {
    if (left == id) return true;
  }
  return false;
}

TEST_F(HostSession, ATextSentJustBeforeAPeerClosesArrivesBeforeItsPlayerLeaves) {
  queue_local_player("own");
  ASSERT_TRUE(wait_until([] { return under_mutex([](NetSession& s) { return s.local_players.head->id; }) == 101; }));
  std::vector<std::string> sent;
  for (int i = 0; i < 20; ++i) {
    RawPeer peer = connect_peer();
    const uint16_t id = register_over(peer, "leaving");
    ASSERT_NE(id, 0);
    sent.push_back("bye " + std::to_string(i));
    ASSERT_TRUE(peer.send_frame(NET_TEXT, 101, id, sent.back().data(), static_cast<int32_t>(sent.back().size())));
    peer.close_now();
    ASSERT_TRUE(wait_until([id] { return has_left(id); })) << i;
    EXPECT_EQ(inbox_of(101), sent) << i;  // already there when the leave shows
  }
}

TEST_F(HostSession, OnlyTheConnectionThatRegisteredAPlayerSpeaksForIt) {
  RawPeer owner = connect_peer(), listener = connect_peer(), other = connect_peer(), stranger = connect_peer();
  const uint16_t ann = register_over(owner, "ann");
  const uint16_t cy = register_over(listener, "cy");
  ASSERT_NE(register_over(other, "bob"), 0);
  ASSERT_NE(ann, 0);
  ASSERT_NE(cy, 0);
  // A connection that registered another player, and one that registered
  // none, try to speak as ann and to remove her.
  for (RawPeer* forger : {&other, &stranger}) {
    ASSERT_TRUE(forger->send_frame(NET_TEXT, cy, ann, "forged", 6));
    ASSERT_TRUE(forger->send_frame(NET_TEXT, NET_ID_EVERYBODY, ann, "forged", 6));
    ASSERT_TRUE(forger->send_frame(NET_REMOVE_PLAYER, NET_ID_HOST, ann));
  }
  ASSERT_TRUE(wait_until([] { return under_mutex([](NetSession& s) { return s.refused_senders; }) == 6; }));
  ASSERT_TRUE(owner.send_frame(NET_TEXT, cy, ann, "real", 4));
  NetMessage got;
  ASSERT_TRUE(listener.read_frame(got));
  EXPECT_EQ(text_of(got), "real");
  EXPECT_EQ(got.from(), ann);
  EXPECT_TRUE(leave_ids().empty());
  EXPECT_EQ(ask(owner, NET_NAME_QUERY, ann, ann).text(), std::string("ann"));
}

// Bursts far larger than a peer's outgoing buffer, written at once: each
// reader that keeps reading gets every text in order and keeps its session;
// the sender is slowed to the readers' pace instead.
TEST_F(HostSession, ABurstOfBroadcastsReachesEveryReaderThatKeepsReading) {
  constexpr int BURSTS = 4, PER_BURST = 64, READERS = 3;
  RawPeer sender = connect_peer();
  const uint16_t sender_id = register_over(sender, "sender");
  std::vector<RawPeer> readers(READERS);
  std::vector<uint16_t> reader_ids;
  for (RawPeer& reader : readers) {
    ASSERT_TRUE(reader.connect_to(port_, 4096));
    reader_ids.push_back(register_over(reader, "reader"));
    ASSERT_NE(reader_ids.back(), 0);
  }
  std::vector<int> in_order(READERS, 0);
  std::vector<std::thread> reading;
  for (int r = 0; r < READERS; ++r) {
    reading.emplace_back([&, r] {
      NetMessage got;
      while (in_order[r] < BURSTS * PER_BURST && readers[r].read_frame(got)) {
        if (got.type() == NET_TEXT && got.length() == NET_MAX_PAYLOAD && std::atoi(got.text()) == in_order[r]) {
          ++in_order[r];
        }
      }
    });
  }
  for (int burst = 0; burst < BURSTS; ++burst) {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < PER_BURST; ++i) {
      std::string text = std::to_string(burst * PER_BURST + i);
      text.resize(NET_MAX_PAYLOAD, ' ');
      NetMessage frame;
      build_message(frame, NET_TEXT, NET_ID_EVERYBODY, sender_id, text.data(), NET_MAX_PAYLOAD);
      bytes.insert(bytes.end(), frame.bytes, frame.bytes + frame.frame_size());
    }
    ASSERT_TRUE(sender.send_bytes(bytes.data(), bytes.size()));
  }
  for (std::thread& thread : reading) thread.join();
  EXPECT_EQ(in_order, std::vector<int>(READERS, BURSTS * PER_BURST));
  EXPECT_TRUE(leave_ids().empty());
}

// Queries that name somebody else as their asker are answered to nobody: not
// to a peer's player, and not to the host's own, whose answers would pile up
// in its process. Only the asker's own connection gets answers.
TEST_F(HostSession, QueriesNamingAnotherAskerAreDropped) {
  queue_local_player("own");
  ASSERT_TRUE(wait_until([] { return under_mutex([](NetSession& s) { return s.local_players.head->id; }) == 101; }));
  RawPeer victim = connect_peer();
  const uint16_t victim_id = register_over(victim, "victim");
  ASSERT_NE(victim_id, 0);
  // Sixteen connections from two machines, half of them with a player of their own.
  std::vector<RawPeer> askers;
  for (int i = 0; i < 16; ++i) {
    askers.push_back(connect_peer_from(1 + i % 2));
    if (i % 2) {
      ASSERT_NE(register_over(askers.back(), "asker"), 0);
    }
  }
  constexpr int QUERIES = 64;
  for (RawPeer& asker : askers) {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < QUERIES; ++i) {
      NetMessage query;
      build_value_message(query, NET_NAME_QUERY, NET_ID_HOST, i % 2 ? victim_id : uint16_t{101}, victim_id);
      bytes.insert(bytes.end(), query.bytes, query.bytes + query.frame_size());
    }
    ASSERT_TRUE(asker.send_bytes(bytes.data(), bytes.size()));
  }
  ASSERT_TRUE(wait_until([] { return under_mutex([](NetSession& s) { return s.refused_senders; }) == 16 * QUERIES; }));
  // The victim's next frame answers its own question.
  NetMessage own = ask(victim, NET_JOIN_CHECK, victim_id);
  EXPECT_EQ(own.type(), NET_JOIN_CHECK);
  EXPECT_EQ(own.to(), victim_id);
  EXPECT_EQ(under_mutex([](NetSession& s) { return s.replies.count; }), 0);
  EXPECT_TRUE(leave_ids().empty());
}

TEST_F(HostSession, OneMachineCannotFillThePeerTable) {
  // Connections from one machine, as many as would fill the table, each
  // registering a player: only its share is kept.
  std::vector<RawPeer> crowd;
  int registered = 0;
  for (int i = 0; i < 127; ++i) {
    crowd.push_back(connect_peer_from(1));
    if (register_over(crowd.back(), "c", 1) != 0) ++registered;
  }
  EXPECT_EQ(registered, net_limits.connections_per_address);
  // An honest pair from another machine gets in and talks at once.
  RawPeer a = connect_peer_from(2), b = connect_peer_from(2);
  const uint16_t aid = register_over(a, "a");
  const uint16_t bid = register_over(b, "b");
  ASSERT_NE(aid, 0);
  ASSERT_NE(bid, 0);
  exchange_texts(a, aid, b, bid);
}

// Ids do not run out: once every id has been given, those of players who
// left are given again, the one that left first first.
TEST_F(HostSession, OnceEveryIdWasGivenTheIdsOfPlayersWhoLeftAreGivenAgainOldestFirst) {
  under_mutex([](NetSession& s) { return s.next_player_id = NET_ID_LAST - 2; });
  RawPeer a = connect_peer();
  for (uint16_t id : {uint16_t{NET_ID_LAST - 2}, uint16_t{NET_ID_LAST - 1}, NET_ID_LAST}) {
    ASSERT_EQ(register_over(a, "p"), id);
  }
  ASSERT_TRUE(a.send_frame(NET_REMOVE_PLAYER, NET_ID_HOST, NET_ID_LAST - 1));
  ASSERT_TRUE(a.send_frame(NET_REMOVE_PLAYER, NET_ID_HOST, NET_ID_LAST - 2));
  ASSERT_TRUE(wait_until([] { return leave_ids().size() == 2; }));
  EXPECT_EQ(register_over(a, "again"), NET_ID_LAST - 1);
  EXPECT_EQ(register_over(a, "again"), NET_ID_LAST - 2);
  EXPECT_EQ(register_over(a, "none left"), 0);
}

TEST_F(HostSession, ARegistrationFloodThatComesBackCannotUseUpTheIds) {
  // Fewer ids left than the flood asks for, so that it would take them all.
  under_mutex([](NetSession& s) { return s.next_player_id = NET_ID_LAST - 2000; });
  int given = 0;
  for (int round = 0; round < 10; ++round) {
    RawPeer flood = connect_peer_from(1);
    for (int i = 0; i < net_limits.players_per_connection; ++i) ASSERT_TRUE(flood.register_player("f", 1));
    for (int i = 0; i < net_limits.players_per_connection; ++i) {
      NetMessage answer;
      ASSERT_TRUE(flood.read_frame(answer)) << round << " " << i;
      if (answer.type() == NET_REGISTER_ANSWER && answer.to() != 0) ++given;
    }
    flood.close_now();
    ASSERT_TRUE(wait_until([] { return under_mutex([](NetSession& s) { return s.remote_players.count; }) == 0; }));
  }
  EXPECT_EQ(given, 10 * net_limits.players_per_connection);
  RawPeer honest = connect_peer_from(2);
  EXPECT_NE(register_over(honest, "honest"), 0);
}

// A host whose limits are short enough to watch them work. The time to
// register keeps its default except where it is what is tested, so that a
// peer kept from running on a busy machine is not dropped on its way.
class HostWithShortLimits : public HostSession {
 protected:
  void SetUp() override {
    net_limits.reader_wait_ms = 300;
    net_limits.outgoing_bytes = 16384;
    net_limits.players_per_connection = 4;
    HostSession::SetUp();
  }
  void TearDown() override {
    HostSession::TearDown();
    net_limits = NetLimits{};
  }

  // Hosts again on a new port with these limits, which change only while no thread runs.
  void host_again(const NetLimits& limits) {
    net_end_session();
    net_limits = limits;
    port_ = open_on_free_port([](uint16_t p) { return net_host(p) == 1; });
    ASSERT_NE(port_, 0);
  }

  static bool has_left(uint16_t id) {
    for (uint16_t left : leave_ids()) {
      if (left == id) return true;
    }
    return false;
  }

  // Sends 1000-byte texts to `target` until its player leaves (true), or 64
  // MB went, or PATIENCE_MS passed.
  static bool flood_until_dropped(RawPeer& sender, uint16_t sender_id, uint16_t target) {
    const std::string big(1000, 'f');
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(PATIENCE_MS);
    for (int batch = 0; batch < 640 && std::chrono::steady_clock::now() < deadline; ++batch) {
      for (int i = 0; i < 100; ++i) {
        if (!sender.send_frame(NET_TEXT, target, sender_id, big.data(), 1000)) return false;
      }
      if (has_left(target)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
};

// A peer that takes nothing is dropped after the deaf-peer time, whatever its
// buffer holds; meanwhile its sender is only slowed, and the others are served.
TEST_F(HostWithShortLimits, APeerThatTakesNothingIsDroppedAndTheOthersAreServed) {
  struct Case {
    const char* what;
    int32_t outgoing_bytes;
  };
  for (const Case& c : {Case{"small buffer", 16384}, Case{"huge buffer", 64 << 20}}) {
    SCOPED_TRACE(c.what);
    NetLimits limits = net_limits;
    limits.outgoing_bytes = c.outgoing_bytes;
    host_again(limits);
    RawPeer a = connect_peer(), b = connect_peer(), deaf;
    ASSERT_TRUE(deaf.connect_to(port_, 4096));
    const uint16_t aid = register_over(a, "a");
    const uint16_t bid = register_over(b, "b");
    const uint16_t deaf_id = register_over(deaf, "deaf");
    ASSERT_TRUE(flood_until_dropped(a, aid, deaf_id)) << "a reader that takes nothing is dropped after T";
    ASSERT_TRUE(a.send_frame(NET_TEXT, bid, aid, "still here", 10));
    NetMessage got;
    ASSERT_TRUE(b.read_frame(got));
    EXPECT_EQ(text_of(got), "still here");
  }
}

TEST_F(HostWithShortLimits, SilentConnectionsAreClosedSoHonestPeersCanJoin) {
  NetLimits limits = net_limits;
  limits.register_within_ms = 300;
  host_again(limits);
  std::vector<RawPeer> silent;
  // In small bursts: the host takes one waiting connection per pass, and a
  // full listen queue would make the next connect wait a second.
  for (int i = 0; i < 140; ++i) {
    silent.push_back(connect_peer());
    if (i % 5 == 4) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  for (RawPeer& peer : silent) EXPECT_TRUE(peer.closed_within(PATIENCE_MS));
  // An honest peer that was kept from running past the limit is closed as
  // well, and comes again.
  RawPeer honest;
  uint16_t id = 0;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(PATIENCE_MS);
  while (id == 0 && std::chrono::steady_clock::now() < give_up) {
    honest = connect_peer();
    id = register_over(honest, "honest");
  }
  ASSERT_NE(id, 0);
  // Registered in time: kept past the limit. The host's own connection,
  // which registered nobody, is kept as well.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(ask(honest, NET_JOIN_CHECK, id).value(), 1);
  queue_local_player("own");
  EXPECT_TRUE(wait_until([] { return net_id_assigned(under_mutex([](NetSession& s) { return s.local_players.head->id; })); }));
  EXPECT_TRUE(thread_running());
}

TEST_F(HostWithShortLimits, OneConnectionRegistersAtMostItsLimitOfPlayers) {
  RawPeer flood = connect_peer(), other = connect_peer();  // each may take its time to register
  for (int i = 0; i < 4; ++i) ASSERT_NE(register_over(flood, "f"), 0) << i;
  ASSERT_TRUE(flood.register_player("one too many"));
  NetMessage refusal;
  ASSERT_TRUE(flood.read_frame(refusal));
  EXPECT_EQ(refusal.type(), NET_REGISTER_ANSWER);
  EXPECT_EQ(refusal.to(), 0);
  EXPECT_NE(register_over(other, "other"), 0);
  // A player removed makes room again.
  ASSERT_TRUE(flood.send_frame(NET_REMOVE_PLAYER, NET_ID_HOST, 101));
  ASSERT_TRUE(wait_until([] { return leave_ids().size() == 1; }));
  EXPECT_NE(register_over(flood, "again"), 0);
}

// One machine holds at most its share of ids at once; ids its players give
// back may be taken again, by any of its connections.
TEST_F(HostWithShortLimits, OneMachineHoldsAtMostItsShareOfIdsAtOnce) {
  NetLimits limits = net_limits;
  limits.ids_per_address = 6;
  host_again(limits);
  RawPeer first = connect_peer_from(1), second = connect_peer_from(1);
  for (int i = 0; i < 4; ++i) ASSERT_NE(register_over(first, "f"), 0) << i;
  ASSERT_NE(register_over(second, "s"), 0);
  const uint16_t last = register_over(second, "s");
  ASSERT_NE(last, 0);
  EXPECT_EQ(register_over(second, "one too many"), 0);
  ASSERT_TRUE(second.send_frame(NET_REMOVE_PLAYER, NET_ID_HOST, last));
  ASSERT_TRUE(wait_until([] { return leave_ids().size() == 1; }));
  EXPECT_NE(register_over(second, "again"), 0);
  RawPeer other = connect_peer_from(2);
  EXPECT_NE(register_over(other, "other"), 0);
}

// A host whose clock the test moves: between ticks the thread's time stands
// still, so how fast a reader reads is counted in ticks, whatever the
// machine's speed. The thread reads the clock once a pass, which tells the
// test when it has made a whole pass.
class PacedHost : public HostSession {
 protected:
  static constexpr int32_t T = 40;  // ticks a frame may wait for one reader
  void SetUp() override {
    saved_clock_ = net_clock_ms;
    net_clock_ms = [] {
      ++clock_reads_;
      return ticks_.load();
    };
    net_limits.reader_wait_ms = T;
    net_limits.outgoing_bytes = 16384;
    HostSession::SetUp();
  }
  void TearDown() override {
    HostSession::TearDown();
    net_clock_ms = saved_clock_;
  }

  // The next tick, once the thread has made a whole pass over what came
  // before it and the kernel has delivered what was sent over `peers`
  // either way: a tick is the same work however busy the machine is. False
  // when that never comes (the thread is gone, say).
  static bool tick(std::initializer_list<const RawPeer*> peers) {
    const int64_t reads = clock_reads_;
    const auto done = [&] {
      return clock_reads_ >= reads + 2 &&
             std::none_of(peers.begin(), peers.end(), [](const RawPeer* peer) { return loopback_in_flight(peer->fd()); });
    };
    const auto patience = std::chrono::steady_clock::now() + std::chrono::milliseconds(PATIENCE_MS);
    while (!done()) {
      if (std::chrono::steady_clock::now() > patience) return false;
      net_wake(net_session);  // a pass now, not once the thread's sleep ends
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    ++ticks_;
    return true;
  }
  void host_again() {
    net_end_session();
    port_ = open_on_free_port([](uint16_t p) { return net_host(p) == 1; });
    ASSERT_NE(port_, 0);
  }

  static inline std::atomic<int64_t> ticks_{0};
  static inline std::atomic<int64_t> clock_reads_{0};
  int64_t (*saved_clock_)() = nullptr;
};

// A sender broadcasts 64 frames of 1 KB a tick to a reader that takes all it
// gets and to one that takes a share of it a tick (a slow reader holds the
// sender only once the kernel's buffers on its way, some MB, are full).
// Whatever the share, the reader that takes all never goes longer than T
// without a frame: a slow reader that keeps taking bytes holds the sender at
// its own pace and is kept; one that takes nothing holds it about 7/8 T and
// is then dropped as on a disconnect. So is the one that takes 1/8: its
// kernel passes its reads on to the host's socket only once half its
// receive buffer is free, some 16 ticks apart, and the host sees no byte
// taken for longer than T/8. The reader that takes all gets the
// frames in order, and every one once the slow reader is gone. How many
// ticks the kernel's buffers take to fill depends on how far the kernel
// lets them grow, so the ticks go on past TICKS until a reader that takes
// nothing has been dropped.
TEST_F(PacedHost, NoFrameWaitsLongerThanTForOneReaderAtAnyReadingRate) {
  constexpr int TICKS = 700, MOST_TICKS = 3000, PER_TICK = 64, SIZE = 1000;
  constexpr int FRAME = SIZE + NET_HEADER_SIZE + 1;
  struct Case {
    const char* share;
    int numerator, denominator;
    bool keeps_taking;
  };
  const Case cases[] = {{"none", 0, 1, false}, {"1/8", 1, 8, false}, {"3/4", 3, 4, true},
                        {"7/8", 7, 8, true},   {"all", 1, 1, true},  {"9/8", 9, 8, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.share);
    const bool keeps_taking = c.keeps_taking;
    host_again();
    RawPeer sender = connect_peer(), fast = connect_peer(), slow;
    ASSERT_TRUE(slow.connect_to(port_, 2 * PER_TICK * FRAME));  // room for what it takes a tick
    const uint16_t sender_id = register_over(sender, "sender", 1);
    ASSERT_NE(register_over(fast, "fast"), 0);
    const uint16_t slow_id = register_over(slow, "slow");
    ASSERT_NE(slow_id, 0);
    std::vector<uint8_t> unsent;
    int received = 0, out_of_order = 0, last = 0, starved = 0, longest_starved = 0;
    int now = 0;
    for (; now < TICKS || (!keeps_taking && !has_left(slow_id) && now < MOST_TICKS); ++now) {
      for (int i = 0; i < PER_TICK; ++i) {
        std::string text = std::to_string(now);
        text.resize(SIZE, ' ');
        NetMessage frame;
        build_message(frame, NET_TEXT, NET_ID_EVERYBODY, sender_id, text.data(), SIZE);
        unsent.insert(unsent.end(), frame.bytes, frame.bytes + frame.frame_size());
      }
      size_t sent = 0;
      for (ssize_t n = 1; n > 0 && sent < unsent.size(); sent += n > 0 ? static_cast<size_t>(n) : 0) {
        n = send(sender.fd(), unsent.data() + sent, unsent.size() - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
      }
      unsent.erase(unsent.begin(), unsent.begin() + static_cast<std::ptrdiff_t>(sent));
      char sink[65536];
      for (int64_t quota = int64_t{PER_TICK} * FRAME * c.numerator / c.denominator; quota > 0;) {
        const ssize_t n = recv(slow.fd(), sink, static_cast<size_t>(std::min<int64_t>(quota, sizeof sink)), MSG_DONTWAIT);
        if (n <= 0) break;
        quota -= n;
      }
      ASSERT_TRUE(fast.drain());
      NetMessage got;
      const int before = received;
      while (fast.read_frame(got, 0)) {
        const int at = std::atoi(got.text());
        out_of_order += at < last;
        last = at;
        ++received;
      }
      starved = now > 0 && received == before ? starved + 1 : 0;
      longest_starved = std::max(longest_starved, starved);
      ASSERT_LE(starved, T + 2) << "no frame waits longer than T for one reader (at tick " << now << ")";
      ASSERT_TRUE(tick({&sender, &fast, &slow})) << "at tick " << now;
    }
    EXPECT_EQ(has_left(slow_id), !keeps_taking);
    EXPECT_LE(longest_starved, T + 2);
    EXPECT_EQ(out_of_order, 0);
    EXPECT_EQ(leave_ids().size(), keeps_taking ? 0u : 1u);  // never the reader that takes all
    if (keeps_taking) continue;  // the sender is held at the slow reader's pace
    // The last frames, on their way through the kernel, while the host's clock stands still.
    wait_until([&] {
      NetMessage got;
      for (fast.drain(); fast.read_frame(got, 0);) ++received;
      return received >= now * PER_TICK;
    });
    EXPECT_EQ(received, now * PER_TICK);
  }
}

// Bytes sent without waiting, what the socket does not take kept for the next tick.
struct Outbox {
  std::vector<uint8_t> unsent;
  void add(uint8_t type, uint16_t to, uint16_t from, const std::string& text) {
    NetMessage frame;
    build_message(frame, type, to, from, text.data(), static_cast<int32_t>(text.size()));
    unsent.insert(unsent.end(), frame.bytes, frame.bytes + frame.frame_size());
  }
  void flush(int fd) {
    size_t sent = 0;
    while (sent < unsent.size()) {
      const ssize_t n = send(fd, unsent.data() + sent, unsent.size() - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    unsent.erase(unsent.begin(), unsent.begin() + static_cast<std::ptrdiff_t>(sent));
  }
};

// An honest stream of texts, each carrying the tick it was sent at: its
// worst delay counts the texts not yet read as well as those read.
struct HonestStream {
  std::vector<int> sent;  // the tick of each text, in order
  size_t read = 0;
  int worst = 0;
  void took(int now) { worst = std::max(worst, now - sent[read++]); }
  void look(int now) {
    if (read < sent.size()) worst = std::max(worst, now - sent[read]);
  }
};

// Readers that hold senders, each within its own bound, beside an honest
// broadcaster on a peer, the host's own player broadcasting, and an honest
// direct pair, all of them reading everything. Whatever the pattern, no
// honest text waits longer than T (what bounds a held sender is its own time
// held, not each reader's share of it), no honest session ends, and a reader
// that keeps taking bytes is kept however much another sends it, unless so
// many wait for it that a turn each is more than it takes in 3/4 T.
TEST_F(PacedHost, NoPatternOfReadersHoldsAnHonestSenderLongerThanT) {
  // A filler's texts are frames of 1 KB, so that four of them fill what a
  // reader of 4 KB a tick takes and leave no room for anybody else's.
  constexpr int TICKS = 480, BIG = 1024 - NET_HEADER_SIZE - 1, FILL_BURST = 6000;
  // What a reader of the attack takes at a tick (-1: all there is), and who sends it what.
  using Pace = int64_t (*)(int reader, int now);
  struct Case {
    const char* what;
    int readers;
    Pace pace;
    int flood_per_tick;  // 1 KB texts a filler sends each reader alone, a tick (-1: a burst as its stop begins)
    bool readers_broadcast;  // the readers flood everybody themselves
    bool dropped;            // the readers of the attack are dropped
    int fillers = 1;         // connections that flood each reader, eight from each machine
    bool fillers_broadcast = false;  // the fillers send to everybody, from players that get no broadcasts
  };
  const Case cases[] = {
      {"one stalled", 1, [](int, int) -> int64_t { return 0; }, 32, false, true},
      // Each stops 1/2 T, then reads 0.7 T, in turns: one stops at any moment.
      {"three in turns, one machine", 3, [](int r, int now) -> int64_t { return (now + 16 * r) % 48 < 20 ? 0 : -1; },
       -1, false, true},
      {"six in turns, one machine", 6, [](int r, int now) -> int64_t { return (now + 8 * r) % 48 < 20 ? 0 : -1; },
       -1, false, true},
      {"a slow drain under a flood to it alone", 1, [](int, int) -> int64_t { return 4096; }, 16, false, false},
      {"a byte a tick under a flood", 1, [](int, int) -> int64_t { return 1; }, 16, false, true},
      // It reads nothing of what goes to its second player, its own broadcasts among it.
      {"a broadcaster that reads nothing", 1, [](int, int) -> int64_t { return 0; }, 0, true, true},
      // The same drain, with fifteen fillers that vie for the room it makes.
      {"a slow drain under fifteen floods", 1, [](int, int) -> int64_t { return 4096; }, 16, false, false, 15},
      // Fifty fillers from seven machines at a reader of 1 KB a tick: a turn each is more than T
      // of what it takes, so it takes too little for those who send to it.
      {"a step a while under fifty floods", 1, [](int, int now) -> int64_t { return now % 4 == 0 ? 4096 : 0; }, 16, false,
       true, 50},
      // The same reader, the fifty flooding everybody: a frame of theirs waits at the honest readers too.
      {"a step a while under fifty broadcasts", 1, [](int, int now) -> int64_t { return now % 4 == 0 ? 4096 : 0; }, 16,
       false, true, 50, true},
      // Fifty broadcasts wait for a stalled reader, each keeping room at every honest one.
      {"one stalled under fifty broadcasts", 1, [](int, int) -> int64_t { return 0; }, 16, false, true, 50, true},
      // Two such readers, each first in line waiting at the other as well.
      {"two steps a while under fifty broadcasts", 2, [](int, int now) -> int64_t { return now % 4 == 0 ? 4096 : 0; },
       16, false, true, 25, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host_again();
    RawPeer broadcaster = connect_peer(), listener = connect_peer(), pair_from = connect_peer(), pair_to = connect_peer();
    const uint16_t b_id = register_over(broadcaster, "broadcaster");
    const uint16_t l_id = register_over(listener, "listener");
    const uint16_t from_id = register_over(pair_from, "from");
    const uint16_t to_id = register_over(pair_to, "to");
    const uint16_t own_id = static_cast<uint16_t>(net_register_name(String("own")));
    ASSERT_TRUE(b_id && l_id && from_id && to_id && own_id);
    std::vector<RawPeer> readers, fillers;
    std::vector<uint16_t> reader_ids, filler_ids;
    for (int r = 0; r < c.readers; ++r) {
      readers.push_back(RawPeer());
      ASSERT_TRUE(readers.back().connect_from("127.0.0.2", port_, 4096));
      reader_ids.push_back(register_over(readers.back(), "reader"));
      if (c.readers_broadcast) {
        ASSERT_NE(register_over(readers.back(), "second"), 0);
      }
      for (int f = 0; f < c.fillers && c.flood_per_tick != 0; ++f) {
        fillers.push_back(connect_peer_from(2 + static_cast<int>(fillers.size()) / 8));
        filler_ids.push_back(register_over(fillers.back(), "filler", c.fillers_broadcast ? 1 : 0));
      }
    }
    std::vector<Outbox> reader_out(readers.size()), filler_out(fillers.size());
    Outbox b_out, pair_out;
    HonestStream b_stream, own_stream, pair_stream;
    const std::string big(BIG, 'x');
    for (int now = 0; now < TICKS; ++now) {
      const std::string stamp = std::to_string(now);
      b_out.add(NET_TEXT, NET_ID_EVERYBODY, b_id, "b" + stamp + std::string(36, ' '));
      b_out.flush(broadcaster.fd());
      b_stream.sent.push_back(now);
      ASSERT_EQ(net_send_text(own_id, 0, String(("o" + stamp + std::string(36, ' ')).c_str())), 1);
      own_stream.sent.push_back(now);
      pair_out.add(NET_TEXT, to_id, from_id, "p" + stamp + std::string(36, ' '));
      pair_out.flush(pair_from.fd());
      pair_stream.sent.push_back(now);
      for (size_t f = 0; f < fillers.size(); ++f) {
        const int r = static_cast<int>(f) / c.fillers;
        const bool stop_begins = c.pace(r, now) == 0 && (now == 0 || c.pace(r, now - 1) != 0);
        const int frames = c.flood_per_tick >= 0 ? c.flood_per_tick : stop_begins ? FILL_BURST : 0;
        if (filler_out[f].unsent.size() < 1 << 20) {
          const uint16_t to = c.fillers_broadcast ? NET_ID_EVERYBODY : reader_ids[r];
          for (int i = 0; i < frames; ++i) filler_out[f].add(NET_TEXT, to, filler_ids[f], big);
        }
        filler_out[f].flush(fillers[f].fd());
      }
      for (size_t r = 0; r < readers.size(); ++r) {
        if (c.readers_broadcast && reader_out[r].unsent.size() < 1 << 20) {
          for (int i = 0; i < 16; ++i) reader_out[r].add(NET_TEXT, NET_ID_EVERYBODY, reader_ids[r], big);
        }
        reader_out[r].flush(readers[r].fd());
        char sink[65536];
        for (int64_t quota = c.pace(static_cast<int>(r), now); quota != 0;) {
          const size_t want = quota < 0 ? sizeof sink : static_cast<size_t>(std::min<int64_t>(quota, sizeof sink));
          ssize_t n = recv(readers[r].fd(), sink, want, MSG_DONTWAIT);
          if (n < 0 && quota < 0) {  // all there is: what the host's kernel has sent on meanwhile too
            pollfd more{readers[r].fd(), POLLIN, 0};
            if (poll(&more, 1, 1) == 1) n = recv(readers[r].fd(), sink, want, MSG_DONTWAIT);
          }
          if (n <= 0) break;
          if (quota > 0) quota -= n;
        }
      }
      // The honest ones read all they have.
      NetMessage got;
      for (listener.drain(); listener.read_frame(got, 0);) {
        if (got.text()[0] == 'b' && got.from() == b_id) b_stream.took(now);
        if (got.text()[0] == 'o' && got.from() == own_id) own_stream.took(now);
      }
      for (pair_to.drain(); pair_to.read_frame(got, 0);) {
        if (got.from() == from_id) pair_stream.took(now);
      }
      ASSERT_TRUE(broadcaster.drain() && pair_from.drain());
      for (HonestStream* stream : {&b_stream, &own_stream, &pair_stream}) {
        stream->look(now);
        ASSERT_LE(stream->worst, T + 2) << "an honest text waited longer than T (at tick " << now << ", "
                                        << (stream == &b_stream ? "the broadcaster" : stream == &own_stream ? "the host's own player" : "the direct pair")
                                        << ")";
      }
      ASSERT_TRUE(tick({&broadcaster, &listener, &pair_from, &pair_to})) << "at tick " << now;
    }
    const std::vector<uint16_t> left = leave_ids();
    for (uint16_t honest : {b_id, l_id, from_id, to_id, own_id}) {
      EXPECT_EQ(std::count(left.begin(), left.end(), honest), 0) << "honest player " << honest << " left";
    }
    EXPECT_TRUE(thread_running());
    const auto dropped = std::count_if(reader_ids.begin(), reader_ids.end(),
                                       [&](uint16_t id) { return std::count(left.begin(), left.end(), id) > 0; });
    if (c.dropped) {
      EXPECT_GT(dropped, 0) << "a reader that stops is dropped";
    } else {
      EXPECT_EQ(dropped, 0) << "a reader that keeps taking bytes is kept";
    }
  }
}

TEST_F(JoinedSession, AnAbandonedRegistrationIsHandedBackWhenItsAnswerComes) {
  ASSERT_EQ(net_start_thread(net_session), 1);
  queue_local_player("late");
  NetMessage frame;
  ASSERT_TRUE(host_.read_frame(frame));
  ASSERT_EQ(frame.type(), NET_REGISTER);
  under_mutex([](NetSession& s) {
    net_abandon_registration(&s, s.local_players.head);
    return 0;
  });
  queue_local_player("next");
  ASSERT_TRUE(host_.read_frame(frame));
  ASSERT_EQ(frame.type(), NET_REGISTER);

  ASSERT_TRUE(host_.send_frame(NET_REGISTER_ANSWER, 150, NET_ID_HOST));
  ASSERT_TRUE(host_.send_frame(NET_REGISTER_ANSWER, 151, NET_ID_HOST));
  ASSERT_TRUE(host_.read_frame(frame));
  EXPECT_EQ(frame.type(), NET_REMOVE_PLAYER);
  EXPECT_EQ(frame.from(), 150);
  ASSERT_TRUE(wait_until([] { return under_mutex([](NetSession& s) { return s.local_players.head->id; }) == 151; }));
  under_mutex([](NetSession& s) {
    EXPECT_EQ(s.local_players.count, 1);
    EXPECT_STREQ(s.local_players.head->name, "next");
    return 0;
  });

  // One still queued is simply dropped.
  under_mutex([](NetSession& s) {
    auto* player = new NetPlayer;
    s.local_players.append(player);
    net_abandon_registration(&s, player);
    return s.local_players.count;
  });
  EXPECT_EQ(under_mutex([](NetSession& s) { return s.local_players.count; }), 1);
}

// Answers go to the replies list only while a command waits for them (here
// the 3rd and 5th count answers); the others are dropped and counted.
// Texts go to their player's inbox, oldest first.
TEST_F(JoinedSession, RepliesAndInboxesFillFromTheHost) {
  ASSERT_EQ(net_start_thread(net_session), 1);
  under_mutex([](NetSession& s) {
    s.awaited[0] = {3, 5};
    return 0;
  });
  queue_local_player("me");
  NetMessage frame;
  ASSERT_TRUE(host_.read_frame(frame));
  ASSERT_TRUE(host_.send_frame(NET_REGISTER_ANSWER, 0xFFFE, NET_ID_HOST));  // no id: ignored
  ASSERT_TRUE(host_.send_frame(NET_REGISTER_ANSWER, 120, NET_ID_HOST));
  for (int i = 0; i < 8; ++i) {
    NetMessage answer;
    build_value_message(answer, NET_COUNT_QUERY, 120, NET_ID_HOST, static_cast<uint16_t>(i));
    ASSERT_TRUE(host_.send_frame(answer));
  }
  ASSERT_TRUE(host_.send_frame(NET_TEXT, 120, 7, "one", 3));
  ASSERT_TRUE(host_.send_frame(NET_TEXT, 120, 8, "two", 3));
  ASSERT_TRUE(wait_until([] {
    return under_mutex([](NetSession& s) { return s.local_players.head->inbox.count == 2; });
  }));
  under_mutex([](NetSession& s) {
    EXPECT_EQ(s.local_players.head->id, 120);
    EXPECT_EQ(s.replies.count, 2);
    EXPECT_EQ(s.replies.head->message.value(), 3);
    EXPECT_EQ(s.replies.tail->message.value(), 5);
    EXPECT_EQ(s.dropped_replies, 6u);
    EXPECT_STREQ(s.local_players.head->inbox.head->message.text(), "one");
    EXPECT_STREQ(s.local_players.head->inbox.tail->message.text(), "two");
    return 0;
  });
}

// Whether a thread of this process sleeps now (in a sleep, a wait for a lock
// or for a socket).
bool asleep(pid_t thread) {
  std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
  std::string line;
  std::getline(stat, line);
  const size_t end = line.rfind(')');
  return end != std::string::npos && end + 2 < line.size() && line[end + 2] == 'S';
}

// A host that takes nothing holds neither the thread nor the commands: what
// the thread has for it waits, and a command that waits for room in the
// queue to the host holds no lock meanwhile, so while it waits the thread
// still brings texts from the host and other commands answer. Once the host
// reads again, the waiting text goes.
// A host with a small receive buffer from the start, and a session whose
// send buffer is small and fixed (the system would grow it by megabytes
// while texts go), so that what the host does not read soon fills every
// buffer on the way, and they stay full.
class DeafHost : public JoinedSession {
 protected:
  void SetUp() override {
    host_receive_buffer_ = 4096;
    JoinedSession::SetUp();
    const int session_end = loopback_other_end(host_.fd());
    const int small = 4096;
    ASSERT_EQ(setsockopt(session_end, SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
  }
};

TEST_F(DeafHost, ACommandWaitingForRoomHoldsNeitherTheThreadNorOtherCommands) {
  net_limits.host_stall_ms = 600000;  // deaf for the whole test, yet not given up
  start_with_player(120);

  // The host reads no more: texts go until a send gives up waiting 200 ms
  // for room. On a busy machine that may only mean the thread was slow, not
  // that every buffer on the way is full; then the waiting command below
  // finds room after all, which proves nothing either way, and the round
  // starts again with more texts. A command that held a lock or the thread
  // while it waits is seen in any round: the relayed text does not arrive
  // while it waits, or it gives up.
  const std::string text(1000, 't');
  int sent = 0;  // texts that went, the waiting commands' among them
  std::string last;
  bool waited = false;
  for (int round = 0; round < 20 && !waited && !HasFailure(); ++round) {
    socket_limits.send_wait_ms = 200;
    while (net_send_text(120, 7, String(text.c_str())) == 1) ++sent;
    socket_limits.send_wait_ms = PATIENCE_MS;  // the waiting command's bound
    last = std::string(999, 'l') + static_cast<char>('a' + round);  // as long as the others: it has to wait
    std::atomic<pid_t> waiter{0};
    std::atomic<bool> returned{false};
    int32_t result = 0;
    std::thread waiting([&] {
      waiter = static_cast<pid_t>(syscall(SYS_gettid));
      result = net_send_text(120, 7, String(last.c_str()));
      returned = true;
    });
    EXPECT_TRUE(wait_until([&] { return returned || (waiter != 0 && asleep(waiter)); }))
        << "the command waiting for room never slept";
    EXPECT_TRUE(host_.send_frame(NET_TEXT, 120, 7, "still here", 10));
    EXPECT_TRUE(wait_until([&] { return std::string(net_get_message(120).c_str()) == "still here"; }))
        << "a command waiting for room held the thread or the texts' lock";
    waited = !returned;
    if (!waited) {  // it found room, or gave up
      waiting.join();
      EXPECT_EQ(result, 1) << "a command waiting for room gave up: it held the texts' lock or the thread until "
                              "its bound, or gave up on a host that was only deaf";
      ++sent;
      continue;
    }
    // All that while the command waited. Once the host reads again, its text goes.
    NetMessage frame;
    for (int i = 0; i <= sent && host_.read_frame(frame) && text_of(frame) != last; ++i) {
    }
    waiting.join();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(text_of(frame), last);
  }
  EXPECT_TRUE(waited) << "in 20 rounds no command waited for room behind a deaf host";
  EXPECT_TRUE(thread_running());
}

// The calling thread's wake-ups (voluntary switches) and CPU time so far.
struct ThreadUse {
  int64_t wakes;
  int64_t cpu_us;
  static ThreadUse now() {
    rusage use{};
    getrusage(RUSAGE_THREAD, &use);
    return {use.ru_nvcsw, (use.ru_utime.tv_sec + use.ru_stime.tv_sec) * 1000000 + use.ru_utime.tv_usec + use.ru_stime.tv_usec};
  }
};

// A command that waits, for an id, an answer, room in the queue to the host,
// or a join's first answer, sleeps on what it waits for until its bound: a
// wait of 300 ms that never ends early wakes its thread a few times and
// takes next to no CPU, however slow the machine (a wait that looked every
// 20 microseconds woke thousands of times).
TEST_F(DeafHost, ACommandThatWaitsSleepsUntilItsBound) {
  constexpr int64_t MOST_WAKES = 50, MOST_CPU_US = 20000;
  net_limits.host_stall_ms = 600000;
  net_limits.answer_wait_ms = 300;
  start_with_player(120);
  under_mutex([](NetSession& s) { return s.own_player_id = 120; });  // its requests go out at once
  const uint16_t host_port = [this] {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(host_listener_, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
  }();
  const std::string text(1000, 't');
  struct Case {
    const char* what;
    std::function<void()> prepare;
    std::function<int32_t()> call;
  };
  const Case cases[] = {
      {"an answer", [] {}, [] { return net_player_count(); }},
      {"an id", [] {}, [] { return net_register_name(String("late")); }},
      {"room in the queue to the host",
       [&text] {  // fills the queue, each send that finds no room giving up soon
         socket_limits.send_wait_ms = 50;
         while (net_send_text(120, 7, String(text.c_str())) == 1) {
         }
         socket_limits.send_wait_ms = 300;
       },
       [&text] { return net_send_text(120, 7, String(text.c_str())); }},
      // Last: the join ends the session above. Its host's listener takes the
      // connection and nobody answers.
      {"a join's first answer", [] {}, [host_port] { return net_join(String("127.0.0.1"), host_port); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A busy machine's buffers may still take some of a full queue: then
    // the command found room, and it waits again.
    int32_t result = 1;
    for (int round = 0; round < 20 && result != 0; ++round) {
      c.prepare();
      const ThreadUse before = ThreadUse::now();
      result = c.call();
      const ThreadUse after = ThreadUse::now();
      EXPECT_LE(after.wakes - before.wakes, MOST_WAKES) << "a waiting command polls";
      EXPECT_LE(after.cpu_us - before.cpu_us, MOST_CPU_US) << "a waiting command spins";
    }
    EXPECT_EQ(result, 0) << "a deaf host answers nothing";
  }
}

TEST_F(JoinedSession, LosingTheHostEndsTheThreadAndClosesItsSockets) {
  ASSERT_EQ(net_start_thread(net_session), 1);
  host_.close_now();
  ASSERT_TRUE(wait_until([] { return !thread_running(); }));
  EXPECT_EQ(under_mutex([](NetSession& s) { return s.connection_slot; }), -1);
}

TEST_F(JoinedSession, AHostSendingAnOversizedFrameEndsTheThread) {
  ASSERT_EQ(net_start_thread(net_session), 1);
  const uint8_t header[8] = {NET_TEXT, 0x01, 0x04, 0, 0, 0, 0, 0};  // length 1025
  ASSERT_TRUE(host_.send_bytes(header, sizeof header));
  ASSERT_TRUE(wait_until([] { return !thread_running(); }));
  EXPECT_TRUE(host_.closed_within(PATIENCE_MS));
}

}  // namespace
