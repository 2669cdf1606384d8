// The session's handling of read frames (see session_dispatch.h).
#include "net/session_dispatch.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

std::atomic<int64_t> work_done{0};

// Frames that name their sender in `from`.
bool names_sender(uint8_t type) {
  return type == NET_TEXT || type == NET_REMOVE_PLAYER || (type >= NET_COUNT_QUERY && type <= NET_JOIN_CHECK);
}

// Requests the host answers over the connection they came by, every one of
// them once, refusals too.
bool answered(uint8_t type) { return type == NET_REGISTER || (type >= NET_COUNT_QUERY && type <= NET_JOIN_CHECK); }

// Takes one element out of a vector, keeping the order of the others; the
// work is the elements looked at.
template <class T>
int64_t erase_one(std::vector<T>& list, const T& element) {
  const auto found = std::find(list.begin(), list.end(), element);
  const int64_t work = found - list.begin() + 1;
  if (found != list.end()) list.erase(found);
  return work;
}

size_t lowest_bit(size_t i) { return i & (~i + 1); }

}  // namespace

int64_t net_work_done() { return work_done.load(std::memory_order_relaxed); }

void NamedOrder::append(NetPlayer* player) {
  places_.push_back(player);
  player->named_place = static_cast<int32_t>(places_.size() - 1);
  // The new node counts itself and the nodes it stands for below it.
  const size_t node = places_.size();
  int32_t below = 1;
  for (size_t child = node - 1; child > node - lowest_bit(node); child -= lowest_bit(child)) below += tree_[child];
  tree_.resize(node + 1);
  tree_[node] = below;
  ++present_;
}

void NamedOrder::add(size_t place, int32_t delta) {
  for (size_t node = place + 1; node < tree_.size(); node += lowest_bit(node)) tree_[node] += delta;
}

void NamedOrder::remove(NetPlayer* player) {
  const auto place = static_cast<size_t>(player->named_place);
  if (player->named_place < 0 || place >= places_.size() || places_[place] != player) return;
  add(place, -1);
  places_[place] = nullptr;
  player->named_place = -1;
  --present_;
  if (places_.size() > 64 && static_cast<size_t>(present_) < places_.size() / 2) close_gaps();
}

void NamedOrder::close_gaps() {
  std::vector<NetPlayer*> present;
  present.reserve(static_cast<size_t>(present_));
  for (NetPlayer* player : places_) {
    if (player) present.push_back(player);
  }
  places_.clear();
  tree_.clear();
  present_ = 0;
  for (NetPlayer* player : present) append(player);
}

NetPlayer* NamedOrder::at(int32_t index, int64_t* work) const {
  if (index < 0 || index >= present_) return nullptr;
  // The smallest place whose count of present players before and at it is index + 1.
  size_t node = 0;
  int32_t left = index + 1;
  size_t step = 1;
  while (step * 2 < tree_.size()) step *= 2;
  for (; step > 0; step /= 2) {
    ++*work;
    if (node + step < tree_.size() && tree_[node + step] < left) {
      node += step;
      left -= tree_[node];
    }
  }
  return places_[node];
}

NetDispatcher::NetDispatcher(NetSession& session) : s_(session) {}

int64_t NetDispatcher::count_work() const {
  const int64_t work = work_;
  work_done.fetch_add(work, std::memory_order_relaxed);
  work_ = 0;
  return work;
}

bool NetDispatcher::peer_added(int32_t slot, uint32_t address, bool own) {
  if (!own) {
    AddressUse& use = addresses_[address];
    if (use.connections >= net_limits.connections_per_address) return false;
    ++use.connections;
  }
  Peer& peer = peers_[slot];
  peer.players.clear();
  peer.named.clear();
  peer.registered = false;
  peer.own = own;
  peer.address = address;
  return true;
}

void NetDispatcher::peer_gone_locked(int32_t slot, NetOutbox& outbox) {
  Peer& peer = peers_[slot];
  if (!peer.named.empty()) work_ += erase_one(named_slots_, slot);
  peer.named.clear();
  std::vector<NetPlayer*> leaving;
  leaving.swap(peer.players);
  for (NetPlayer* player : leaving) remove_player_locked(player, outbox);  // in registry order
  if (!peer.own) {
    auto use = addresses_.find(peer.address);
    if (use != addresses_.end() && --use->second.connections <= 0 && use->second.ids <= 0) addresses_.erase(use);
  }
  peer.own = false;
  count_work();
}

int32_t NetDispatcher::connections_of(uint32_t address) const {
  auto use = addresses_.find(address);
  return use == addresses_.end() ? 0 : use->second.connections;
}

NetPlayer* NetDispatcher::find_locked(uint16_t id) const {
  ++work_;
  auto found = by_id_.find(id);
  return found == by_id_.end() ? nullptr : found->second;
}

