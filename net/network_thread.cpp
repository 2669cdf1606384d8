// The network thread: moves frames between the session's sockets and lists.
//
// It runs in passes until it is asked to stop or its connection to the host
// is gone. Each pass: take the frames the commands queued for the host
// (registrations among them) and send what the socket takes; read the
// connection to the host; in a host, accept one waiting peer and read every
// peer, handing each whole frame to the dispatcher (session_dispatch.h) as it
// comes; send what was queued; settle the wait accounts and drop the peers
// that are gone or misbehave; sleep 10 microseconds.
//
// Locks: the session mutex guards every session field and list, the queue of
// bytes for the host (`to_host`) included; this thread takes it around each
// dispatcher call and each look at the session, and never holds it while it
// sends, receives or sleeps. Every send and receive of the passes is
// non-blocking; only the end of the thread (`finish`) sends what waits for
// the host with a blocking send, within a send's bounds, and no command
// waits for that. The peer table, the outgoing buffers, the dispatcher's own
// tables, the held leaves and the byte counts belong to this thread alone
// and take no lock.
//
// Flow: every connection has an outgoing buffer of at most
// `net_limits.outgoing_bytes`, every copy it carries counted, sent as far as
// its socket takes it, without waiting. A frame whose addressees' buffers
// have no room for it is held, and nothing more is read from its sender
// until they have: a fast sender is slowed to its readers' pace, and a reader
// that keeps up never loses a text. No reader holds a frame longer than
// `reader_wait_ms` (T): each connection's wait account grows while frames
// wait for it and shrinks as fast while none do, and one whose account
// reaches T is dropped as on a disconnect. A peer is dropped so, too, when it
// has registered no player within `register_within_ms` of being accepted,
// when it sends a length above 1024 or when a read or send on it fails; the
// host's own connection is never dropped. A joined process ends its session
// when its host has taken nothing for `host_stall_ms`. A peer that closes is
// dropped only once what it sent before has been handled: a goodbye still
// goes.
//
// A full peer table: a new connection replaces the connection that has sent
// nothing for longest among those of the most crowded remote address (of its
// own address, when that is among the most crowded), so many connections from
// a few machines cannot keep others out, and one that talks is not the one
// replaced.
//
// A player that leaves is reported (leave_events) only once every text
// relayed to the host's own players before it has reached their inboxes: a
// program that stops reading a player when it leaves misses nothing of it.
#include "net/network_thread.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "net/net_session.h"
#include "net/session_dispatch.h"
#include "net/socket_layer.h"
#include "runtime/core/little_endian.h"

namespace {

// Times are net_clock_ms() milliseconds, read once a pass.
using Time = int64_t;

constexpr int32_t PEER_TABLE_SIZE = 128;
constexpr int32_t PEER_FRAMES_PER_PASS = 64;
constexpr int32_t HOST_FRAMES_PER_PASS = 1024;

// One connection: the frame being read from it and the bytes waiting to go.
struct Connection {
  int32_t slot = -1;
  NetFrameReader reader;
  std::vector<uint8_t> out;  // waiting bytes are out[sent..]
  size_t sent = 0;
  Time opened = 0;
  Time heard = 0;  // accepted, or its last whole frame read
  Time stalled_since = 0;
  bool stalled = false;  // bytes wait and the socket took none since stalled_since
  Time wait_account = 0;     // see NetLimits::reader_wait_ms
  bool waited_for = false;   // a held frame lacks room here, as seen in this pass
  bool was_waited_for = false;  // that, or stalled, as seen at the last settling
  bool own = false;      // the host's own connection to itself
  bool held = false;     // reader.frame() is whole and waits for room; nothing more is read
  bool ended = false;    // closed, or sent what no frame can be: nothing more to read
  bool broken = false;   // a send failed: nothing more goes to it

  size_t waiting() const { return out.size() - sent; }
  void queue(const uint8_t* bytes, size_t size) {
    if (sent == out.size()) {
      out.clear();
      sent = 0;
    } else if (sent >= out.size() / 2 && sent >= 4096) {
      out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(sent));
      sent = 0;
    }
    out.insert(out.end(), bytes, bytes + size);
  }
};

bool same_endpoint(const IpEndpoint& a, const IpEndpoint& b) { return a.address == b.address && a.port == b.port; }

class NetworkThread final : public NetOutbox {
 public:
  explicit NetworkThread(NetSession* session) : s_(session), dispatcher_(*session) {
    for (int16_t& index : peer_index_) index = -1;
  }
  void run();

  void to_peer(int32_t slot, const NetMessage& frame, uint16_t to) override;
  bool has_room(int32_t slot, int32_t bytes) const override;
  void to_host(const NetMessage& frame) override { host_.queue(frame.bytes, static_cast<size_t>(frame.frame_size())); }
  void player_left(uint16_t id) override { held_leaves_.push_back({id, own_queued_}); }

