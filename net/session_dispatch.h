// What the network thread does with the frames it has read: the session's
// bookkeeping, apart from every socket so that it can be driven by bytes alone.
//
// Each whole frame is handed in, under the session mutex, with the slot it
// came from. Frames from the own connection are the host's: answers (query
// answers to the replies list when a command waits for them, numbered in
// arrival order per kind; registration ids) and texts for the local inboxes.
// In a host, frames from peers are requests: relay a text, register or
// remove a player, answer a query. What is to be sent goes to a `NetOutbox`,
// which the thread sends from once the mutex is released. Before a peer's
// frame is handled the thread asks whether all it would send fits
// (`fits_locked`); when it does not, the frame waits and its sender is not
// read meanwhile.
//
// No frame's work grows with the number of players where it need not: the
// registry is kept by id, by connection and in the order of its named
// players, so a count, the id at an index, a name, a removal or a
// broadcast's addresses take work in proportion to what they answer or
// send, not to the registry's size.
//
// Every request (a registration or a query) is answered exactly once, over
// the connection it came by and in the order it came, so that an asker can
// match answers to requests by order. A refused one gets an answer of its
// kind that carries nothing: a registration answer with id 0, a query answer
// of length 0.
//
// Peer frames are handled only as requests to the host and frames from the own
// connection only as answers, so a peer cannot forge an answer. The registry
// remembers which connection each player registered over, and every frame
// that names a sender (texts, removals, queries, join checks) counts only when
// that player registered over the connection it came by (the own connection
// also speaks for the host, id 0); others are counted (refused_senders), and
// a text or removal is dropped, a query refused. One connection may hold at
// most `net_limits.players_per_connection` players, one remote address at
// most `net_limits.connections_per_address` connections and
// `net_limits.ids_per_address` ids at once. Ids are handed out upwards from
// 101; once 0xFEFF has been given, the ids of players who left are given
// again, the one that left first first.
#pragma once

#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

#include "net/net_session.h"
#include "net/socket_layer.h"

// The work the host's side of the network thread has done since the program
// began, in units: one for each frame handled, each copy of a frame queued
// for a connection and each player record or connection looked at. A test's
// clock may count it in place of time: a host whose work for one frame grew
// with the number of its players would show so whatever the machine's speed.
int64_t net_work_done();

// A connection that lacks room for what a frame would send it, and the bytes
// it would take.
struct NetLack {
  int32_t slot;
  int32_t bytes;
};

class NetOutbox {
 public:
  // Copies of a frame for the peer on `slot`, one for each of `count`
  // addressees in `ids`, in that order, each with its addressee field set.
  virtual void to_peer(int32_t slot, const NetMessage& frame, const uint16_t* ids, int32_t count) = 0;
  // Whether a frame of `bytes` may be queued for the peer on `slot` now.
  virtual bool has_room(int32_t slot, int32_t bytes) const = 0;
  // A frame for the host, over the own connection.
  virtual void to_host(const NetMessage& frame) = 0;
  // A registered player left the host's session: removed, or its connection gone.
  virtual void player_left(uint16_t id) = 0;

 protected:
  ~NetOutbox() = default;
};

// The named players of the registry in registry order, for the id at an
// index: a list with a gap where a player left, and a Fenwick tree of how
// many are present before each place, so an index is found in log n steps;
// the gaps are closed once they outnumber the players.
class NamedOrder {
 public:
  void append(NetPlayer* player);
  void remove(NetPlayer* player);
  // The player at `index` among those present, null past the last; *work
  // grows by the steps taken.
  NetPlayer* at(int32_t index, int64_t* work) const;
  int32_t count() const { return present_; }

 private:
  void add(size_t place, int32_t delta);
  void close_gaps();

  std::vector<NetPlayer*> places_;
  std::vector<int32_t> tree_;  // tree_[i]: players present in (i - lowest bit of i, i], counted from 1
  int32_t present_ = 0;
};

class NetDispatcher {
 public:
  explicit NetDispatcher(NetSession& session);

  // Whether everything that handling the frame would send to peers has room
  // in the outbox now, every copy a connection would take counted together;
  // the slots that lack room are added to *lacking, each with the bytes it
  // lacks room for. from_peer: read by a host from one of its peers, else
  // from the own connection to the host (whose frames always fit).
  bool fits_locked(int32_t slot, bool from_peer, const NetMessage& frame, const NetOutbox& outbox,
                   std::vector<NetLack>* lacking = nullptr) const;
  // Handles one whole frame read from `slot` (see the top); answers the
  // work it took (see net_work_done), at least 1.
  int64_t handle_locked(int32_t slot, bool from_peer, const NetMessage& frame, NetOutbox& outbox);

  // A new peer connection on `slot` from `address` (network byte order); own:
  // the host's own connection. Nothing of an earlier connection on the slot
  // counts. False when the address already holds its limit of connections:
  // the caller closes it without telling the dispatcher again.
  bool peer_added(int32_t slot, uint32_t address, bool own);
  // A peer connection is gone: its players leave.
  void peer_gone_locked(int32_t slot, NetOutbox& outbox);
  // Whether any player was ever registered over the connection.
  bool has_registered(int32_t slot) const { return peers_[slot].registered; }
  // The remote address of a peer connection, and how many connections an
  // address holds now (the own connection counts for none).
  uint32_t address_of(int32_t slot) const { return peers_[slot].address; }
  int32_t connections_of(uint32_t address) const;

 private:
  void take_from_host_locked(const NetMessage& frame, NetOutbox& outbox);
  void register_player_locked(int32_t slot, const NetMessage& frame, NetOutbox& outbox);
  void answer_request_locked(int32_t slot, const NetMessage& request, bool sender_known, NetOutbox& outbox);
  // The id for a new player: the next unused one, else the one free longest; 0 when none is.
  uint16_t next_id_locked();
  // Takes one player out of the registry, telling the outbox in a host.
  void remove_player_locked(NetPlayer* player, NetOutbox& outbox);
  // Whether the connection on `slot` may speak for player `id`.
  bool speaks_for_locked(int32_t slot, uint16_t id) const;
  NetPlayer* find_locked(uint16_t id) const;
  // Calls each(slot, ids, count) for every connection a text goes to, with
  // the ids of its addressees there.
  template <class F>
  void for_each_addressee_locked(const NetMessage& text, F each) const;
  // Adds the work of the call in progress to the process's count and answers it.
  int64_t count_work() const;

  // What one remote address holds now: open connections and player ids.
  struct AddressUse {
    int32_t connections = 0;
    int32_t ids = 0;
  };
  // What one connection holds: its registry records, in registry order, and
  // the named ones among them.
  struct Peer {
    std::vector<NetPlayer*> players;
    std::vector<NetPlayer*> named;
    bool registered = false;  // a player was registered over it
    bool own = false;         // the host's own connection
    uint32_t address = 0;     // its remote address
  };

  NetSession& s_;
  PerSocket<Peer> peers_;
  std::vector<int32_t> named_slots_;  // the connections that hold named players
  NamedOrder named_;
  std::unordered_map<uint32_t, AddressUse> addresses_;
  std::unordered_map<uint16_t, NetPlayer*> by_id_;  // the registry by id
  std::deque<uint16_t> freed_ids_;                  // ids of players who left, oldest first
  mutable int64_t work_ = 0;                        // work of the call in progress
  mutable std::vector<uint16_t> ids_;               // a connection's addressees of one text
};