bool NetDispatcher::speaks_for_locked(int32_t slot, uint16_t id) const {
  if (id == NET_ID_HOST) return peers_[slot].own;
  const NetPlayer* player = find_locked(id);
  return player && player->slot == slot;
}

template <class F>
void NetDispatcher::for_each_addressee_locked(const NetMessage& text, F each) const {
  if (text.to() != NET_ID_EVERYBODY) {
    if (const NetPlayer* p = find_locked(text.to())) {
      ids_.assign(1, p->id);
      each(p->slot, ids_.data(), 1);
    }
    return;
  }
  for (int32_t slot : named_slots_) {
    ids_.clear();
    for (const NetPlayer* p : peers_[slot].named) {
      if (p->id != text.from()) ids_.push_back(p->id);
    }
    work_ += 1 + static_cast<int64_t>(peers_[slot].named.size());
    if (!ids_.empty()) each(slot, ids_.data(), static_cast<int32_t>(ids_.size()));
  }
}

bool NetDispatcher::fits_locked(int32_t slot, bool from_peer, const NetMessage& frame, const NetOutbox& outbox,
                                std::vector<NetLack>* lacking) const {
  if (!from_peer) return true;
  bool fits = true;
  if (answered(frame.type())) {
    fits = outbox.has_room(slot, NET_MESSAGE_SIZE);
    if (!fits && lacking) lacking->push_back({slot, NET_MESSAGE_SIZE});
  } else if (frame.type() == NET_TEXT && speaks_for_locked(slot, frame.from())) {
    for_each_addressee_locked(frame, [&](int32_t to_slot, const uint16_t*, int32_t count) {
      if (!outbox.has_room(to_slot, count * frame.frame_size())) {
        fits = false;
        if (lacking) lacking->push_back({to_slot, count * frame.frame_size()});
      }
    });
  }
  count_work();
  return fits;
}

int64_t NetDispatcher::handle_locked(int32_t slot, bool from_peer, const NetMessage& frame, NetOutbox& outbox) {
  ++work_;
  if (!from_peer) {
    take_from_host_locked(frame, outbox);
    return count_work();
  }
  const bool refused_sender = names_sender(frame.type()) && !speaks_for_locked(slot, frame.from());
  if (refused_sender) ++s_.refused_senders;
  if (frame.type() == NET_REGISTER) {
    register_player_locked(slot, frame, outbox);
  } else if (answered(frame.type())) {
    answer_request_locked(slot, frame, !refused_sender, outbox);
  } else if (refused_sender) {
    // A text or removal in another's name has no answer: it is dropped.
  } else if (frame.type() == NET_TEXT) {
    for_each_addressee_locked(frame, [&](int32_t to_slot, const uint16_t* ids, int32_t count) {
      work_ += count;
      outbox.to_peer(to_slot, frame, ids, count);
    });
  } else if (frame.type() == NET_REMOVE_PLAYER && frame.to() == NET_ID_HOST) {
    if (NetPlayer* player = find_locked(frame.from())) remove_player_locked(player, outbox);
  }
  return count_work();
}

void NetDispatcher::remove_player_locked(NetPlayer* player, NetOutbox& outbox) {
  if (s_.is_host) outbox.player_left(player->id);
  Peer& peer = peers_[player->slot];
  work_ += erase_one(peer.players, player);
  if (!player->anonymous) {
    named_.remove(player);
    const auto named = std::find(peer.named.begin(), peer.named.end(), player);
    work_ += named - peer.named.begin() + 1;
    if (named != peer.named.end()) {
      peer.named.erase(named);
      if (peer.named.empty()) work_ += erase_one(named_slots_, player->slot);
    }
  }
  auto use = peer.own ? addresses_.end() : addresses_.find(peer.address);
  if (use != addresses_.end() && use->second.ids > 0) --use->second.ids;
  if (by_id_.erase(player->id) != 0) freed_ids_.push_back(player->id);
  s_.remote_players.remove(player);
}

