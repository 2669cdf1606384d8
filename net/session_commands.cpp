// The session commands (see session_commands.h).
#include "net/session_commands.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "net/socket_layer.h"

namespace {

int32_t last_sender = 0;

// A port below 1, or one whose low 16 bits are 0, is the default port.
uint16_t session_port(int32_t port) {
  const auto low = static_cast<uint16_t>(static_cast<uint32_t>(port) & 0xFFFF);
  return port < 1 || low == 0 ? NET_DEFAULT_PORT : low;
}

template <class F>
auto locked(NetSession* s, F f) {
  lock_mutex(&s->mutex);
  auto result = f(*s);
  unlock_mutex(&s->mutex);
  return result;
}

// The bound of every wait for the host: at least 250 polls 20 microseconds
// apart, and at least answer_wait_ms, so that a busy machine whose sleeps
// are short does not give up before a slow one would.
class AnswerWait {
 public:
  void sleep() {
    sleep_thread_us(20);
    ++polls_;
  }
  bool more() const {
    return polls_ < 250 || std::chrono::steady_clock::now() - start_ < std::chrono::milliseconds(net_limits.answer_wait_ms);
  }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  int32_t polls_ = 0;
};

// A wait for the host's answer ran out.
void gave_up(NetSession* s) {
  locked(s, [](NetSession& session) { return ++session.waits_given_up; });
}

// What hosting and joining begin with: the old session stopped and emptied,
// the socket layer started.
void begin_session(NetSession* s) {
  net_stop_session(s);
  locked(s, [](NetSession& session) {
    session.local_players.clear();
    session.remote_players.clear();
    session.leave_events.clear();
    session.listen_slot = -1;
    session.connection_slot = -1;
    session.next_player_id = 101;
    session.own_player_id = 0;
    return 0;
  });
  net_start_sockets(s);
}

// A start that failed leaves nothing open.
int32_t start_failed(NetSession* s) {
  net_stop_session(s);
  return 0;
}

// This process's own id, the sender of its requests; registered anonymously
// ("query") the first time it is needed.
uint16_t ensure_own_id(NetSession* s) {
  uint16_t own = locked(s, [](NetSession& session) { return session.own_player_id; });
  if (own != 0) return own;
  own = net_request_id(s, nullptr);
  locked(s, [own](NetSession& session) { return session.own_player_id = own; });
  return own;
}

// Sends a request of this type from `own` (with a uint16 value when value is
// not negative) and waits for its own answer: the host answers requests in
// the order they came, so the answer numbered as the request was among those
// of its kind is its answer. A late answer to an earlier request that was
// given up, or an answer of another kind, is never taken for it.
bool ask_host(NetSession* s, uint8_t type, uint16_t own, int32_t value, NetMessage& answer) {
  NetMessage request;
  if (value < 0) {
    build_message(request, type, NET_ID_HOST, own, nullptr, 0);
  } else {
    build_value_message(request, type, NET_ID_HOST, own, static_cast<uint16_t>(value));
  }
  uint32_t ticket = 0;
  if (net_send_to_host(s, request, &ticket) <= 0) return false;
  AnswerWait wait;
  for (;;) {
    const int32_t found = locked(s, [&](NetSession& session) {
      for (NetMessageNode* node = session.replies.head; node; node = node->next) {
        const NetMessage& reply = node->message;
        if (reply.type() != type || node->number != ticket) continue;
        const bool fits = reply.to() == own;
        if (fits) std::memcpy(answer.bytes, reply.bytes, static_cast<size_t>(reply.frame_size()));
        session.replies.remove(node);
        return fits ? 1 : -1;
      }
      return session.thread_running ? 0 : -1;
    });
    if (found != 0) return found > 0;
    wait.sleep();
    if (!wait.more()) {
      gave_up(s);
      return false;
    }
  }
}

// The uint16 an answer carries, 0 when it carries none.
uint16_t value_of(const NetMessage& answer) { return answer.length() >= 2 ? answer.value() : 0; }

}  // namespace

int32_t net_host(int32_t port) {
  NetSession* s = net_session;
  if (!s) return 0;
  const uint16_t p = session_port(port);
  begin_session(s);
  const int32_t listener = listen_tcp(p);
  if (listener < 0) return start_failed(s);
  locked(s, [listener](NetSession& session) { return session.listen_slot = listener; });
  IpEndpoint self;
  resolve_host(&self, "", p);
  const int32_t connection = connect_tcp(self);
  if (connection < 0) return start_failed(s);
  locked(s, [connection](NetSession& session) {
    session.connection_slot = connection;
    session.is_host = 1;
    return 0;
  });
  return net_start_thread(s) ? 1 : start_failed(s);
}

