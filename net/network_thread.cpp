// The network thread: moves frames between the session's sockets and lists.
//
// It runs in passes until it is asked to stop or its connection to the host
// is gone. Each pass: send the queued registrations; read the connection to
// the host; in a host, accept one waiting peer and read every peer; then,
// under the session mutex, deliver texts to the local inboxes, handle the
// peers' requests (host only), hand the host's answers to the commands, and
// discard the rest; sleep 10 microseconds.
//
// Locking: the session mutex is taken for every read and write of a session
// field or list and is never held while this thread sends, receives or
// sleeps. Frames are built under it and sent after it is released. Only this
// thread sends to peers, so their frames cannot interleave; frames to the
// host go through `net_send_to_host` and its send lock.
//
// Peers are untrusted. Every connection has a reassembly buffer of one frame,
// so a frame may arrive in any number of pieces over any number of passes. A
// length above 1024, a failed read or a failed send ends that connection: for
// a peer its players leave as on a disconnect, for the connection to the host
// the thread ends. A pass reads at most 64 frames from one socket. Frames
// carry the slot they came from: peer frames are handled only as requests to
// the host, frames from the own connection only as answers and deliveries.
#include "net/network_thread.h"

#include <cstring>
#include <memory>
#include <vector>

#include "net/net_session.h"
#include "net/socket_layer.h"
#include "runtime/core/little_endian.h"

namespace {

constexpr int32_t PEER_TABLE_SIZE = 128;
constexpr int32_t FRAMES_PER_PASS = 64;

// One connection and the part of a frame read from it so far.
struct Connection {
  int32_t slot = -1;
  int32_t have = 0;
  bool broken = false;  // a send to it failed: its stream may hold half a frame
  NetMessage frame;
};

// A frame to send once the mutex is released. The frame's bytes are kept once
// in the pass's arena, however many players a broadcast goes to.
struct Outgoing {
  int32_t slot;     // a peer's slot, or -1: over the connection to the host
  int32_t to;       // the addressee to write into the frame, or -1 to keep it
  uint32_t offset;  // where the frame starts in the arena
};

class NetworkThread {
 public:
  explicit NetworkThread(NetSession* session) : s_(session) {
    for (int16_t& index : peer_index_) index = -1;
  }
  void run();

 private:
  void lock() { lock_mutex(&s_->mutex); }
  void unlock() { unlock_mutex(&s_->mutex); }

  bool send_registrations();
  bool read_frames(Connection& connection, bool from_peer);
  void accept_peer();
  void read_peers();
  void drop_peer(int32_t index);
  void deliver_texts();
  void handle_requests();
  void take_answers();
  bool flush_outgoing();
  void drop_broken_peers();
  void finish();

  Connection* peer_by_slot(int32_t slot);
  void queue(int32_t slot, int32_t to, const NetMessage& message);
  void remove_players_locked(int32_t slot, bool by_id, uint16_t id);
  void queue_to_player_locked(uint16_t id, const NetMessage& message);
  void answer_request_locked(const NetMessage& request);

