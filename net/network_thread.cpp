// The network thread: moves frames between the session's sockets and lists.
//
// Its life (NetworkThread::run): take the session's sockets; make passes
// until it is asked to stop or its connection to the host is gone, sleeping
// after each until a socket has something for it, a command wakes it
// (net_wake) or IDLE_WAIT_MS pass; then finish: send what waits for the
// host, close every socket and reset the session. An idle session sleeps.
//
// One pass (NetworkThread::pass), in this order:
//   1. take what the commands queued for the host, registrations among it;
//   2. send the host what its socket takes, and read what the host sent
//      (answers and texts for this process's players);
//   3. host only: accept the connections that wait, then read every peer,
//      each within its share of the pass (below), handing every whole frame
//      to the dispatcher (session_dispatch.h) as it comes;
//   4. report the players that left, once what they sent before is in;
//   5. send every peer, and the host, what their sockets take;
//   6. settle the held accounts and drop the peers that are gone or misbehave.
//
// Locks: the session mutex guards every session field and list, the queue of
// bytes for the host (`to_host`) included; this thread takes it around each
// dispatcher call and each look at the session, and never holds it while it
// sends, receives or sleeps. Every send and receive of the passes is
// non-blocking; only the end of the thread (`finish`) sends what waits for
// the host with a blocking send, within a send's bounds, and no command
// waits for that. The peer table, the buffers, the dispatcher's own tables,
// the held leaves and the byte counts belong to this thread alone and take
// no lock.
//
// Shares: each peer may cause a share of work a pass (the dispatcher's
// count: each frame, each copy it queues, each record it looks at): a
// quantum, and above it the pass's own work split among the peers that sent
// frames in the last pass, while the pass has any of it left. A frame that
// costs more leaves its peer in debt, which the following passes pay off
// before it is read again; a peer keeps no more than one share while it has
// nothing to read. So however costly the frames peers send, a pass does at
// most a quantum for each peer, the pass's own work and one frame for each
// peer, and an honest peer's frame waits at most about one pass; a peer
// alone has the whole pass.
//
// Flow: every connection has an outgoing buffer of at most
// `net_limits.outgoing_bytes`, every copy it carries counted; a frame's
// copies for one connection are kept as the frame and their addressees and
// written out only as the socket takes them, so what a connection holds
// stays near that bound whatever its number of players. A frame whose
// addressees' buffers have no room for it is held, looked at whole again
// only once those it lacked room at have it, and nothing more is read from
// its sender until they have: a fast sender is slowed to its readers'
// pace, and a reader that keeps up never loses a text.
//
// Turns: the room a reader's buffer makes as it drains goes to the senders
// waiting for it in turns counted in bytes, so a sender of small frames is
// not starved by senders of large ones, nor an honest sender by many that
// flood the same reader: each sender waiting at a reader gets about an
// equal share of what the reader takes. A reader's line lists the senders
// whose frames lacked room at it, in turn order. The first in line may
// queue up to TURN_BYTES there in its turn (always one frame), then goes to
// the back; one that has nothing more waiting leaves the line. A frame goes
// only where there is room for it beyond what the senders ahead of it keep:
// the rest of the turn for the first, the waiting frame for each other. So
// a sender ahead that waits for another reader as well holds up those
// behind it by no more than a turn and a frame each. Ahead of a sender, past
// the first, are the senders that took a place at the back of any line
// before it (its ticket): one order for every line, so senders that wait at
// several readers never keep room for each other in a ring, each waiting
// for a reader where the other is ahead; the sender with the oldest ticket
// waits for nobody but the firsts. Each sender's share
// shrinks as the line grows: a reader whose line is so long that a sender
// behind the first waits held_limit() for its turn, while the turns go at
// the reader's pace (its buffer has no room for that sender's frame beside
// the first's turn, so what holds the line is not senders ahead that wait
// for other readers), takes too little for those who send to it, however
// steadily, and is dropped as on a disconnect.
//
// Holds: what bounds a held sender is its own time held, whichever readers
// hold it and in whatever turns (T is `reader_wait_ms`). Each sender's held
// account grows while a frame of it waits for room and shrinks as fast while
// none does. Once it reaches held_limit() (3/4 T), the readers still without
// room for its frame that do not keep taking bytes are dropped as on a
// disconnect; a reader keeps taking bytes while its socket has taken some of
// what waits for it within the last taking_ms() (T/8). So readers that stop,
// alone or in turns, hold an honest sender at most about 7/8 T in all, and a
// reader that keeps taking bytes is never dropped for what another sends it:
// a sender that sends it more than it takes is held at its pace, the others
// in its line taking their turns (only a line too long for its pace, see
// Turns, drops it). Apart from
// holds, a reader whose socket takes nothing of what waits for it for T is
// dropped. A peer is dropped
// so, too, when it has registered no player within `register_within_ms` of
// being accepted, when it sends a length above 1024 or when a read or send
// on it fails; the host's own connection is never dropped. A joined process
// ends its session when its host has taken nothing for `host_stall_ms`. A
// peer that closes is dropped only once what it sent before has been
// handled: a goodbye still goes.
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

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "net/net_session.h"
#include "net/session_dispatch.h"
#include "net/socket_layer.h"
#include "runtime/core/little_endian.h"
#include "runtime/core/system_reason.h"

