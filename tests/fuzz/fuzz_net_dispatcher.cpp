// Fuzzes the host's side of a session without a socket: bytes from four peers
// and from the host's own connection are put together into frames and handed
// to the dispatcher, which registers, relays, answers and drops; a frame that
// would not fit the outbox (every fifth peer at random) is handed in again
// until it does, as the network thread does. Every frame
// it sends must be whole and go to a connection that exists, no connection may
// hold more players than allowed, and every list must stay bounded.
//
// Input: records of [connection byte][length byte][that many bytes]. The
// connection byte's low three bits pick the connection (0-3 peers, 4 the own
// connection); bit 7 closes the peer before its bytes arrive.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "net/net_session.h"
#include "net/session_dispatch.h"

namespace {

constexpr int32_t PEERS = 4;
constexpr int32_t FIRST_PEER_SLOT = 10;
constexpr int32_t OWN_SLOT = 3;
constexpr uint32_t PEER_ADDRESS = 0x0100007F;  // 127.0.0.1: all four peers share one address

void check(bool condition) {
  if (!condition) __builtin_trap();
}

void check_frame(const NetMessage& frame) {
  check(frame.length() <= NET_MAX_PAYLOAD);
  check(frame.bytes[NET_HEADER_SIZE + frame.length()] == 0);
}

class CheckingOutbox final : public NetOutbox {
 public:
  void to_peer(int32_t slot, const NetMessage& frame, const uint16_t* ids, int32_t count) override {
    check(slot >= FIRST_PEER_SLOT && slot < FIRST_PEER_SLOT + PEERS);
    check(!full[slot - FIRST_PEER_SLOT]);  // only what fits is sent
    check(count >= 1 && count <= net_limits.players_per_connection);
    // An answer to a query goes back to the asker the query named, whatever
    // that was; every other copy goes to a player the host gave an id.
    const bool answer = frame.type() >= NET_COUNT_QUERY && frame.type() <= NET_JOIN_CHECK;
    for (int32_t i = 0; i < count; ++i) check(answer || ids[i] == 0 || net_id_assigned(ids[i]));
    check_frame(frame);
  }
  bool has_room(int32_t slot, int32_t bytes) const override {
    check(bytes > 0 && bytes <= net_limits.players_per_connection * NET_MESSAGE_SIZE);  // every copy, together
    return slot < FIRST_PEER_SLOT || slot >= FIRST_PEER_SLOT + PEERS || !full[slot - FIRST_PEER_SLOT];
  }
  void to_host(const NetMessage& frame) override {
    check(frame.type() == NET_REMOVE_PLAYER && frame.length() == 0);
  }
  void player_left(uint16_t id) override { check(net_id_assigned(id)); }

  bool full[PEERS] = {};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  net_limits.players_per_connection = 8;
  create_net_session();
  NetSession& session = *net_session;
  session.is_host = 1;
  // This process's own registrations, waiting for answers over the own connection.
  for (uint16_t id : {NET_ID_SENT, NET_ID_ABANDONED, NET_ID_SENT}) {
    auto* player = new NetPlayer;
    player->id = id;
    session.local_players.append(player);
  }

  NetDispatcher dispatcher(session);
  NetFrameReader readers[PEERS + 1];
  CheckingOutbox outbox;
  for (int32_t i = 0; i < PEERS; ++i) dispatcher.peer_added(FIRST_PEER_SLOT + i, PEER_ADDRESS, false);
  dispatcher.peer_added(OWN_SLOT, PEER_ADDRESS, true);

  size_t at = 0;
  while (at + 2 <= size) {
    const uint8_t selector = data[at];
    const int32_t connection = selector % (PEERS + 1);
    size_t length = data[at + 1];
    at += 2;
    if (length > size - at) length = size - at;
    const bool own = connection == PEERS;
    const int32_t slot = own ? OWN_SLOT : FIRST_PEER_SLOT + connection;
    lock_mutex(&session.mutex);
    if (!own && (selector & 0x80)) {
      dispatcher.peer_gone_locked(slot, outbox);
      dispatcher.peer_added(slot, PEER_ADDRESS, false);
      readers[connection] = NetFrameReader{};
    }
    NetFrameReader& reader = readers[connection];
    while (length > 0) {
      const size_t n = std::min(length, static_cast<size_t>(reader.wanted()));
      std::memcpy(reader.space(), data + at, n);
      at += n;
      length -= n;
      const NetFrameReader::Step step = reader.took(static_cast<int32_t>(n));
      if (step == NetFrameReader::COMPLETE) {
        check_frame(reader.frame());
        for (int32_t i = 0; i < PEERS; ++i) outbox.full[i] = (data[at - 1] + i) % 5 == 0;
        if (!dispatcher.fits_locked(slot, !own, reader.frame(), outbox)) {
          check(!own);
          for (bool& full : outbox.full) full = false;
          check(dispatcher.fits_locked(slot, !own, reader.frame(), outbox));
        }
        dispatcher.handle_locked(slot, !own, reader.frame(), outbox);
        for (bool& full : outbox.full) full = false;
      } else if (step == NetFrameReader::BAD) {
        if (!own) {
          dispatcher.peer_gone_locked(slot, outbox);
          dispatcher.peer_added(slot, PEER_ADDRESS, false);
        }
      }
    }
    check(session.replies.count == 0);  // no command waits here
    int32_t per_peer[PEERS] = {};
    for (NetPlayer* p = session.remote_players.head; p; p = p->next) {
      check(p->slot >= FIRST_PEER_SLOT && p->slot < FIRST_PEER_SLOT + PEERS);
      check(std::memchr(p->name, 0, NET_NAME_SIZE) != nullptr);
      check(++per_peer[p->slot - FIRST_PEER_SLOT] <= net_limits.players_per_connection);
    }
    for (NetPlayer* p = session.local_players.head; p; p = p->next) check(p->inbox.count <= NET_INBOX_LIMIT);
    unlock_mutex(&session.mutex);
  }
  destroy_net_session();
  return 0;
}