 private:
  // The session mutex: taken around each look at the session's fields and
  // lists and each dispatcher call (the `_locked` functions), and never held
  // across a send, a receive or a sleep, so no command waits on a peer
  // through it.
  void lock() { lock_mutex(&s_->mutex); }
  void unlock() { unlock_mutex(&s_->mutex); }

  void queue_for_host();
  bool flush_host(Time now);
  bool read_host();
  bool read_frame(Connection& peer, Time now);
  bool deliver(Connection& peer, Time now);
  void read_peer(Connection& peer, Time now);
  void accept_peer(Time now);
  int32_t replaced_by(uint32_t address) const;
  void flush(Connection& connection, Time now);
  void flush_peers(Time now);
  void check_peers(Time now);
  void drop_peer(int32_t index);
  void report_leaves_locked(bool all);
  void finish(bool host_gone);

  Connection* peer_by_slot(int32_t slot);
  const Connection* peer_by_slot(int32_t slot) const;

  NetSession* s_;  // its fields and lists only under lock()
  // Everything below belongs to this thread alone and takes no lock.
  NetDispatcher dispatcher_;
  Connection host_;
  Connection peers_[PEER_TABLE_SIZE];
  int32_t peer_count_ = 0;
  int32_t listen_slot_ = -1;
  IpEndpoint own_end_{0, 0};  // the local end of the own connection, as a peer sees it
  bool own_accepted_ = false;
  Time checked_ = 0;               // when the wait accounts were last settled
  std::vector<int32_t> lacking_;  // the connections a held frame lacks room at
  PerSocket<int16_t> peer_index_;  // peer table index of a connection, -1 for none
  // Bytes queued to the own connection and read back from the host end of
  // it; a leave waits until what was queued before it has been read back.
  uint64_t own_queued_ = 0;
  uint64_t host_read_ = 0;
  struct HeldLeave {
    uint16_t id;
    uint64_t after;  // own_queued_ when the player left
  };
  std::vector<HeldLeave> held_leaves_;
};

// Takes what the commands queued for the host, registrations among it, in
// the order they queued it.
void NetworkThread::queue_for_host() {
  lock();
  if (!s_->to_host.empty()) {
    host_.queue(s_->to_host.data(), s_->to_host.size());
    s_->to_host.clear();
  }
  s_->to_host_unsent = static_cast<int32_t>(host_.waiting());
  unlock();
}

// False when the connection to the host failed, or a joined process's host
// has taken nothing for the deaf-peer time (the host's own connection is read
// by this thread and never is).
bool NetworkThread::flush_host(Time now) {
  if (host_.waiting() == 0) return true;
  flush(host_, now);
  lock();
  s_->to_host_unsent = static_cast<int32_t>(host_.waiting());
  unlock();
  const bool deaf = listen_slot_ == -1 && host_.stalled && now - host_.stalled_since >= net_limits.host_stall_ms;
  return !host_.broken && !deaf;
}

// The host's frames: answers and texts, taken as they come. False when the
// connection is gone or has sent what no frame can be.
bool NetworkThread::read_host() {
  for (int32_t frames = 0; frames < HOST_FRAMES_PER_PASS;) {
    const int32_t n = recv_socket(host_.slot, host_.reader.space(), host_.reader.wanted());
    if (n == -2) return true;
    if (n <= 0) return false;
    host_read_ += static_cast<uint64_t>(n);
    const NetFrameReader::Step step = host_.reader.took(n);
    if (step == NetFrameReader::BAD) return false;
    if (step == NetFrameReader::INCOMPLETE) continue;
    ++frames;
    lock();
    dispatcher_.handle_locked(host_.slot, false, host_.reader.frame(), *this);
    unlock();
  }
  return true;
}

// Reads until the peer's next frame is whole (it is then held); false when
// none is whole yet or the peer has ended.
bool NetworkThread::read_frame(Connection& peer, Time now) {
  for (;;) {
    const int32_t n = recv_socket(peer.slot, peer.reader.space(), peer.reader.wanted());
    if (n == -2) return false;
    if (n <= 0) {
      peer.ended = true;
      return false;
    }
    const NetFrameReader::Step step = peer.reader.took(n);
    if (step == NetFrameReader::BAD) {
      peer.ended = true;
      return false;
    }
    if (step == NetFrameReader::COMPLETE) {
      peer.held = true;
      peer.heard = now;
      return true;
    }
  }
}