namespace {

// Times are net_clock_ms() milliseconds, read once a pass.
using Time = int64_t;

constexpr int32_t PEER_TABLE_SIZE = 128;
// A peer's share of a pass (see Shares): QUANTUM (some 64 frames of the
// cheapest kinds), and above it PASS_WORK split among the peers that had
// frames in the last pass while the pass has any of it left.
constexpr int64_t PASS_WORK = 16384;
constexpr int64_t QUANTUM = 256;
constexpr int32_t HOST_FRAMES_PER_PASS = 1024;
constexpr int32_t ACCEPTS_PER_PASS = 32;
constexpr int32_t IN_SIZE = 4096;           // what one receive takes
constexpr size_t OUT_CHUNK = 16384;         // copies written out ahead of the socket
constexpr int32_t IDLE_WAIT_MS = 50;        // the longest sleep between passes
constexpr int32_t TURN_BYTES = NET_MESSAGE_SIZE;  // what a sender may queue for a reader in its turn (see Turns)

// See Holds: a sender held this long in all has its stopped readers dropped;
// a reader keeps taking bytes while its socket took some within this.
Time held_limit() { return net_limits.reader_wait_ms * Time{3} / 4; }
Time taking_ms() { return net_limits.reader_wait_ms / 8; }

// Whether a buffer where `waiting` bytes are (or are kept) has room for `bytes` more.
bool fits(size_t waiting, int32_t bytes) {
  return waiting == 0 || waiting + static_cast<size_t>(bytes) <= static_cast<size_t>(net_limits.outgoing_bytes);
}

// What waits to go over one connection: bytes ready to send, then copies of
// frames not yet written out. The copies are packed in one run of bytes, each
// frame once with its addressees, so what they take stays within the bytes
// they count for (two more for a frame with one addressee), whatever the
// size of the frames: an entry is the number of addressees (2 bytes), the
// frame, and when there are several, their ids (2 bytes each); a frame with
// one addressee carries it.
class Outgoing {
 public:
  size_t waiting() const { return bytes_.size() - sent_ + copied_; }
  void queue(const NetMessage& frame, const uint16_t* ids, int32_t count) {
    const auto size = static_cast<size_t>(frame.frame_size());
    make_room();
    if (copies_.empty() && count == 1 && bytes_.size() - sent_ < OUT_CHUNK) {
      bytes_.insert(bytes_.end(), frame.bytes, frame.bytes + size);
      write_le16(bytes_.data() + bytes_.size() - size + 3, ids[0]);
      return;
    }
    uint8_t word[2];
    write_le16(word, static_cast<uint16_t>(count));
    copies_.insert(copies_.end(), word, word + 2);
    copies_.insert(copies_.end(), frame.bytes, frame.bytes + size);
    if (count == 1) {
      write_le16(word, ids[0]);
      std::copy(word, word + 2, copies_.end() - static_cast<std::ptrdiff_t>(size) + 3);
    }
    for (int32_t i = 0; count > 1 && i < count; ++i) {
      write_le16(word, ids[i]);
      copies_.insert(copies_.end(), word, word + 2);
    }
    copied_ += size * static_cast<size_t>(count);
  }
  // The frame as it is, its addressee kept.
  void queue(const NetMessage& frame) {
    const uint16_t to = frame.to();
    queue(frame, &to, 1);
  }
  // The bytes ready to send, copies written out until OUT_CHUNK are ready or
  // none are left.
  const uint8_t* ready(size_t* size) {
    make_room();
    while (!copies_.empty() && bytes_.size() - sent_ < OUT_CHUNK) {
      const size_t count = word_at(0);
      const size_t size_of_one = NET_HEADER_SIZE + 1 + word_at(3);
      const auto frame = copies_.begin() + 2;
      bytes_.insert(bytes_.end(), frame, frame + static_cast<std::ptrdiff_t>(size_of_one));
      if (count > 1) write_le16(bytes_.data() + bytes_.size() - size_of_one + 3, word_at(2 + size_of_one + 2 * next_));
      copied_ -= size_of_one;
      if (++next_ == count) {
        copies_.erase(copies_.begin(), frame + static_cast<std::ptrdiff_t>(size_of_one + (count > 1 ? 2 * count : 0)));
        next_ = 0;
      }
    }
    *size = bytes_.size() - sent_;
    return bytes_.data() + sent_;
  }
  void sent(size_t n) { sent_ += n; }

