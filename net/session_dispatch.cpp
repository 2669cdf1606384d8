// The session's handling of read frames (see session_dispatch.h).
#include "net/session_dispatch.h"

#include <algorithm>
#include <cstring>

namespace {

// Frames that name their sender in `from`.
bool names_sender(uint8_t type) {
  return type == NET_TEXT || type == NET_REMOVE_PLAYER || (type >= NET_COUNT_QUERY && type <= NET_JOIN_CHECK);
}

// Requests the host answers over the connection they came by, every one of
// them once, refusals too.
bool answered(uint8_t type) { return type == NET_REGISTER || (type >= NET_COUNT_QUERY && type <= NET_JOIN_CHECK); }

}  // namespace

NetDispatcher::NetDispatcher(NetSession& session) : s_(session) {}

bool NetDispatcher::peer_added(int32_t slot, uint32_t address, bool own) {
  if (!own) {
    AddressUse& use = addresses_[address];
    if (use.connections >= net_limits.connections_per_address) return false;
    ++use.connections;
  }
  players_[slot] = 0;
  registered_[slot] = 0;
  own_[slot] = own ? 1 : 0;
  address_[slot] = address;
  return true;
}

void NetDispatcher::peer_gone_locked(int32_t slot, NetOutbox& outbox) {
  remove_players_locked(slot, false, 0, outbox);
  if (!own_[slot]) {
    auto use = addresses_.find(address_[slot]);
    if (use != addresses_.end() && --use->second.connections <= 0 && use->second.ids <= 0) addresses_.erase(use);
  }
  own_[slot] = 0;
}

int32_t NetDispatcher::connections_of(uint32_t address) const {
  auto use = addresses_.find(address);
  return use == addresses_.end() ? 0 : use->second.connections;
}

NetPlayer* NetDispatcher::find_locked(uint16_t id) const {
  auto found = by_id_.find(id);
  return found == by_id_.end() ? nullptr : found->second;
}

bool NetDispatcher::speaks_for_locked(int32_t slot, uint16_t id) const {
  if (id == NET_ID_HOST) return own_[slot] != 0;
  const NetPlayer* player = find_locked(id);
  return player && player->slot == slot;
}

template <class F>
void NetDispatcher::for_each_addressee_locked(const NetMessage& text, F each) const {
  if (text.to() == NET_ID_EVERYBODY) {
    for (const NetPlayer* p = s_.remote_players.head; p; p = p->next) {
      if (!p->anonymous && p->id != text.from() && p->slot != -1) each(p->slot, p->id);
    }
  } else if (const NetPlayer* p = find_locked(text.to()); p && p->slot != -1) {
    each(p->slot, p->id);
  }
}

bool NetDispatcher::fits_locked(int32_t slot, bool from_peer, const NetMessage& frame, const NetOutbox& outbox,
                                std::vector<int32_t>* lacking) const {
  if (!from_peer) return true;
  if (answered(frame.type())) {
    const bool fits = outbox.has_room(slot, NET_MESSAGE_SIZE);
    if (!fits && lacking) lacking->push_back(slot);
    return fits;
  }
  if (frame.type() != NET_TEXT || !speaks_for_locked(slot, frame.from())) return true;  // sends nothing
  for_each_addressee_locked(frame, [&](int32_t to_slot, uint16_t) {
    if (need_[to_slot] == 0) needing_.push_back(to_slot);
    need_[to_slot] += frame.frame_size();
  });
  bool fits = true;
  for (int32_t to_slot : needing_) {
    if (!outbox.has_room(to_slot, need_[to_slot])) {
      fits = false;
      if (lacking) lacking->push_back(to_slot);
    }
    need_[to_slot] = 0;
  }
  needing_.clear();
  return fits;
}

void NetDispatcher::handle_locked(int32_t slot, bool from_peer, const NetMessage& frame, NetOutbox& outbox) {
  if (!from_peer) {
    take_from_host_locked(frame, outbox);
    return;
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
    for_each_addressee_locked(frame, [&](int32_t to_slot, uint16_t id) { outbox.to_peer(to_slot, frame, id); });
  } else if (frame.type() == NET_REMOVE_PLAYER && frame.to() == NET_ID_HOST) {
    remove_players_locked(-1, true, frame.from(), outbox);
  }
}

void NetDispatcher::remove_players_locked(int32_t slot, bool by_id, uint16_t id, NetOutbox& outbox) {
  for (NetPlayer* player = s_.remote_players.head; player;) {
    NetPlayer* next = player->next;
    if (by_id ? player->id == id : player->slot == slot) {
      if (s_.is_host) outbox.player_left(player->id);
      const int32_t at = player->slot;
      if (at >= 0) {
        if (players_[at] > 0) --players_[at];
        auto use = own_[at] ? addresses_.end() : addresses_.find(address_[at]);
        if (use != addresses_.end() && use->second.ids > 0) --use->second.ids;
      }
      if (by_id_.erase(player->id) != 0) freed_ids_.push_back(player->id);
      s_.remote_players.remove(player);
    }
    player = next;
  }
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
    while (player && player->id != frame.to()) player = player->next;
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
    while (player && player->id != NET_ID_SENT && player->id != NET_ID_ABANDONED) player = player->next;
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
  AddressUse* use = own_[slot] ? nullptr : &addresses_[address_[slot]];
  const bool allowed = s_.accepting_players && frame.to() == NET_ID_HOST && read_registration(frame, &anonymous, name) &&
                       players_[slot] < net_limits.players_per_connection &&
                       !(use && use->ids >= net_limits.ids_per_address);
  const uint16_t id = allowed ? next_id_locked() : 0;
  NetMessage answer;
  build_message(answer, NET_REGISTER_ANSWER, id, NET_ID_HOST, nullptr, 0);
  outbox.to_peer(slot, answer, id);
  if (id == 0) return;
  auto* player = new NetPlayer;
  player->slot = slot;
  player->id = id;
  player->anonymous = anonymous;
  std::memcpy(player->name, name, NET_NAME_SIZE);
  s_.remote_players.append(player);
  by_id_[id] = player;
  ++players_[slot];
  registered_[slot] = 1;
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
    uint16_t count = 0;
    for (NetPlayer* p = s_.remote_players.head; p; p = p->next) {
      if (!p->anonymous && net_id_assigned(p->id)) ++count;
    }
    build_value_message(answer, NET_COUNT_QUERY, asker, NET_ID_HOST, count);
  } else if (request.type() == NET_ID_QUERY) {
    uint16_t index = request.value();
    uint16_t id = 0;
    for (NetPlayer* p = s_.remote_players.head; p; p = p->next) {
      if (p->anonymous) continue;
      if (index-- == 0) {
        id = p->id;
        break;
      }
    }
    build_value_message(answer, NET_ID_QUERY, asker, NET_ID_HOST, id);
  } else if (request.type() == NET_NAME_QUERY) {
    const NetPlayer* player = find_locked(request.value());
    const char* name = player && player->name[0] ? player->name : "NO_DATA";
    build_message(answer, NET_NAME_QUERY, asker, NET_ID_HOST, name, static_cast<int32_t>(std::strlen(name)));
  } else {
    build_value_message(answer, NET_JOIN_CHECK, asker, NET_ID_HOST, 1);
  }
  outbox.to_peer(slot, answer, asker);
}