// Handles the peer's held frame when all it sends has room, after sending
// what the sockets take when it first has not; false while it waits.
// The connections that still lack room then are marked as waited for.
bool NetworkThread::deliver(Connection& peer, Time now) {
  for (int32_t attempt = 0; attempt < 2; ++attempt) {
    if (attempt == 1) flush_peers(now);
    lacking_.clear();
    lock();
    const bool fits = dispatcher_.fits_locked(peer.slot, true, peer.reader.frame(), *this, &lacking_);
    if (fits) dispatcher_.handle_locked(peer.slot, true, peer.reader.frame(), *this);
    unlock();
    if (fits) {
      peer.held = false;
      return true;
    }
  }
  for (int32_t slot : lacking_) {
    if (Connection* reader = peer_by_slot(slot)) reader->waited_for = true;
  }
  return false;
}

void NetworkThread::read_peer(Connection& peer, Time now) {
  for (int32_t frames = 0; frames < PEER_FRAMES_PER_PASS; ++frames) {
    if (!peer.held && (peer.ended || !read_frame(peer, now))) return;
    if (!deliver(peer, now)) return;
  }
}

// The peer that a new connection from `address` replaces in a full table
// (see the top); -1 for none.
int32_t NetworkThread::replaced_by(uint32_t address) const {
  const int32_t crowd = dispatcher_.connections_of(address);
  int32_t most = 0;
  for (int32_t i = 0; i < peer_count_; ++i) {
    if (!peers_[i].own) most = std::max(most, dispatcher_.connections_of(dispatcher_.address_of(peers_[i].slot)));
  }
  // The newcomer counts itself; above 1, its address has connections here.
  const bool own_address = crowd >= most && crowd > 1;
  int32_t chosen = -1;
  for (int32_t i = 0; i < peer_count_; ++i) {
    if (peers_[i].own) continue;
    const uint32_t from = dispatcher_.address_of(peers_[i].slot);
    if (own_address ? from != address : dispatcher_.connections_of(from) != most) continue;
    if (chosen < 0 || peers_[i].heard < peers_[chosen].heard) chosen = i;
  }
  return chosen;
}

// While the lobby is closed, only the host's own connection is taken, if it
// is not in yet (a closed lobby must not shut the host's own commands out):
// what comes before it is closed, what comes after it waits.
void NetworkThread::accept_peer(Time now) {
  lock();
  const bool accepting = s_->accepting_players;
  unlock();
  if (!accepting && own_accepted_) return;
  IpEndpoint from{0, 0};
  const int32_t slot = accept_tcp(listen_slot_, &from);
  if (slot < 0) return;
  const bool own = same_endpoint(from, own_end_);
  own_accepted_ = own_accepted_ || own;
  // An address that holds its share of the table: the peer learns at once, by the close.
  if ((!accepting && !own) || !dispatcher_.peer_added(slot, from.address, own)) {
    close_socket(slot);
    return;
  }
  if (peer_count_ == PEER_TABLE_SIZE) {
    const int32_t replaced = replaced_by(from.address);
    if (replaced < 0) {
      lock();
      dispatcher_.peer_gone_locked(slot, *this);
      unlock();
      close_socket(slot);
      return;
    }
    drop_peer(replaced);
  }
  peer_index_[slot] = static_cast<int16_t>(peer_count_);
  Connection& peer = peers_[peer_count_++];
  peer = Connection{};
  peer.slot = slot;
  peer.opened = now;
  peer.heard = now;
  peer.own = own;
}

// A peer is gone: its players leave, its slot is closed and the last entry
// takes its place.
void NetworkThread::drop_peer(int32_t index) {
  const int32_t slot = peers_[index].slot;
  lock();
  dispatcher_.peer_gone_locked(slot, *this);
  unlock();
  close_socket(slot);
  peer_index_[slot] = -1;
  --peer_count_;
  if (index != peer_count_) {
    peers_[index] = std::move(peers_[peer_count_]);
    peer_index_[peers_[index].slot] = static_cast<int16_t>(index);
  }
  peers_[peer_count_] = Connection{};
}

Connection* NetworkThread::peer_by_slot(int32_t slot) {
  if (slot < 0 || peer_index_[slot] < 0) return nullptr;
  Connection* peer = &peers_[peer_index_[slot]];
  return peer->slot == slot ? peer : nullptr;
}

const Connection* NetworkThread::peer_by_slot(int32_t slot) const {
  return const_cast<NetworkThread*>(this)->peer_by_slot(slot);
}

// A peer that is gone or broken takes anything: what goes to it is dropped.
bool NetworkThread::has_room(int32_t slot, int32_t bytes) const {
  const Connection* peer = peer_by_slot(slot);
  if (!peer || peer->broken) return true;
  const size_t waiting = peer->waiting();
  return waiting == 0 || waiting + static_cast<size_t>(bytes) <= static_cast<size_t>(net_limits.outgoing_bytes);
}

void NetworkThread::to_peer(int32_t slot, const NetMessage& frame, uint16_t to) {
  Connection* peer = peer_by_slot(slot);
  if (!peer || peer->broken) return;
  const size_t size = static_cast<size_t>(frame.frame_size());
  peer->queue(frame.bytes, size);
  write_le16(peer->out.data() + peer->out.size() - size + 3, to);
  if (peer->own) own_queued_ += size;
}