 private:
  uint16_t word_at(size_t at) const {
    return static_cast<uint16_t>(copies_[at] | copies_[at + 1] << 8);
  }
  // Drops what was sent, now and then rather than at every send.
  void make_room() {
    if (sent_ == bytes_.size()) {
      bytes_.clear();
      sent_ = 0;
    } else if (sent_ >= bytes_.size() / 2 && sent_ >= 4096) {
      bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(sent_));
      sent_ = 0;
    }
  }

  std::vector<uint8_t> bytes_;  // bytes_[sent_..] wait, at most about OUT_CHUNK
  size_t sent_ = 0;
  std::deque<uint8_t> copies_;  // the entries, oldest first
  size_t next_ = 0;             // the front entry's next addressee
  size_t copied_ = 0;           // the bytes the copies stand for
};

// A sender in a reader's line (see Turns).
struct Turn {
  int32_t sender;  // its slot
  int32_t bytes;   // what its waiting frame would queue for the reader, 0 while none does
  int32_t spent;   // what it queued for the reader in this turn
  Time since;      // when it took its place at the back
  bool turn_over(int32_t more) const { return spent > 0 && spent + more > TURN_BYTES; }
  // What the sender whose turn it is keeps: the rest of its turn, or its frame.
  int32_t kept() const { return std::max(bytes, TURN_BYTES - spent); }
};

// One connection: what was received and not yet taken into frames, the frame
// being read from it, and what waits to go.
struct Connection {
  int32_t slot = -1;
  std::vector<uint8_t> in;  // in[in_at..in_end) is received and not yet read
  int32_t in_at = 0, in_end = 0;
  NetFrameReader reader;
  Outgoing out;
  Time opened = 0;
  Time heard = 0;  // accepted, or its last whole frame read
  Time stalled_since = 0;
  bool stalled = false;  // bytes wait and the socket took none since stalled_since
  Time held_account = 0;  // see Holds
  bool was_held = false;  // held, as seen at the last settling
  uint64_t ticket = 0;    // when it last took a place at the back of a line (see Turns)
  int64_t credit = 0;    // the work it may still cause this pass (see Shares)
  bool own = false;      // the host's own connection to itself
  bool held = false;     // reader.frame() is whole and waits for room; nothing more is read
  std::vector<NetLack> lacking;  // held: where it lacked room when last looked at whole
  std::vector<Turn> line;        // the senders waiting for room here (see Turns)
  bool ended = false;    // closed, or sent what no frame can be: nothing more to read
  bool broken = false;   // a send failed: nothing more goes to it

  explicit Connection(int32_t handle = -1) : slot(handle), in(handle < 0 ? 0 : IN_SIZE) {}
  bool has_unread() const { return held || in_at < in_end; }
};

bool same_endpoint(const IpEndpoint& a, const IpEndpoint& b) { return a.address == b.address && a.port == b.port; }

class NetworkThread final : public NetOutbox {
 public:
  explicit NetworkThread(NetSession* session) : s_(session), dispatcher_(*session) {
    for (int16_t& index : peer_index_) index = -1;
  }
  void run();

  void to_peer(int32_t slot, const NetMessage& frame, const uint16_t* ids, int32_t count) override;
  bool has_room(int32_t slot, int32_t bytes) const override;
  void to_host(const NetMessage& frame) override { host_.out.queue(frame); }
  void player_left(uint16_t id) override { held_leaves_.push_back({id, own_queued_}); }

 private:
  // What reading a connection gave: a whole frame in its reader, nothing
  // whole yet, or its end (closed, failed, or no frame can follow).
  enum class Read { FRAME, NOTHING, ENDED };

  // The session mutex: taken around each look at the session's fields and
  // lists and each dispatcher call (the `_locked` functions), and never held
  // across a send, a receive or a sleep, so no command waits on a peer
  // through it.
  void lock() { lock_mutex(&s_->mutex); }
  void unlock() { unlock_mutex(&s_->mutex); }

