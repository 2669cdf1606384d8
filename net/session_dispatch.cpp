// The session's handling of read frames (see session_dispatch.h).
#include "net/session_dispatch.h"

#include <cstring>

NetDispatcher::NetDispatcher(NetSession& session) : s_(session) {}

void NetDispatcher::receive_locked(int32_t slot, bool from_peer, const NetMessage& frame) {
  auto* node = new NetMessageNode;
  node->source_slot = slot;
  node->from_peer = from_peer ? 1 : 0;
  std::memcpy(node->message.bytes, frame.bytes, static_cast<size_t>(frame.frame_size()));
  s_.received.append(node);
}

// Answers first: a text may come in the same pass as the id it is addressed to.
void NetDispatcher::dispatch_locked(bool host, NetOutbox& outbox) {
  take_answers_locked(outbox);
  deliver_texts_locked();
  if (host) handle_requests_locked(outbox);
  s_.received.clear();
}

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
  for (NetMessageNode* node = s_.received.head; node;) {
    NetMessageNode* next = node->next;
    if (node->from_peer && node->source_slot == slot) s_.received.remove(node);
    node = next;
  }
  if (!own_[slot]) {
    auto use = addresses_.find(address_[slot]);
    if (use != addresses_.end() && use->second.connections > 0) --use->second.connections;
  }
  own_[slot] = 0;
}

bool NetDispatcher::speaks_for_locked(int32_t slot, uint16_t id) const {
  if (id == NET_ID_HOST) return own_[slot] != 0;
  for (const NetPlayer* p = s_.remote_players.head; p; p = p->next) {
    if (p->id == id) return p->slot == slot;
  }
  return false;
}

void NetDispatcher::remove_players_locked(int32_t slot, bool by_id, uint16_t id, NetOutbox& outbox) {
  for (NetPlayer* player = s_.remote_players.head; player;) {
    NetPlayer* next = player->next;
    if (by_id ? player->id == id : player->slot == slot) {
      if (s_.is_host) outbox.player_left(player->id);
      if (player->slot >= 0 && player->slot < SOCKET_SLOT_COUNT && players_[player->slot] > 0) {
        --players_[player->slot];
      }
      s_.remote_players.remove(player);
    }
    player = next;
  }
}

// Texts from the host go to the inbox of the first local player they name.
void NetDispatcher::deliver_texts_locked() {
  for (NetMessageNode* node = s_.received.head; node;) {
    NetMessageNode* next = node->next;
    if (!node->from_peer && node->message.type() == NET_TEXT) {
      NetPlayer* player = s_.local_players.head;
      while (player && player->id != node->message.to()) player = player->next;
      if (player) {
        player->inbox.append(s_.received.unlink(node));
        if (player->inbox.count > NET_INBOX_LIMIT) {
          player->inbox.remove(player->inbox.head);
          ++s_.dropped_texts;
        }
      }
    }
    node = next;
  }
}

void NetDispatcher::send_to_player_locked(uint16_t id, const NetMessage& frame, NetOutbox& outbox) {
  NetPlayer* player = s_.remote_players.head;
  while (player && player->id != id) player = player->next;
  if (player && player->slot != -1) outbox.to_peer(player->slot, frame, frame.to());
}

void NetDispatcher::register_player_locked(int32_t slot, const NetMessage& frame, NetOutbox& outbox) {
  uint8_t anonymous = 0;
  char name[NET_NAME_SIZE];
  if (!s_.accepting_players || !read_registration(frame, &anonymous, name)) return;
  NetMessage answer;
  AddressUse* use = own_[slot] ? nullptr : &addresses_[address_[slot]];
  if (s_.next_player_id > NET_ID_LAST || players_[slot] >= net_limits.players_per_connection ||
      (use && use->ids >= net_limits.ids_per_address)) {
    build_message(answer, NET_REGISTER_ANSWER, 0, NET_ID_HOST, nullptr, 0);  // refused
    outbox.to_peer(slot, answer, 0);
    return;
  }
  auto* player = new NetPlayer;
  player->slot = slot;
  player->id = s_.next_player_id++;
  player->anonymous = anonymous;
  std::memcpy(player->name, name, NET_NAME_SIZE);
  s_.remote_players.append(player);
  ++players_[slot];
  registered_[slot] = 1;
  if (use) ++use->ids;
  build_message(answer, NET_REGISTER_ANSWER, player->id, NET_ID_HOST, nullptr, 0);
  outbox.to_peer(slot, answer, player->id);
}

