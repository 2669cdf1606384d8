#include "net/session_dispatch.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr int32_t SENDER = 10, CROWD = 11;
constexpr int32_t CAP = 4096;

// Outgoing buffers of a cap each, with the network thread's rule: a buffer
// takes what fits under the cap, and an empty one takes any one frame's share.
class Buffers final : public NetOutbox {
 public:
  void to_peer(int32_t slot, const NetMessage& frame, const uint16_t*, int32_t count) override {
    waiting[slot] += count * frame.frame_size();
  }
  bool has_room(int32_t slot, int32_t bytes) const override {
    const auto found = waiting.find(slot);
    const int32_t now = found == waiting.end() ? 0 : found->second;
    return now == 0 || now + bytes <= CAP;
  }
  void to_host(const NetMessage&) override {}
  void player_left(uint16_t) override {}

  std::map<int32_t, int32_t> waiting;
};

class Dispatcher : public ::testing::Test {
 protected:
  void SetUp() override {
    create_net_session();
    net_session->is_host = 1;
    dispatcher_ = std::make_unique<NetDispatcher>(*net_session);
    dispatcher_->peer_added(SENDER, 0x0100007F, false);
    dispatcher_->peer_added(CROWD, 0x0200007F, false);
  }
  void TearDown() override { destroy_net_session(); }

  uint16_t register_on(int32_t slot, const char* name) {
    NetMessage registration;
    build_registration(registration, -1, NET_ID_QUEUED, 0, 0, name);
    Buffers answers;
    lock_mutex(&net_session->mutex);
    dispatcher_->handle_locked(slot, true, registration, answers);
    const uint16_t id = net_session->remote_players.tail->id;
    unlock_mutex(&net_session->mutex);
    return id;
  }

  std::unique_ptr<NetDispatcher> dispatcher_;
};

// A connection that carries k players takes k copies of a broadcast, and its
// room is judged for all of them together: k copies that do not fit beside
// what waits hold the frame, even when each alone would fit.
TEST_F(Dispatcher, ABroadcastNeedsRoomForEveryCopyItsConnectionCarries) {
  NetMessage text;
  const std::string body(500, 'b');
  const uint16_t from = register_on(SENDER, "sender");
  int32_t players = 0;
  struct Case {
    int32_t players;  // on the crowded connection
    int32_t waiting;  // bytes already waiting for it
    bool fits;
  };
  const int32_t copy = 500 + NET_HEADER_SIZE + 1;
  const Case cases[] = {
      {1, CAP - copy, true},      {2, CAP - copy, false},    {2, CAP - 2 * copy, true},
      {4, CAP - 4 * copy, true},  {4, CAP - 3 * copy, false}, {4, 1, true},
      {8, 64, false},             {8, 0, true},  // an empty buffer takes one frame's copies
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.players) + " players, " + std::to_string(c.waiting) + " bytes waiting");
    while (players < c.players) {
      register_on(CROWD, "crowd");
      ++players;
    }
    build_message(text, NET_TEXT, NET_ID_EVERYBODY, from, body.data(), static_cast<int32_t>(body.size()));
    Buffers buffers;
    buffers.waiting[CROWD] = c.waiting;
    lock_mutex(&net_session->mutex);
    EXPECT_EQ(dispatcher_->fits_locked(SENDER, true, text, buffers), c.fits);
    unlock_mutex(&net_session->mutex);
  }
}