// The host's frames over the own connection: a query answer goes to the
// replies list, numbered among those of its kind, when a command still waits
// for it, and is dropped otherwise; a registration answer gives its id (0:
// refused) to the oldest registration still waiting, and an id for one whose
// asker gave up is handed back to the host at once; texts go to the inbox of
// the first local player they name.
void NetDispatcher::take_from_host_locked(const NetMessage& frame, NetOutbox& outbox) {
  if (frame.type() == NET_TEXT) {
    NetPlayer* player = s_.local_players.head;
    for (; player && player->id != frame.to(); player = player->next) ++work_;
    if (!player) return;
    auto* node = new NetMessageNode;
    std::memcpy(node->message.bytes, frame.bytes, static_cast<size_t>(frame.frame_size()));
    player->inbox.append(node);
    if (player->inbox.count > NET_INBOX_LIMIT) {
      player->inbox.remove(player->inbox.head);
      ++s_.dropped_texts;
    }
    return;
  }
  if (frame.from() != NET_ID_HOST) return;
  if (frame.type() >= NET_COUNT_QUERY && frame.type() <= NET_JOIN_CHECK) {
    const int32_t kind = frame.type() - NET_COUNT_QUERY;
    const uint32_t number = s_.answers_received[kind]++;
    const std::vector<uint32_t>& awaited = s_.awaited[kind];
    if (std::find(awaited.begin(), awaited.end(), number) == awaited.end()) {
      ++s_.dropped_replies;
      return;
    }
    auto* node = new NetMessageNode;
    node->number = number;
    std::memcpy(node->message.bytes, frame.bytes, static_cast<size_t>(frame.frame_size()));
    s_.replies.append(node);
  } else if (frame.type() == NET_REGISTER_ANSWER && (frame.to() == 0 || net_id_assigned(frame.to()))) {
    NetPlayer* player = s_.local_players.head;
    for (; player && player->id != NET_ID_SENT && player->id != NET_ID_ABANDONED; player = player->next) ++work_;
    if (player && player->id == NET_ID_SENT) {
      player->id = frame.to();
    } else if (player) {
      s_.local_players.remove(player);
      if (frame.to() != 0) {
        NetMessage notice;
        build_message(notice, NET_REMOVE_PLAYER, NET_ID_HOST, frame.to(), nullptr, 0);
        outbox.to_host(notice);
      }
    }
  }
}

uint16_t NetDispatcher::next_id_locked() {
  if (s_.next_player_id <= NET_ID_LAST) return s_.next_player_id++;
  if (freed_ids_.empty()) return 0;
  const uint16_t id = freed_ids_.front();
  freed_ids_.pop_front();
  return id;
}

// A registration is refused (answered with id 0) while the lobby is closed,
// when it is not to the host or too short for its record, when its
// connection or its machine holds its share, and when no id is free.
void NetDispatcher::register_player_locked(int32_t slot, const NetMessage& frame, NetOutbox& outbox) {
  uint8_t anonymous = 0;
  char name[NET_NAME_SIZE];
  Peer& peer = peers_[slot];
  AddressUse* use = peer.own ? nullptr : &addresses_[peer.address];
  const bool allowed = s_.accepting_players && frame.to() == NET_ID_HOST && read_registration(frame, &anonymous, name) &&
                       static_cast<int32_t>(peer.players.size()) < net_limits.players_per_connection &&
                       !(use && use->ids >= net_limits.ids_per_address);
  const uint16_t id = allowed ? next_id_locked() : 0;
  NetMessage answer;
  build_message(answer, NET_REGISTER_ANSWER, id, NET_ID_HOST, nullptr, 0);
  ++work_;
  outbox.to_peer(slot, answer, &id, 1);
  if (id == 0) return;
  auto* player = new NetPlayer;
  player->slot = slot;
  player->id = id;
  player->anonymous = anonymous;
  std::memcpy(player->name, name, NET_NAME_SIZE);
  s_.remote_players.append(player);
  by_id_[id] = player;
  peer.players.push_back(player);
  if (!anonymous) {
    if (peer.named.empty()) named_slots_.push_back(slot);
    peer.named.push_back(player);
    named_.append(player);
  }
  peer.registered = true;
  if (use) ++use->ids;
}

// Answers a query over the connection it came by: what it asks for, or,
// when it is refused (not to the host, too short, or from a sender not
// registered over that connection), an answer of its kind with nothing in it.
void NetDispatcher::answer_request_locked(int32_t slot, const NetMessage& request, bool sender_known,
                                          NetOutbox& outbox) {
  const uint16_t asker = request.from();
  const bool needs_value = request.type() == NET_ID_QUERY || request.type() == NET_NAME_QUERY;
  NetMessage answer;
  if (!sender_known || request.to() != NET_ID_HOST || (needs_value && request.length() < 2)) {
    build_message(answer, request.type(), asker, NET_ID_HOST, nullptr, 0);
  } else if (request.type() == NET_COUNT_QUERY) {
    build_value_message(answer, NET_COUNT_QUERY, asker, NET_ID_HOST, static_cast<uint16_t>(named_.count()));
  } else if (request.type() == NET_ID_QUERY) {
    const NetPlayer* player = named_.at(request.value(), &work_);
    build_value_message(answer, NET_ID_QUERY, asker, NET_ID_HOST, player ? player->id : 0);
  } else if (request.type() == NET_NAME_QUERY) {
    const NetPlayer* player = find_locked(request.value());
    const char* name = player && player->name[0] ? player->name : "NO_DATA";
    build_message(answer, NET_NAME_QUERY, asker, NET_ID_HOST, name, static_cast<int32_t>(std::strlen(name)));
  } else {
    build_value_message(answer, NET_JOIN_CHECK, asker, NET_ID_HOST, 1);
  }
  ++work_;
  outbox.to_peer(slot, answer, &asker, 1);
}