// Reports the held leaves whose earlier texts to the host's own players are
// in their inboxes (all of them when the thread ends), oldest first.
void NetworkThread::report_leaves_locked(bool all) {
  size_t done = 0;
  while (done < held_leaves_.size() && (all || held_leaves_[done].after <= host_read_)) {
    auto* event = new NetLeaveEvent;
    event->player_id = held_leaves_[done++].id;
    s_->leave_events.append(event);
    if (s_->leave_events.count > NET_LEAVES_LIMIT) {
      s_->leave_events.remove(s_->leave_events.head);
      ++s_->dropped_leaves;
    }
  }
  held_leaves_.erase(held_leaves_.begin(), held_leaves_.begin() + static_cast<std::ptrdiff_t>(done));
}

// Sends as much as the socket takes now.
void NetworkThread::flush(Connection& c, Time now) {
  if (c.broken || c.waiting() == 0) return;
  const int32_t n = send_socket_now(c.slot, c.out.data() + c.sent, static_cast<int32_t>(c.waiting()));
  if (n < 0) {
    c.broken = true;
  } else if (n > 0) {
    c.sent += static_cast<size_t>(n);
    c.stalled = false;
  } else if (!c.stalled) {
    c.stalled = true;
    c.stalled_since = now;
  }
  if (c.waiting() == 0) {
    c.out.clear();
    c.sent = 0;
    c.stalled = false;
  }
}

void NetworkThread::flush_peers(Time now) {
  for (int32_t i = 0; i < peer_count_; ++i) flush(peers_[i], now);
}

// Settles the wait accounts for the time since the last settling, by what
// was seen then (a frame waiting for a connection waits until a pass sees it
// go), and drops the peers that are gone, that kept frames waiting for T, or
// that registered nobody in time.
void NetworkThread::check_peers(Time now) {
  const Time passed = now - checked_;
  checked_ = now;
  for (int32_t i = 0; i < peer_count_;) {
    Connection& peer = peers_[i];
    peer.wait_account = peer.was_waited_for ? peer.wait_account + passed : std::max<Time>(peer.wait_account - passed, 0);
    peer.was_waited_for = peer.waited_for || peer.stalled;
    peer.waited_for = false;
    const bool drop = ((peer.broken || peer.ended) && !peer.held) ||
                      (!peer.own && peer.wait_account >= net_limits.reader_wait_ms) ||
                      (!peer.own && !dispatcher_.has_registered(peer.slot) &&
                       now - peer.opened >= net_limits.register_within_ms);
    if (drop) {
      drop_peer(i);
    } else {
      ++i;
    }
  }
}

// Closes every socket of the session and resets it; thread_running goes to 0
// last, so a waiter never sees the session before the thread is done with it.
// While the host is still there, what waits for it is sent first, within a
// send's bounds: the leave notices of a shutdown reach it.
void NetworkThread::finish(bool host_gone) {
  bool reachable = !host_gone;
  if (reachable && host_.waiting() > 0) {
    reachable = send_socket(host_.slot, host_.out.data() + host_.sent, static_cast<int32_t>(host_.waiting()), nullptr) > 0;
  }
  for (int32_t i = 0; i < peer_count_; ++i) {
    close_socket(peers_[i].slot);
    peers_[i] = Connection{};
  }
  peer_count_ = 0;
  close_session_sockets(s_, reachable);
  lock();
  report_leaves_locked(true);
  reset_net_session_locked(s_);
  unlock();
}

void NetworkThread::run() {
  lock();
  host_.slot = s_->connection_slot;
  listen_slot_ = s_->listen_slot;
  unlock();
  if (listen_slot_ != -1) socket_local_endpoint(host_.slot, &own_end_);
  checked_ = net_clock_ms();
  bool host_gone = false;
  for (;;) {
    lock();
    const bool stop = s_->stop_request;
    unlock();
    if (stop) break;
    queue_for_host();
    const Time now = net_clock_ms();
    if (!flush_host(now) || !read_host()) {
      host_gone = true;
      break;
    }
    if (listen_slot_ != -1) {
      accept_peer(now);
      for (int32_t i = 0; i < peer_count_; ++i) read_peer(peers_[i], now);
    }
    lock();
    report_leaves_locked(false);
    unlock();
    flush_peers(now);
    if (!flush_host(now)) {
      host_gone = true;
      break;
    }
    check_peers(now);
    sleep_thread_us(10);
  }
  finish(host_gone);
}

}  // namespace

int network_thread(void* session) {
  auto thread = std::make_unique<NetworkThread>(static_cast<NetSession*>(session));
  thread->run();
  return 0;
}