// A registry of `players` players over connections of up to 256 from 1024
// slots up, 1,024 to an address, and the asker's connection with one player
// of its own; named or anonymous.
class Registry {
 public:
  Registry(int32_t players, uint8_t anonymous) {
    create_net_session();
    net_session->is_host = 1;
    dispatcher_ = std::make_unique<NetDispatcher>(*net_session);
    dispatcher_->peer_added(ASKER, 0x0A00007F, false);
    asker_id_ = add(ASKER, "asker", 0);
    for (int32_t i = 0; i < players; ++i) {
      const int32_t slot = 20 + i / 256;
      if (i % 256 == 0) dispatcher_->peer_added(slot, 0x0100007F + static_cast<uint32_t>(i / 1024) * 0x01000000, false);
      last_id_ = add(slot, "crowd", anonymous);
      last_slot_ = slot;
    }
  }
  ~Registry() {
    dispatcher_.reset();
    destroy_net_session();
  }
  // The work the dispatcher takes for one frame read from `slot`.
  int64_t work_of(int32_t slot, const NetMessage& frame) {
    Buffers buffers;
    lock_mutex(&net_session->mutex);
    const int64_t work = dispatcher_->handle_locked(slot, true, frame, buffers);
    unlock_mutex(&net_session->mutex);
    return work;
  }
  uint16_t add(int32_t slot, const char* name, uint8_t anonymous) {
    NetMessage registration;
    build_registration(registration, -1, NET_ID_QUEUED, anonymous, 0, name);
    work_of(slot, registration);
    lock_mutex(&net_session->mutex);
    const uint16_t id = net_session->remote_players.tail->id;
    unlock_mutex(&net_session->mutex);
    return id;
  }

  static constexpr int32_t ASKER = 10;
  uint16_t asker_id_ = 0, last_id_ = 0;
  int32_t last_slot_ = 0;
  std::unique_ptr<NetDispatcher> dispatcher_;
};

// A frame's work does not grow with the number of players where it need not:
// a count, the id at an index, a name, a text to one player, a broadcast
// among anonymous players, a removal and a registration take the same work
// (within a few steps of a search) beside 256 players as beside 8,192.
TEST(DispatcherWork, AFramesWorkDoesNotGrowWithTheRegistry) {
  struct Case {
    const char* what;
    uint8_t anonymous;  // the crowd's players
    std::function<NetMessage(const Registry&)> frame;
    bool from_last;  // sent over the last crowd connection, in its last player's name
  };
  const auto ask = [](uint8_t type, bool with_value) {
    return [type, with_value](const Registry& r) {
      NetMessage frame;
      if (!with_value) build_message(frame, type, NET_ID_HOST, r.asker_id_, nullptr, 0);
      else build_value_message(frame, type, NET_ID_HOST, r.asker_id_, type == NET_ID_QUERY ? r.last_id_ - 101 : r.last_id_);
      return frame;
    };
  };
  const Case cases[] = {
      {"a count", 0, ask(NET_COUNT_QUERY, false), false},
      {"the id of the last named player", 0, ask(NET_ID_QUERY, true), false},
      {"the name of the last player", 0, ask(NET_NAME_QUERY, true), false},
      {"a text to the last player", 0,
       [](const Registry& r) {
         NetMessage frame;
         build_message(frame, NET_TEXT, r.last_id_, r.asker_id_, "hi", 2);
         return frame;
       },
       false},
      {"a broadcast among anonymous players", 1,
       [](const Registry& r) {
         NetMessage frame;
         build_message(frame, NET_TEXT, NET_ID_EVERYBODY, r.asker_id_, "all", 3);
         return frame;
       },
       false},
      {"the removal of the last player", 1,
       [](const Registry& r) {
         NetMessage frame;
         build_message(frame, NET_REMOVE_PLAYER, NET_ID_HOST, r.last_id_, nullptr, 0);
         return frame;
       },
       true},
      {"a registration", 1,
       [](const Registry&) {
         NetMessage frame;
         build_registration(frame, -1, NET_ID_QUEUED, 1, 0, "new");
         return frame;
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int64_t work[2] = {};
    const int32_t sizes[2] = {256, 8192};  // the last connection full in both
    for (int i = 0; i < 2; ++i) {
      Registry registry(sizes[i], c.anonymous);
      const NetMessage frame = c.frame(registry);
      work[i] = registry.work_of(c.from_last ? registry.last_slot_ : Registry::ASKER, frame);
    }
    EXPECT_LE(work[1], work[0] + 16) << "a frame's work does not grow with the number of players";
  }
}

}  // namespace
