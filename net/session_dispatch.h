// What the network thread does with the frames it has read: the session's
// bookkeeping, apart from every socket so that it can be driven by bytes alone.
//
// Frames read in a pass are handed in with the slot they came from; then, all
// under the session mutex: the host's answers are taken (registration ids,
// query answers), texts from the host go to the local inboxes, and in a host
// the peers' frames are handled as requests (relay a text, register or remove
// a player, answer a query); whatever is left is discarded. Frames to send go to a
// `NetOutbox`, which the thread empties once the mutex is released.
//
// Peer frames are handled only as requests to the host and frames from the own
// connection only as answers, so a peer cannot forge an answer. The registry
// remembers which connection each player registered over: one connection may
// hold at most `net_limits.players_per_connection` players, one remote address
// at most `net_limits.connections_per_address` connections and
// `net_limits.ids_per_address` ids, and a refused registration is answered
// with id 0. A text is relayed, and a removal carried out, only when the
// player named as sender registered over the connection it came by (the own
// connection also speaks for the host, id 0); others are counted and dropped.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "net/net_session.h"
#include "net/socket_layer.h"

class NetOutbox {
 public:
  // A frame for the peer on `slot`, with its addressee field set to `to`.
  virtual void to_peer(int32_t slot, const NetMessage& frame, uint16_t to) = 0;
  // A frame for the host, over the own connection.
  virtual void to_host(const NetMessage& frame) = 0;
  // A registered player left the host's session: removed, or its connection gone.
  virtual void player_left(uint16_t id) = 0;

 protected:
  ~NetOutbox() = default;
};

class NetDispatcher {
 public:
  explicit NetDispatcher(NetSession& session);

  // A whole frame read from `slot`; from_peer: read by a host from one of its
  // peers, else from the own connection to the host.
  void receive_locked(int32_t slot, bool from_peer, const NetMessage& frame);
  // Handles every frame received so far (see the top); `host`: this thread
  // keeps the registry.
  void dispatch_locked(bool host, NetOutbox& outbox);

  // A new peer connection on `slot` from `address` (network byte order); own:
  // the host's own connection. Nothing of an earlier connection on the slot
  // counts. False when the address already holds its limit of connections:
  // the caller closes it without telling the dispatcher again.
  bool peer_added(int32_t slot, uint32_t address, bool own);
  // A peer connection is gone: its players leave and the frames it sent that
  // are not handled yet go. (The thread drops a peer only once the frames it
  // read from it were handled, so that a goodbye just before a close counts.)
  void peer_gone_locked(int32_t slot, NetOutbox& outbox);
  // Whether any player was ever registered over the connection.
  bool has_registered(int32_t slot) const { return registered_[slot] != 0; }

 private:
  void deliver_texts_locked();
  void handle_requests_locked(NetOutbox& outbox);
  void take_answers_locked(NetOutbox& outbox);
  void register_player_locked(int32_t slot, const NetMessage& frame, NetOutbox& outbox);
  void answer_request_locked(const NetMessage& request, NetOutbox& outbox);
  void send_to_player_locked(uint16_t id, const NetMessage& frame, NetOutbox& outbox);
  // Removes the registry records of one connection (by_id false) or with one
  // id, telling the outbox of each in a host.
  void remove_players_locked(int32_t slot, bool by_id, uint16_t id, NetOutbox& outbox);
  // Whether the connection on `slot` may speak for player `id`.
  bool speaks_for_locked(int32_t slot, uint16_t id) const;

  // What one remote address holds: open connections, ids given in this session.
  struct AddressUse {
    int32_t connections = 0;
    int32_t ids = 0;
  };

  NetSession& s_;
  uint16_t players_[SOCKET_SLOT_COUNT] = {};    // registry records per connection
  uint8_t registered_[SOCKET_SLOT_COUNT] = {};  // 1: a player was registered over it
  uint8_t own_[SOCKET_SLOT_COUNT] = {};         // 1: the host's own connection
  uint32_t address_[SOCKET_SLOT_COUNT] = {};    // remote address of each connection
  std::unordered_map<uint32_t, AddressUse> addresses_;
};
