#include "net/session_dispatch.h"

#include <gtest/gtest.h>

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

}  // namespace
