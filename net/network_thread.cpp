// The network thread: moves frames between the session's sockets and lists.
//
// It runs in passes until it is asked to stop or its connection to the host
// is gone. Each pass: send the queued registrations; read the connection to
// the host; in a host, accept one waiting peer and read every peer; hand what
// was read to the dispatcher (session_dispatch.h) under the session mutex;
// send what it queued; drop the peers that misbehave; sleep 10 microseconds.
//
// Locking: the session mutex is taken for every read and write of a session
// field or list and is never held while this thread sends, receives or
// sleeps. Frames to the host go through `net_send_to_host` and its send lock.
// The peer table, the dispatcher, the held leaves and the byte counts belong
// to this thread alone and take no lock.
//
// The thread never waits on a peer. Each peer connection has a bounded
// outgoing buffer that is sent as far as its socket takes it, without
// blocking. A peer is dropped, as on a disconnect, when its buffer would grow
// past `net_limits.outgoing_bytes`, when it has taken no byte of its waiting
// frames for `send_stall_ms`, when it has registered no player within
// `register_within_ms` of being accepted, when it sends a length above 1024
// or when a read or send on it fails. The host's own connection to itself is
// exempt: texts that do not fit its buffer are dropped instead, so a flood
// cannot end the host's session. A pass reads a bounded number of frames
// from one socket. A peer that closes is dropped at the end of the pass, so
// the frames it sent before are handled first: a goodbye text still goes.
//
// A player that leaves is reported (leave_events) only once every text
// relayed to the host's own players before it has reached their inboxes: a
// program that stops reading a player when it leaves misses nothing of it.
#include "net/network_thread.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "net/net_session.h"
#include "net/session_dispatch.h"
#include "net/socket_layer.h"
#include "runtime/core/little_endian.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t PEER_TABLE_SIZE = 128;
constexpr int32_t PEER_FRAMES_PER_PASS = 64;
constexpr int32_t HOST_FRAMES_PER_PASS = 1024;

// One connection: the frame being read from it and the bytes waiting to go.
struct Connection {
  int32_t slot = -1;
  NetFrameReader reader;
  std::vector<uint8_t> out;  // waiting bytes are out[sent..]
  size_t sent = 0;
  Clock::time_point opened;
  Clock::time_point stalled_since;
  bool stalled = false;  // bytes wait and the socket took none since stalled_since
  bool own = false;      // the host's own connection to itself
  bool broken = false;   // to be dropped at the end of the pass

  size_t waiting() const { return out.size() - sent; }
};

bool same_endpoint(const IpEndpoint& a, const IpEndpoint& b) { return a.address == b.address && a.port == b.port; }

class NetworkThread final : public NetOutbox {
 public:
  explicit NetworkThread(NetSession* session) : s_(session), dispatcher_(*session) {
    for (int16_t& index : peer_index_) index = -1;
  }
  void run();

  void to_peer(int32_t slot, const NetMessage& frame, uint16_t to) override;
  void to_host(const NetMessage& frame) override { to_host_.push_back(frame); }
  void player_left(uint16_t id) override { held_leaves_.push_back({id, own_queued_}); }

 private:
  void lock() { lock_mutex(&s_->mutex); }
  void unlock() { unlock_mutex(&s_->mutex); }

  void queue_registrations();
  bool send_to_host();
  bool read_frames(Connection& connection, bool from_peer, int32_t limit);
  void accept_peer(Clock::time_point now);
  void read_peers();
  void flush_peer(Connection& peer, Clock::time_point now);
  void check_peers(Clock::time_point now);
  void drop_peer(int32_t index);
  void report_leaves_locked(bool all);
  void finish();

  Connection* peer_by_slot(int32_t slot);