  bool pass();
  void take_commands();
  bool serve_host(Time now);
  bool send_host(Time now);
  bool read_host();
  void accept_peers(Time now);
  void read_peers(Time now);
  int64_t read_peer(Connection& peer, Time now, int64_t share);
  void report_leaves(bool all);
  void send_peers(Time now);
  void settle_accounts(Time now);
  static bool keeps_taking(const Connection& reader, Time now) {
    return !reader.stalled || now - reader.stalled_since < taking_ms();
  }
  bool too_slow_for_its_line(const Connection& reader, Time now) const;
  void sleep_until_needed();
  void finish();

  Read next_frame(Connection& c);
  bool deliver(Connection& peer, Time now, int64_t* work);
  void accept_peer(Time now, int32_t slot, const IpEndpoint& from);
  void out_of_descriptors(int32_t why);
  int32_t replaced_by(uint32_t address) const;
  void send(Connection& connection, Time now);
  void drop_peer(int32_t index);
  void join_lines(Connection& sender, Time now);
  void leave_lines();
  bool accepting();
  Connection* peer_by_slot(int32_t slot);
  const Connection* peer_by_slot(int32_t slot) const;

  NetSession* s_;  // its fields and lists only under lock()
  // Everything below belongs to this thread alone and takes no lock.
  NetDispatcher dispatcher_;
  Connection host_;
  Connection peers_[PEER_TABLE_SIZE];
  int32_t peer_count_ = 0;
  int32_t busy_ = 0;   // peers that had frames in the last pass
  int32_t first_ = 0;  // the peer read first in this pass
  int32_t sender_ = -1;  // the slot whose frame is looked at or handled now, -1 for none
  uint64_t tickets_ = 0;  // the last ticket given (see Turns)
  int32_t listen_slot_ = -1;
  int wake_fd_ = -1;
  bool host_gone_ = false;
  IpEndpoint own_end_{0, 0};  // the local end of the own connection, as a peer sees it
  bool own_accepted_ = false;
  bool listener_rests_ = false;           // left out of the next sleep: no descriptor was free
  bool said_out_of_descriptors_ = false;  // since the last accept that worked
  Time checked_ = 0;               // when the held accounts were last settled
  PerSocket<int16_t> peer_index_;  // peer table index of a connection, -1 for none
  std::vector<SocketWait> waits_;
  std::vector<int32_t> stopped_readers_;  // settle_accounts: the slots to drop for holding a sender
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

void NetworkThread::run() {
  lock();
  host_ = Connection(s_->connection_slot);
  listen_slot_ = s_->listen_slot;
  wake_fd_ = s_->wake_fd;
  unlock();
  if (listen_slot_ != -1) socket_local_endpoint(host_.slot, &own_end_);
  checked_ = net_clock_ms();
  while (pass()) sleep_until_needed();
  finish();
}

// One pass, in the order of the steps at the top; false once the thread is
// to end (host_gone_ says whether the host went).
bool NetworkThread::pass() {
  lock();
  const bool stop = s_->stop_request;
  unlock();
  if (stop) return false;
  const Time now = net_clock_ms();
  take_commands();                                   // 1
  if (!serve_host(now)) return false;                // 2
  if (listen_slot_ != -1) {                          // 3
    accept_peers(now);
    read_peers(now);
  }
  report_leaves(false);                              // 4
  send_peers(now);                                   // 5
  if (!send_host(now)) return false;
  settle_accounts(now);                              // 6
  return true;
}

// 1. What the commands queued for the host, in the order they queued it.
void NetworkThread::take_commands() {
  lock();
  const std::vector<uint8_t> queued = std::move(s_->to_host);
  s_->to_host.clear();
  unlock();
  for (size_t at = 0; at < queued.size();) {
    NetMessage frame;
    const auto size = static_cast<size_t>(NET_HEADER_SIZE + 1 + read_le16(queued.data() + at + 1));
    std::memcpy(frame.bytes, queued.data() + at, size);
    host_.out.queue(frame);
    at += size;
  }
  lock();
  s_->to_host_unsent = static_cast<int32_t>(host_.out.waiting());
  unlock();
}

// 2. False when the host is gone (host_gone_ is then set).
bool NetworkThread::serve_host(Time now) { return send_host(now) && read_host(); }

// False when the connection to the host failed, or a joined process's host
// has taken nothing for host_stall_ms (the host's own connection is read by
// this thread and never is).
bool NetworkThread::send_host(Time now) {
  if (host_.out.waiting() > 0) {
    const size_t before = host_.out.waiting();
    send(host_, now);
    lock();
    s_->to_host_unsent = static_cast<int32_t>(host_.out.waiting());
    unlock();
    if (host_.out.waiting() < before) net_announce(s_);  // room for a command that waits
  }
  const bool deaf = listen_slot_ == -1 && host_.stalled && now - host_.stalled_since >= net_limits.host_stall_ms;
  host_gone_ = host_.broken || deaf;
  return !host_gone_;
}

// The host's frames: answers and texts, taken as they come; the commands
// that wait hear of them once they are in.
bool NetworkThread::read_host() {
  int32_t frames = 0;
  const auto announced = [this, &frames](bool result) {
    if (frames > 0) net_announce(s_);
    return result;
  };
  for (; frames < HOST_FRAMES_PER_PASS; ++frames) {
    const Read read = next_frame(host_);
    if (read == Read::NOTHING) return announced(true);
    if (read == Read::ENDED) {
      host_gone_ = true;
      return announced(false);
    }
    host_read_ += static_cast<uint64_t>(host_.reader.frame().frame_size());
    lock();
    dispatcher_.handle_locked(host_.slot, false, host_.reader.frame(), *this);
    unlock();
  }
  return announced(true);
}

// 3. The connections that wait, while the lobby is open; while it is closed,
// only the host's own connection, if it is not in yet (a closed lobby must
// not shut the host's own commands out): what comes before it is closed,
// what comes after it waits.
void NetworkThread::accept_peers(Time now) {
  for (int32_t accepted = 0; accepted < ACCEPTS_PER_PASS; ++accepted) {
    const bool open = accepting();
    if (!open && own_accepted_) return;
    IpEndpoint from{0, 0};
    const int32_t slot = accept_tcp(listen_slot_, &from);
    if (slot < 0) {
      const int32_t why = socket_last_error();
      if (why == EMFILE || why == ENFILE) out_of_descriptors(why);
      return;
    }
    said_out_of_descriptors_ = false;
    const bool own = same_endpoint(from, own_end_);
    own_accepted_ = own_accepted_ || own;
    // An address that holds its share of the table: the peer learns at once, by the close.
    if ((!open && !own) || !dispatcher_.peer_added(slot, from.address, own)) {
      close_socket(slot);
      continue;
    }
    accept_peer(now, slot, from);
  }
}

// The process (or the system) has no descriptor for a new connection: the
// listener stays readable, so it is left out of the next sleep (the
// connections wait in its queue; the next pass tries again), and the host
// says so once until an accept works again.
void NetworkThread::out_of_descriptors(int32_t why) {
  listener_rests_ = true;
  if (said_out_of_descriptors_) return;
  said_out_of_descriptors_ = true;
  std::printf("the host can't take new connections for now: %s; they wait\n", system_reason(why, "no descriptor is free"));
  std::fflush(stdout);
}

void NetworkThread::accept_peer(Time now, int32_t slot, const IpEndpoint& from) {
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
  peer = Connection(slot);
  peer.opened = now;
  peer.heard = now;
  peer.own = same_endpoint(from, own_end_);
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

// Reads every peer within its share (see Shares): a quantum, and above it
// the pass's work split among the peers that had frames in the last pass,
// as long as the pass has any left. The peer read first moves on each pass.
void NetworkThread::read_peers(Time now) {
  const int64_t split = PASS_WORK / std::max(busy_, 1);
  int64_t left = PASS_WORK;
  busy_ = 0;
  first_ = peer_count_ > 0 ? (first_ + 1) % peer_count_ : 0;
  for (int32_t n = 0; n < peer_count_; ++n) {
    Connection& peer = peers_[(first_ + n) % peer_count_];
    const int64_t used = read_peer(peer, now, QUANTUM + std::min(split, left));
    left = std::max<int64_t>(left - std::max<int64_t>(used - QUANTUM, 0), 0);
    busy_ += used > 0 || peer.has_unread();
  }
}

// Reads the peer's frames and hands them on, within its share of the pass,
// until none is whole or one waits for room; answers the work they took.
int64_t NetworkThread::read_peer(Connection& peer, Time now, int64_t share) {
  peer.credit = std::min(peer.credit + share, share);
  int64_t used = 0;
  while (peer.credit > 0) {
    if (!peer.held) {
      const Read read = peer.ended ? Read::NOTHING : next_frame(peer);
      if (read == Read::ENDED) peer.ended = true;
      if (read != Read::FRAME) break;
      peer.held = true;
      peer.heard = now;
    }
    int64_t work = 0;
    const bool delivered = deliver(peer, now, &work);
    peer.credit -= work;
    used += work;
    if (!delivered) break;
  }
  return used;
}

// The connection's next whole frame, into its reader: from what was
// received before, else from one receive of what its socket has.
NetworkThread::Read NetworkThread::next_frame(Connection& c) {
  for (;;) {
    while (c.in_at < c.in_end) {
      const int32_t n = std::min(c.in_end - c.in_at, c.reader.wanted());
      std::memcpy(c.reader.space(), c.in.data() + c.in_at, static_cast<size_t>(n));
      c.in_at += n;
      const NetFrameReader::Step step = c.reader.took(n);
      if (step == NetFrameReader::COMPLETE) return Read::FRAME;
      if (step == NetFrameReader::BAD) {
        c.in_at = c.in_end;  // nothing after it can be followed
        return Read::ENDED;
      }
    }
    const int32_t n = recv_socket(c.slot, c.in.data(), IN_SIZE);
    if (n == -2) return Read::NOTHING;
    if (n <= 0) return Read::ENDED;
    c.in_at = 0;
    c.in_end = n;
  }
}

// Handles the peer's held frame when all it sends has room, after sending
// what the sockets take when it first has not; false while it waits, the
// connections that still lack room then marked as waited for. *work: what it
// took. A frame that waits is looked at whole again only once every
// connection it lacked room at has room for its part (or is gone), so a
// held broadcast costs a pass the connections it waits for, not a walk of
// its addressees.
bool NetworkThread::deliver(Connection& peer, Time now, int64_t* work) {
  *work = static_cast<int64_t>(peer.lacking.size());
  sender_ = peer.slot;
  if (std::all_of(peer.lacking.begin(), peer.lacking.end(),
                  [this](const NetLack& lack) { return has_room(lack.slot, lack.bytes); })) {
    for (int32_t attempt = 0; attempt < 2; ++attempt) {
      if (attempt == 1) send_peers(now);
      peer.lacking.clear();
      lock();
      const bool fits = dispatcher_.fits_locked(peer.slot, true, peer.reader.frame(), *this, &peer.lacking);
      if (fits) *work += dispatcher_.handle_locked(peer.slot, true, peer.reader.frame(), *this);
      unlock();
      if (fits) {
        peer.held = false;
        sender_ = -1;
        return true;
      }
    }
    join_lines(peer, now);
  }
  sender_ = -1;
  return false;
}

// The sender's frame lacked room where it lacks: it waits in those readers'
// lines, at the back where it was not in line or its turn is over.
void NetworkThread::join_lines(Connection& sender, Time now) {
  bool ticketed = false;
  for (const NetLack& lack : sender.lacking) {
    Connection* reader = peer_by_slot(lack.slot);
    if (!reader) continue;
    auto& line = reader->line;
    auto turn = std::find_if(line.begin(), line.end(), [&](const Turn& t) { return t.sender == sender.slot; });
    if (turn != line.end() && !turn->turn_over(lack.bytes)) {
      turn->bytes = lack.bytes;
      continue;
    }
    if (turn != line.end()) line.erase(turn);
    line.push_back({sender.slot, lack.bytes, 0, now});
    if (!ticketed) sender.ticket = ++tickets_;
    ticketed = true;
  }
}

// The senders that no longer wait leave every line, and with them the
// senders that are gone.
void NetworkThread::leave_lines() {
  for (int32_t i = 0; i < peer_count_; ++i) {
    std::erase_if(peers_[i].line, [this](const Turn& t) {
      const Connection* sender = peer_by_slot(t.sender);
      return !sender || !sender->held;
    });
  }
}

// 4. Reports the held leaves whose earlier texts to the host's own players
// are in their inboxes (all of them when the thread ends), oldest first.
void NetworkThread::report_leaves(bool all) {
  size_t done = 0;
  lock();
  while (done < held_leaves_.size() && (all || held_leaves_[done].after <= host_read_)) {
    auto* event = new NetLeaveEvent;
    event->player_id = held_leaves_[done++].id;
    s_->leave_events.append(event);
    if (s_->leave_events.count > NET_LEAVES_LIMIT) {
      s_->leave_events.remove(s_->leave_events.head);
      ++s_->dropped_leaves;
    }
  }
  unlock();
  held_leaves_.erase(held_leaves_.begin(), held_leaves_.begin() + static_cast<std::ptrdiff_t>(done));
}

// 5. Sends each peer what its socket takes now.
void NetworkThread::send_peers(Time now) {
  for (int32_t i = 0; i < peer_count_; ++i) send(peers_[i], now);
}

// Sends as much as the socket takes now, and marks a connection whose
// socket takes nothing of what waits as stalled.
void NetworkThread::send(Connection& c, Time now) {
  while (!c.broken && c.out.waiting() > 0) {
    size_t size = 0;
    const uint8_t* bytes = c.out.ready(&size);
    const int32_t n = send_socket_now(c.slot, bytes, static_cast<int32_t>(size));
    if (n < 0) {
      c.broken = true;
    } else if (n > 0) {
      c.out.sent(static_cast<size_t>(n));
      c.stalled = false;
    } else if (!c.stalled) {
      c.stalled = true;
      c.stalled_since = now;
    }
    if (n < static_cast<int32_t>(size)) break;  // the socket is full
  }
  if (c.out.waiting() == 0) c.stalled = false;
}

// 6. Settles the held accounts for the time since the last settling, by what
// was seen then (a frame held stays held until a pass sees it go), and drops
// the peers that are gone, that stopped taking bytes while a sender they
// hold was held its limit in all (see Holds), that took nothing for T, or
// that registered nobody in time.
void NetworkThread::settle_accounts(Time now) {
  const Time passed = now - checked_;
  checked_ = now;
  std::vector<int32_t>& stopped = stopped_readers_;
  stopped.clear();
  for (int32_t i = 0; i < peer_count_; ++i) {
    Connection& peer = peers_[i];
    peer.held_account = peer.was_held ? peer.held_account + passed : std::max<Time>(peer.held_account - passed, 0);
    peer.was_held = peer.held;
    if (!peer.held || peer.held_account < held_limit()) continue;
    for (const NetLack& lack : peer.lacking) {
      const Connection* reader = peer_by_slot(lack.slot);
      if (reader && !reader->own && !has_room(lack.slot, lack.bytes) && !keeps_taking(*reader, now)) {
        stopped.push_back(lack.slot);
      }
    }
  }
  leave_lines();
  for (int32_t i = 0; i < peer_count_; ++i) {
    if (too_slow_for_its_line(peers_[i], now)) stopped.push_back(peers_[i].slot);
  }
  for (int32_t i = 0; i < peer_count_;) {
    Connection& peer = peers_[i];
    const bool drop = ((peer.broken || peer.ended) && !peer.has_unread()) ||
                      std::find(stopped.begin(), stopped.end(), peer.slot) != stopped.end() ||
                      (!peer.own && peer.stalled && now - peer.stalled_since >= net_limits.reader_wait_ms) ||
                      (!peer.own && !dispatcher_.has_registered(peer.slot) &&
                       now - peer.opened >= net_limits.register_within_ms);
    if (drop) {
      drop_peer(i);
    } else {
      ++i;
    }
  }
}

// Whether a sender behind the first in the reader's line has waited there
// for its turn held_limit(), and the turns go at the reader's pace: its
// buffer has no room for that sender's frame beside the first's turn. The
// reader then takes too little for those who send to it (see Turns).
bool NetworkThread::too_slow_for_its_line(const Connection& reader, Time now) const {
  if (reader.own || reader.line.size() < 2) return false;
  const size_t first_keeps = reader.out.waiting() + static_cast<size_t>(reader.line.front().kept());
  return std::any_of(reader.line.begin() + 1, reader.line.end(), [&](const Turn& t) {
    return t.bytes > 0 && now - t.since >= held_limit() && !fits(first_keeps, t.bytes);
  });
}

// Sleeps until a socket has something for this thread, a command wakes it,
// or IDLE_WAIT_MS pass (the time limits are settled by the passes); not at
// all while a peer still has what it received and could not yet read. A
// listener whose last accept found no free descriptor is not waited on: it
// stays readable, and the next pass tries it again.
void NetworkThread::sleep_until_needed() {
  waits_.clear();
  bool unread = host_.in_at < host_.in_end;
  waits_.push_back({host_.slot, static_cast<int16_t>(POLLIN | (host_.out.waiting() > 0 ? POLLOUT : 0)), 0});
  if (listen_slot_ != -1 && !listener_rests_ && (!own_accepted_ || accepting())) {
    waits_.push_back({listen_slot_, POLLIN, 0});
  }
  listener_rests_ = false;
  for (int32_t i = 0; i < peer_count_; ++i) {
    const Connection& peer = peers_[i];
    // A held frame waits for room (POLLOUT of its readers), not for input.
    const bool reads = !peer.held && !peer.ended;
    unread = unread || (reads && peer.in_at < peer.in_end) || ((peer.ended || peer.broken) && !peer.held);
    const auto events = static_cast<int16_t>((reads ? POLLIN : 0) | (peer.out.waiting() > 0 && !peer.broken ? POLLOUT : 0));
    if (events) waits_.push_back({peer.slot, events, 0});
  }
  wait_sockets(waits_.data(), static_cast<int32_t>(waits_.size()), wake_fd_, unread ? 0 : IDLE_WAIT_MS);
  uint64_t wakes = 0;
  if (wake_fd_ >= 0 && read(wake_fd_, &wakes, sizeof wakes) < 0) {
    // Nothing written since the last look: nothing to take.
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
  for (int32_t i = 0; i < peer_count_; ++i) {
    std::erase_if(peers_[i].line, [slot](const Turn& t) { return t.sender == slot; });
  }
}

bool NetworkThread::accepting() {
  lock();
  const bool open = s_->accepting_players;
  unlock();
  return open;
}

Connection* NetworkThread::peer_by_slot(int32_t slot) {
  if (slot < 0 || peer_index_[slot] < 0) return nullptr;
  Connection* peer = &peers_[peer_index_[slot]];
  return peer->slot == slot ? peer : nullptr;
}

const Connection* NetworkThread::peer_by_slot(int32_t slot) const {
  return const_cast<NetworkThread*>(this)->peer_by_slot(slot);
}

// Whether the sender looked at now may queue `bytes` for the peer: its
// buffer has room for them beyond what the senders ahead of it in the
// peer's line wait for (see Turns). A peer that is gone or broken takes
// anything: what goes to it is dropped.
bool NetworkThread::has_room(int32_t slot, int32_t bytes) const {
  const Connection* peer = peer_by_slot(slot);
  if (!peer || peer->broken) return true;
  const auto& line = peer->line;
  const auto own = std::find_if(line.begin(), line.end(), [this](const Turn& t) { return t.sender == sender_; });
  const bool behind_all = own == line.end() || own->turn_over(bytes);
  if (own == line.begin() && !behind_all) return fits(peer->out.waiting(), bytes);
  const uint64_t ticket = behind_all ? UINT64_MAX : peer_by_slot(sender_)->ticket;
  size_t kept = 0;
  for (auto turn = line.begin(); turn != line.end(); ++turn) {
    if (turn == own) continue;
    if (turn == line.begin()) {
      kept += static_cast<size_t>(turn->kept());
    } else if (const Connection* ahead = peer_by_slot(turn->sender); ahead && ahead->ticket < ticket) {
      kept += static_cast<size_t>(turn->bytes);
    }
  }
  return fits(peer->out.waiting() + kept, bytes);
}

void NetworkThread::to_peer(int32_t slot, const NetMessage& frame, const uint16_t* ids, int32_t count) {
  Connection* peer = peer_by_slot(slot);
  if (!peer || peer->broken) return;
  peer->out.queue(frame, ids, count);
  for (Turn& turn : peer->line) {
    if (turn.sender != sender_) continue;
    turn.spent += frame.frame_size() * count;
    turn.bytes = 0;
  }
  if (peer->own) own_queued_ += static_cast<uint64_t>(frame.frame_size()) * static_cast<uint64_t>(count);
}

// Closes every socket of the session and resets it; thread_running goes to 0
// last, so a waiter never sees the session before the thread is done with it.
// While the host is still there, what waits for it is sent first, within a
// send's bounds: the leave notices of a shutdown reach it.
void NetworkThread::finish() {
  take_commands();
  bool reachable = !host_gone_;
  while (reachable && host_.out.waiting() > 0) {
    size_t size = 0;
    const uint8_t* bytes = host_.out.ready(&size);
    reachable = send_socket(host_.slot, bytes, static_cast<int32_t>(size), nullptr) > 0;
    host_.out.sent(size);
  }
  for (int32_t i = 0; i < peer_count_; ++i) {
    close_socket(peers_[i].slot);
    peers_[i] = Connection{};
  }
  peer_count_ = 0;
  close_session_sockets(s_, reachable);
  report_leaves(true);
  lock();
  reset_net_session_locked(s_);
  unlock();
  net_announce(s_);  // the commands that wait see the thread gone
}

}  // namespace

int network_thread(void* session) {
  auto thread = std::make_unique<NetworkThread>(static_cast<NetSession*>(session));
  thread->run();
  return 0;
}