int32_t net_join(const String& host, int32_t port) {
  NetSession* s = net_session;
  if (!s) return 0;
  const uint16_t p = session_port(port);
  begin_session(s);
  IpEndpoint endpoint;
  resolve_host(&endpoint, host.c_str(), p);
  if (endpoint.address == 0 && endpoint.port == 0) return start_failed(s);
  const int32_t connection = connect_tcp(endpoint);
  if (connection < 0) return start_failed(s);
  locked(s, [connection](NetSession& session) {
    session.connection_slot = connection;
    session.is_host = 0;
    return 0;
  });
  if (!net_start_thread(s)) return start_failed(s);
  const uint16_t own = ensure_own_id(s);
  NetMessage answer;
  if (own == 0 || !ask_host(s, NET_JOIN_CHECK, own, -1, answer)) return start_failed(s);
  return 1;
}

void net_end_session() {
  if (net_session) net_stop_session(net_session);
}

uint16_t net_request_id(NetSession* s, const char* name) {
  if (!s) return 0;
  auto* record = new NetPlayer;
  record->slot = -1;
  record->id = NET_ID_QUEUED;
  record->anonymous = name ? 0 : 1;
  copy_name(record->name, name ? name : "query");
  locked(s, [record](NetSession& session) {
    session.local_players.append(record);
    return 0;
  });
  AnswerWait wait;
  for (;;) {
    bool running = false;
    const uint16_t id = locked(s, [&](NetSession& session) {
      running = session.thread_running != 0;
      return record->id;
    });
    if (net_id_assigned(id)) return id;
    if (id == 0) break;  // refused by the host
    wait.sleep();
    if (!running) break;
    if (!wait.more()) {
      gave_up(s);
      break;
    }
  }
  locked(s, [record](NetSession& session) {
    net_abandon_registration(&session, record);
    return 0;
  });
  return 0;
}

int32_t net_register_name(const String& name) { return net_request_id(net_session, name.c_str()); }

int32_t net_send_text(uint16_t from, uint16_t to, const String& text) {
  NetSession* s = net_session;
  if (!s || text.length > static_cast<uint32_t>(NET_MAX_PAYLOAD)) return 0;
  NetMessage frame;
  build_message(frame, NET_TEXT, to == 0 ? NET_ID_EVERYBODY : to, from, text.c_str(),
                static_cast<int32_t>(text.length));
  return net_send_to_host(s, frame) > 0 ? 1 : 0;
}

String net_get_message(uint16_t id) {
  NetSession* s = net_session;
  if (!s) return String();
  NetMessageNode* node = locked(s, [id](NetSession& session) -> NetMessageNode* {
    NetPlayer* player = session.local_players.head;
    while (player && player->id != id) player = player->next;
    return player ? player->inbox.take_head() : nullptr;
  });
  if (!node) return String();
  last_sender = node->message.from();
  String text(node->message.text());
  delete node;
  return text;
}

int32_t net_get_last_sender() { return last_sender; }

int32_t net_player_count() {
  NetSession* s = net_session;
  if (!s || !locked(s, [](NetSession& session) { return session.thread_running != 0; })) return 0;
  const uint16_t own = ensure_own_id(s);
  NetMessage answer;
  return own != 0 && ask_host(s, NET_COUNT_QUERY, own, -1, answer) ? value_of(answer) : 0;
}

int32_t net_player_id_at(uint16_t index) {
  NetSession* s = net_session;
  if (!s) return 0;
  const uint16_t own = ensure_own_id(s);
  NetMessage answer;
  return own != 0 && ask_host(s, NET_ID_QUERY, own, index, answer) ? value_of(answer) : 0;
}

String net_player_name(uint16_t id) {
  NetSession* s = net_session;
  if (!s) return String("NO_DATA");
  const uint16_t own = ensure_own_id(s);
  NetMessage answer;
  if (own == 0 || !ask_host(s, NET_NAME_QUERY, own, id, answer)) return String("NO_DATA");
  char name[256];  // at most 255 characters, whatever the host sent
  std::snprintf(name, sizeof name, "%.255s", answer.text());
  return String(name);
}

void net_remove_player(int32_t id) {
  NetSession* s = net_session;
  if (!s || id < 1 || id > NET_ID_LAST) return;
  NetMessage frame;
  build_message(frame, NET_REMOVE_PLAYER, NET_ID_HOST, static_cast<uint16_t>(id), nullptr, 0);
  net_send_to_host(s, frame);
}

int32_t net_is_running() {
  NetSession* s = net_session;
  return s && locked(s, [](NetSession& session) { return session.thread_running != 0; }) ? 1 : 0;
}

void net_set_accepting(int32_t flag) {
  if (NetSession* s = net_session) {
    locked(s, [flag](NetSession& session) { return session.accepting_players = flag != 0 ? 1 : 0; });
  }
}

int32_t net_pop_left_player() {
  NetSession* s = net_session;
  if (!s) return 0;
  return locked(s, [](NetSession& session) -> int32_t {
    if (!session.is_host) return 0;
    NetLeaveEvent* event = session.leave_events.take_tail();
    if (!event) return 0;
    const int32_t id = event->player_id;
    delete event;
    return id;
  });
}