  NetSession* s_;
  NetDispatcher dispatcher_;
  Connection host_;
  Connection peers_[PEER_TABLE_SIZE];
  int32_t peer_count_ = 0;
  int32_t listen_slot_ = -1;
  IpEndpoint own_end_{0, 0};  // the local end of the own connection, as a peer sees it
  std::vector<NetMessage> to_host_;
  int16_t peer_index_[SOCKET_SLOT_COUNT];  // peer table index of a slot, -1 for none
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

// Registrations queued by the commands go out in list order. A record is
// marked sent before the mutex is released, so a command that gives up in
// the meantime sees that an answer is on its way.
void NetworkThread::queue_registrations() {
  lock();
  for (NetPlayer* player = s_->local_players.head; player; player = player->next) {
    if (player->id != NET_ID_QUEUED) continue;
    NetMessage frame;
    build_registration(frame, player->slot, player->id, player->anonymous, player->reserved, player->name);
    player->id = NET_ID_SENT;
    to_host_.push_back(frame);
  }
  unlock();
}

bool NetworkThread::send_to_host() {
  for (const NetMessage& frame : to_host_) {
    if (net_send_to_host(s_, frame) <= 0) return false;
  }
  to_host_.clear();
  return true;
}

// Reads whole frames into the received list, at most `limit` in this pass; a
// frame that is not complete yet stays in the connection's reader. False when
// the connection is gone or has sent what no frame can be.
bool NetworkThread::read_frames(Connection& c, bool from_peer, int32_t limit) {
  for (int32_t frames = 0; frames < limit;) {
    const int32_t n = recv_socket(c.slot, c.reader.space(), c.reader.wanted());
    if (n == -2) return true;
    if (n <= 0) return false;
    if (!from_peer) host_read_ += static_cast<uint64_t>(n);
    const NetFrameReader::Step step = c.reader.took(n);
    if (step == NetFrameReader::BAD) return false;
    if (step == NetFrameReader::INCOMPLETE) continue;
    ++frames;
    lock();
    dispatcher_.receive_locked(c.slot, from_peer, c.reader.frame());
    unlock();
  }
  return true;
}

void NetworkThread::accept_peer(Clock::time_point now) {
  lock();
  const bool accepting = s_->accepting_players;
  unlock();
  if (!accepting) return;
  IpEndpoint from{0, 0};
  const int32_t slot = accept_tcp(listen_slot_, &from);
  if (slot < 0) return;
  // A full table, or an address that holds its share of it: the peer learns
  // at once, by the close.
  const bool own = same_endpoint(from, own_end_);
  if (peer_count_ == PEER_TABLE_SIZE || !dispatcher_.peer_added(slot, from.address, own)) {
    close_socket(slot);
    return;
  }
  peer_index_[slot] = static_cast<int16_t>(peer_count_);
  Connection& peer = peers_[peer_count_++];
  peer = Connection{};
  peer.slot = slot;
  peer.opened = now;
  peer.own = own;
}

// A peer whose connection is gone is dropped at the end of the pass, once
// what it sent before has been handled.
void NetworkThread::read_peers() {
  for (int32_t i = 0; i < peer_count_; ++i) {
    if (!peers_[i].broken && !read_frames(peers_[i], true, PEER_FRAMES_PER_PASS)) peers_[i].broken = true;
  }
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
  if (slot < 0 || slot >= SOCKET_SLOT_COUNT || peer_index_[slot] < 0) return nullptr;
  return &peers_[peer_index_[slot]];
}

void NetworkThread::to_peer(int32_t slot, const NetMessage& frame, uint16_t to) {
  Connection* peer = peer_by_slot(slot);
  if (!peer || peer->broken) return;
  const size_t size = static_cast<size_t>(frame.frame_size());
  if (peer->waiting() + size > static_cast<size_t>(net_limits.outgoing_bytes)) {
    // The own connection loses texts only: an answer lost would leave this
    // process's registrations matched to the wrong answers.
    if (!peer->own) peer->broken = true;
    if (!peer->own || frame.type() == NET_TEXT) return;
  }
  if (peer->sent == peer->out.size()) {
    peer->out.clear();
    peer->sent = 0;
  } else if (peer->sent >= peer->out.size() / 2 && peer->sent >= 4096) {
    peer->out.erase(peer->out.begin(), peer->out.begin() + static_cast<std::ptrdiff_t>(peer->sent));
    peer->sent = 0;
  }
  const size_t at = peer->out.size();
  peer->out.insert(peer->out.end(), frame.bytes, frame.bytes + size);
  write_le16(peer->out.data() + at + 3, to);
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
  }
  held_leaves_.erase(held_leaves_.begin(), held_leaves_.begin() + static_cast<std::ptrdiff_t>(done));
}

// Sends as much as the socket takes now.
void NetworkThread::flush_peer(Connection& peer, Clock::time_point now) {
  if (peer.broken || peer.waiting() == 0) return;
  const int32_t chunk = static_cast<int32_t>(peer.waiting());
  const int32_t n = send_socket_now(peer.slot, peer.out.data() + peer.sent, chunk);
  if (n < 0) {
    peer.broken = true;
  } else if (n > 0) {
    peer.sent += static_cast<size_t>(n);
    peer.stalled = false;
  } else if (!peer.stalled) {
    peer.stalled = true;
    peer.stalled_since = now;
  }
  if (peer.waiting() == 0) {
    peer.out.clear();
    peer.sent = 0;
    peer.stalled = false;
  }
}

void NetworkThread::check_peers(Clock::time_point now) {
  const auto stall_limit = std::chrono::milliseconds(net_limits.send_stall_ms);
  const auto register_limit = std::chrono::milliseconds(net_limits.register_within_ms);
  for (int32_t i = 0; i < peer_count_;) {
    const Connection& peer = peers_[i];
    const bool drop = peer.broken ||
                      (!peer.own && peer.stalled && now - peer.stalled_since >= stall_limit) ||
                      (!peer.own && !dispatcher_.has_registered(peer.slot) && now - peer.opened >= register_limit);
    if (drop) {
      drop_peer(i);
    } else {
      ++i;
    }
  }
}

// Closes every socket of the session and resets it; thread_running goes to 0
// last, so a waiter never sees the session before the thread is done with it.
void NetworkThread::finish() {
  for (int32_t i = 0; i < peer_count_; ++i) {
    close_socket(peers_[i].slot);
    peers_[i] = Connection{};
  }
  peer_count_ = 0;
  close_session_sockets(s_);
  lock();
  report_leaves_locked(true);
  s_->received.clear();
  reset_net_session_locked(s_);
  unlock();
}

void NetworkThread::run() {
  lock();
  host_.slot = s_->connection_slot;
  listen_slot_ = s_->listen_slot;
  unlock();
  if (listen_slot_ != -1) socket_local_endpoint(host_.slot, &own_end_);
  for (;;) {
    lock();
    const bool stop = s_->stop_request;
    unlock();
    if (stop) break;
    queue_registrations();
    if (!send_to_host()) break;
    if (!read_frames(host_, false, HOST_FRAMES_PER_PASS)) break;
    if (listen_slot_ != -1) {
      accept_peer(Clock::now());
      read_peers();
    }
    lock();
    dispatcher_.dispatch_locked(listen_slot_ != -1, *this);
    report_leaves_locked(false);
    unlock();
    if (!send_to_host()) break;
    const Clock::time_point now = Clock::now();
    for (int32_t i = 0; i < peer_count_; ++i) flush_peer(peers_[i], now);
    check_peers(now);
    sleep_thread_us(10);
  }
  finish();
}

}  // namespace

int network_thread(void* session) {
  auto thread = std::make_unique<NetworkThread>(static_cast<NetSession*>(session));
  thread->run();
  return 0;
}