void NetDispatcher::answer_request_locked(const NetMessage& request, NetOutbox& outbox) {
  NetMessage answer;
  const uint16_t asker = request.from();
  switch (request.type()) {
    case NET_COUNT_QUERY: {
      uint16_t count = 0;
      for (NetPlayer* p = s_.remote_players.head; p; p = p->next) {
        if (!p->anonymous && net_id_assigned(p->id)) ++count;
      }
      build_value_message(answer, NET_COUNT_QUERY, asker, NET_ID_HOST, count);
      break;
    }
    case NET_ID_QUERY: {
      if (request.length() < 2) return;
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
      break;
    }
    case NET_NAME_QUERY: {
      if (request.length() < 2) return;
      NetPlayer* player = s_.remote_players.head;
      while (player && player->id != request.value()) player = player->next;
      const char* name = player && player->name[0] ? player->name : "NO_DATA";
      build_message(answer, NET_NAME_QUERY, asker, NET_ID_HOST, name, static_cast<int32_t>(std::strlen(name)));
      break;
    }
    case NET_JOIN_CHECK:
      build_value_message(answer, NET_JOIN_CHECK, asker, NET_ID_HOST, 1);
      break;
    default:
      return;
  }
  send_to_player_locked(asker, answer, outbox);
}

// The host's part: relay texts, register and remove players, answer queries.
void NetDispatcher::handle_requests_locked(NetOutbox& outbox) {
  for (NetMessageNode* node = s_.received.head; node;) {
    NetMessageNode* next = node->next;
    if (!node->from_peer) {
      node = next;
      continue;
    }
    const NetMessage& frame = node->message;
    const bool spoken = frame.type() == NET_TEXT || (frame.type() == NET_REMOVE_PLAYER && frame.to() == NET_ID_HOST);
    if (spoken && !speaks_for_locked(node->source_slot, frame.from())) {
      ++s_.refused_senders;
    } else if (frame.type() == NET_TEXT) {
      if (frame.to() == NET_ID_EVERYBODY) {
        for (NetPlayer* p = s_.remote_players.head; p; p = p->next) {
          if (!p->anonymous && p->id != frame.from() && p->slot != -1) outbox.to_peer(p->slot, frame, p->id);
        }
      } else {
        send_to_player_locked(frame.to(), frame, outbox);
      }
    } else if (frame.to() != NET_ID_HOST) {
      // Not addressed to the host: nothing to handle.
    } else if (frame.type() == NET_REGISTER) {
      register_player_locked(node->source_slot, frame, outbox);
    } else if (frame.type() == NET_REMOVE_PLAYER) {
      remove_players_locked(-1, true, frame.from(), outbox);
    } else {
      answer_request_locked(frame, outbox);
    }
    s_.received.remove(node);
    node = next;
  }
}

// The host's answers: queries go to the replies list; a registration answer
// gives its id (0: refused) to the oldest registration still waiting. An id
// for one whose asker gave up is handed back to the host at once.
void NetDispatcher::take_answers_locked(NetOutbox& outbox) {
  for (NetMessageNode* node = s_.received.head; node;) {
    NetMessageNode* next = node->next;
    const NetMessage& frame = node->message;
    if (!node->from_peer && frame.from() == NET_ID_HOST) {
      if (frame.type() >= 100) {
        s_.replies.append(s_.received.unlink(node));
        if (s_.replies.count > NET_REPLIES_LIMIT) {
          s_.replies.remove(s_.replies.head);
          ++s_.dropped_replies;
        }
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
    node = next;
  }
}