  NetSession* s_;
  Connection host_;
  Connection peers_[PEER_TABLE_SIZE];
  int32_t peer_count_ = 0;
  int32_t listen_slot_ = -1;
  std::vector<Outgoing> outgoing_;
  std::vector<uint8_t> arena_;
  int16_t peer_index_[SOCKET_SLOT_COUNT];  // peer table index of a slot, -1 for none
};

// Registrations queued by the commands go out in list order. A record is
// marked sent before the mutex is released, so a command that gives up in
// the meantime sees that an answer is on its way.
bool NetworkThread::send_registrations() {
  NetMessage frame;
  lock();
  for (;;) {
    NetPlayer* player = s_->local_players.head;
    while (player && player->id != NET_ID_QUEUED) player = player->next;
    if (!player) break;
    build_registration(frame, player->slot, player->id, player->anonymous, player->reserved, player->name);
    player->id = NET_ID_SENT;
    unlock();
    bool sent = net_send_to_host(s_, frame) > 0;
    lock();
    if (!sent) {
      unlock();
      return false;
    }
  }
  unlock();
  return true;
}

// Reads whole frames into the received list, at most 64 in this pass; a
// frame that is not complete yet stays in the connection's buffer. False when
// the connection is gone or has sent what no frame can be.
bool NetworkThread::read_frames(Connection& c, bool from_peer) {
  for (int32_t frames = 0; frames < FRAMES_PER_PASS;) {
    const int32_t want = c.have < NET_HEADER_SIZE + 1 ? NET_HEADER_SIZE + 1 - c.have : c.frame.frame_size() - c.have;
    const int32_t n = recv_socket(c.slot, c.frame.bytes + c.have, want);
    if (n == -2) return true;
    if (n <= 0) return false;
    c.have += n;
    if (c.have >= 3 && c.frame.length() > NET_MAX_PAYLOAD) return false;
    if (c.have < NET_HEADER_SIZE + 1 || c.have < c.frame.frame_size()) continue;
    c.frame.bytes[NET_HEADER_SIZE + c.frame.length()] = 0;
    auto* node = new NetMessageNode;
    node->source_slot = c.slot;
    node->from_peer = from_peer ? 1 : 0;
    std::memcpy(node->message.bytes, c.frame.bytes, static_cast<size_t>(c.have));
    c.have = 0;
    ++frames;
    lock();
    s_->received.append(node);
    unlock();
  }
  return true;
}

void NetworkThread::accept_peer() {
  lock();
  const bool accepting = s_->accepting_players;
  unlock();
  if (!accepting) return;
  const int32_t slot = accept_tcp(listen_slot_, nullptr);
  if (slot < 0) return;
  if (peer_count_ == PEER_TABLE_SIZE) {  // full: the peer learns at once, by the close
    close_socket(slot);
    return;
  }
  peer_index_[slot] = static_cast<int16_t>(peer_count_);
  Connection& peer = peers_[peer_count_++];
  peer.slot = slot;
  peer.have = 0;
  peer.broken = false;
}

void NetworkThread::read_peers() {
  for (int32_t i = 0; i < peer_count_;) {
    if (read_frames(peers_[i], true)) {
      ++i;
    } else {
      drop_peer(i);  // the last entry moved into place i is read next
    }
  }
}

// Removes the registry records registered over `slot` (or, with by_id, those
// with `id`), recording a leave event for each in a host.
void NetworkThread::remove_players_locked(int32_t slot, bool by_id, uint16_t id) {
  for (NetPlayer* player = s_->remote_players.head; player;) {
    NetPlayer* next = player->next;
    if (by_id ? player->id == id : player->slot == slot) {
      if (s_->is_host) {
        auto* event = new NetLeaveEvent;
        event->player_id = player->id;
        s_->leave_events.append(event);
      }
      s_->remote_players.remove(player);
    }
    player = next;
  }
}

// A peer's connection is gone: its players leave, the frames it sent in this
// pass are dropped, its slot is closed and the last entry takes its place.
void NetworkThread::drop_peer(int32_t index) {
  const int32_t slot = peers_[index].slot;
  lock();
  remove_players_locked(slot, false, 0);
  for (NetMessageNode* node = s_->received.head; node;) {
    NetMessageNode* next = node->next;
    if (node->from_peer && node->source_slot == slot) s_->received.remove(node);
    node = next;
  }
  unlock();
  close_socket(slot);
  peer_index_[slot] = -1;
  --peer_count_;
  if (index != peer_count_) {
    peers_[index] = peers_[peer_count_];
    peer_index_[peers_[index].slot] = static_cast<int16_t>(index);
  }
  peers_[peer_count_].slot = -1;
  peers_[peer_count_].have = 0;
}

Connection* NetworkThread::peer_by_slot(int32_t slot) {
  if (slot < 0 || slot >= SOCKET_SLOT_COUNT || peer_index_[slot] < 0) return nullptr;
  return &peers_[peer_index_[slot]];
}

void NetworkThread::queue(int32_t slot, int32_t to, const NetMessage& message) {
  const uint32_t offset = static_cast<uint32_t>(arena_.size());
  arena_.insert(arena_.end(), message.bytes, message.bytes + message.frame_size());
  outgoing_.push_back({slot, to, offset});
}

// Texts from the host go to the inbox of the first local player they name.
void NetworkThread::deliver_texts() {
  for (NetMessageNode* node = s_->received.head; node;) {
    NetMessageNode* next = node->next;
    if (!node->from_peer && node->message.type() == NET_TEXT) {
      NetPlayer* player = s_->local_players.head;
      while (player && player->id != node->message.to()) player = player->next;
      if (player) {
        player->inbox.append(s_->received.unlink(node));
        if (player->inbox.count > NET_INBOX_LIMIT) player->inbox.remove(player->inbox.head);
      }
    }
    node = next;
  }
}

// Queues a copy of the message to the first registry record with this id.
void NetworkThread::queue_to_player_locked(uint16_t id, const NetMessage& message) {
  NetPlayer* player = s_->remote_players.head;
  while (player && player->id != id) player = player->next;
  if (player && player->slot != -1) queue(player->slot, -1, message);
}

void NetworkThread::answer_request_locked(const NetMessage& request) {
  NetMessage answer;
  const uint16_t asker = request.from();
  switch (request.type()) {
    case NET_COUNT_QUERY: {
      uint16_t count = 0;
      for (NetPlayer* p = s_->remote_players.head; p; p = p->next) {
        if (!p->anonymous && net_id_assigned(p->id)) ++count;
      }
      build_value_message(answer, NET_COUNT_QUERY, asker, NET_ID_HOST, count);
      break;
    }
    case NET_ID_QUERY: {
      if (request.length() < 2) return;
      uint16_t index = request.value();
      uint16_t id = 0;
      for (NetPlayer* p = s_->remote_players.head; p; p = p->next) {
        if (p->anonymous) continue;
        if (index-- == 0) {
          id = p->id;
          break;
        }
      }
      build_value_message(answer, NET_ID_QUERY, asker, NET_ID_HOST, id);
      break;
    }
    case NET_NAME_QUERY: {
      if (request.length() < 2) return;
      NetPlayer* player = s_->remote_players.head;
      while (player && player->id != request.value()) player = player->next;
      const char* name = player && player->name[0] ? player->name : "NO_DATA";
      build_message(answer, NET_NAME_QUERY, asker, NET_ID_HOST, name, static_cast<int32_t>(strlen(name)));
      break;
    }
    case NET_JOIN_CHECK:
      build_value_message(answer, NET_JOIN_CHECK, asker, NET_ID_HOST, 1);
      break;
    default:
      return;
  }
  queue_to_player_locked(asker, answer);
}

// The host's part: relay texts, register players, remove players and answer
// queries. Frames from peers are requests and nothing else.
void NetworkThread::handle_requests() {
  for (NetMessageNode* node = s_->received.head; node;) {
    NetMessageNode* next = node->next;
    if (!node->from_peer) {
      node = next;
      continue;
    }
    const NetMessage& frame = node->message;
    if (frame.type() == NET_TEXT) {
      if (frame.to() == NET_ID_EVERYBODY) {
        bool kept = false;
        for (NetPlayer* p = s_->remote_players.head; p; p = p->next) {
          if (p->anonymous || p->id == frame.from() || p->slot == -1) continue;
          if (!kept) queue(p->slot, p->id, frame);
          else outgoing_.push_back({p->slot, p->id, outgoing_.back().offset});
          kept = true;
        }
      } else {
        queue_to_player_locked(frame.to(), frame);
      }
    } else if (frame.to() != NET_ID_HOST) {
      // Not addressed to the host: nothing to handle.
    } else if (frame.type() == NET_REGISTER) {
      uint8_t anonymous = 0;
      char name[NET_NAME_SIZE];
      if (s_->accepting_players && s_->next_player_id <= NET_ID_LAST && read_registration(frame, &anonymous, name)) {
        auto* player = new NetPlayer;
        player->slot = node->source_slot;
        player->id = s_->next_player_id++;
        player->anonymous = anonymous;
        std::memcpy(player->name, name, NET_NAME_SIZE);
        s_->remote_players.append(player);
        NetMessage answer;
        build_message(answer, NET_REGISTER_ANSWER, player->id, NET_ID_HOST, nullptr, 0);
        queue(player->slot, -1, answer);
      }
    } else if (frame.type() == NET_REMOVE_PLAYER) {
      remove_players_locked(-1, true, frame.from());
    } else {
      answer_request_locked(frame);
    }
    s_->received.remove(node);
    node = next;
  }
}

// The host's answers: queries go to the replies list, a registration answer
// gives its id to the oldest registration still waiting. An answer for one
// whose asker gave up is handed back to the host at once.
void NetworkThread::take_answers() {
  for (NetMessageNode* node = s_->received.head; node;) {
    NetMessageNode* next = node->next;
    const NetMessage& frame = node->message;
    if (!node->from_peer && frame.from() == NET_ID_HOST) {
      if (frame.type() >= 100) {
        s_->replies.append(s_->received.unlink(node));
        if (s_->replies.count > NET_REPLIES_LIMIT) s_->replies.remove(s_->replies.head);
      } else if (frame.type() == NET_REGISTER_ANSWER && net_id_assigned(frame.to())) {
        NetPlayer* player = s_->local_players.head;
        while (player && player->id != NET_ID_SENT && player->id != NET_ID_ABANDONED) player = player->next;
        if (player && player->id == NET_ID_SENT) {
          player->id = frame.to();
        } else if (player) {
          s_->local_players.remove(player);
          NetMessage notice;
          build_message(notice, NET_REMOVE_PLAYER, NET_ID_HOST, frame.to(), nullptr, 0);
          queue(-1, -1, notice);
        }
      }
    }
    node = next;
  }
}

// Sends what the pass queued, without the mutex. False when the connection to
// the host failed; a peer that cannot take a frame is marked broken.
bool NetworkThread::flush_outgoing() {
  bool host_ok = true;
  for (const Outgoing& out : outgoing_) {
    uint8_t* frame = arena_.data() + out.offset;
    const int32_t size = NET_HEADER_SIZE + 1 + static_cast<int32_t>(read_le16(frame + 1));
    if (out.slot == -1) {
      NetMessage message;
      std::memcpy(message.bytes, frame, static_cast<size_t>(size));
      if (host_ok && net_send_to_host(s_, message) <= 0) host_ok = false;
      continue;
    }
    Connection* peer = peer_by_slot(out.slot);
    if (!peer || peer->broken) continue;
    if (out.to >= 0) write_le16(frame + 3, static_cast<uint32_t>(out.to));
    if (send_socket(out.slot, frame, size, nullptr) <= 0) peer->broken = true;
  }
  outgoing_.clear();
  arena_.clear();
  return host_ok;
}

void NetworkThread::drop_broken_peers() {
  for (int32_t i = 0; i < peer_count_;) {
    if (peers_[i].broken) {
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
    peers_[i].slot = -1;
  }
  peer_count_ = 0;
  close_session_sockets(s_);
  lock();
  s_->received.clear();
  reset_net_session_locked(s_);
  unlock();
}

void NetworkThread::run() {
  lock();
  host_.slot = s_->connection_slot;
  listen_slot_ = s_->listen_slot;
  unlock();
  for (;;) {
    lock();
    const bool stop = s_->stop_request;
    unlock();
    if (stop) break;
    if (!send_registrations()) break;
    if (!read_frames(host_, false)) break;
    if (listen_slot_ != -1) {
      accept_peer();
      read_peers();
    }
    lock();
    deliver_texts();
    if (listen_slot_ != -1) handle_requests();
    take_answers();
    s_->received.clear();
    unlock();
    if (!flush_outgoing()) break;
    drop_broken_peers();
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
