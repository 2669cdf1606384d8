// The session commands (see session_commands.h).
#include "net/session_commands.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "net/port_number.h"
#include "net/socket_layer.h"
#include "runtime/core/system_reason.h"
#include "runtime/platform/shown_text.h"

namespace {

// One for the whole process, whichever thread read the text (see the README's thread rule).
std::atomic<int32_t> last_sender{0};

// The port of a session for the number a program gave (port_number.h): 0
// and below are the default port; -1 for a number that is no port.
int32_t session_port(int32_t port) { return port_number(port, NET_DEFAULT_PORT); }

// Runs f(session) under the mutex, whichever session it is by then, and
// answers its result (a command's look runs through NetCommand::if_current,
// which skips f once the session is no longer the command's).
template <class F>
auto under_mutex(NetSession* s, F f) {
  lock_mutex(&s->mutex);
  auto result = f(*s);
  unlock_mutex(&s->mutex);
  return result;
}

// A wait for the host's answer: it sleeps until the session has news
// (net_wait_news) and gives up answer_wait_ms after it began.
class AnswerWait {
 public:
  explicit AnswerWait(const NetCommand& command) : session_(command.session()) {}
  // The news as they are before a look at what is waited for.
  uint64_t news() const { return net_news(session_); }
  // Sleeps until there are news since `seen`; false once the time is up.
  bool sleep(uint64_t seen) const { return net_wait_news(session_, seen, until_); }

 private:
  NetSession* session_;
  std::chrono::steady_clock::time_point until_ =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(net_limits.answer_wait_ms);
};

// A wait for the host's answer ran out.
void gave_up(const NetCommand& command) {
  command.if_current([](NetSession& session) { ++session.waits_given_up; });
}

// What hosting and joining begin with: the old session stopped and emptied,
// the socket layer started.
void begin_session(NetSession* s) {
  net_stop_session(s);
  under_mutex(s, [](NetSession& session) {
    ++session.number;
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

// The system's words for the last socket failure: "connection refused".
std::string socket_failure() { return system_reason(socket_last_error(), "it failed"); }

// A start refused before it touched anything: the line, and 0.
int32_t start_refused(const std::string& what, const char* why) {
  std::printf("%s: %s\n", what.c_str(), why);
  return 0;
}

// A start that failed says what and why in one line, and leaves nothing open.
int32_t start_failed(NetSession* s, const std::string& what, const std::string& why) {
  std::printf("%s: %s\n", what.c_str(), why.c_str());
  net_stop_session(s);
  return 0;
}

// Forgets one of this process's ids: its local record goes, and with
// tell_host the host is told to drop the player as well.
void forget_id(const NetCommand& command, uint16_t id, bool tell_host) {
  command.if_current([id](NetSession& session) {
    NetPlayer* player = session.local_players.head;
    while (player && player->id != id) player = player->next;
    if (player) session.local_players.remove(player);
    if (session.own_player_id == id) session.own_player_id = 0;
  });
  if (!tell_host) return;
  NetMessage notice;
  build_message(notice, NET_REMOVE_PLAYER, NET_ID_HOST, id, nullptr, 0);
  net_send_to_host(command, notice);
}

// The anonymous or named registration of a new local player, waited for:
// its id, 0 when the host refused it (*refused is then set), did not answer,
// or the session is no longer the command's.
uint16_t request_id(const NetCommand& command, const char* name, bool* refused) {
  NetPlayer* record = net_queue_registration(command, name);
  if (!record) return 0;
  AnswerWait wait(command);
  for (;;) {
    const uint64_t seen = wait.news();
    bool running = false;
    uint16_t id = NET_ID_SENT;
    if (!command.if_current([&](NetSession& session) {
          running = session.thread_running != 0;
          id = record->id;
        })) {
      return 0;  // a restart freed the record
    }
    if (net_id_assigned(id)) return id;
    if (id == 0) {  // refused by the host
      if (refused) *refused = true;
      break;
    }
    if (!running) break;
    if (!wait.sleep(seen)) {
      gave_up(command);
      break;
    }
  }
  command.if_current([record](NetSession& session) { net_abandon_registration(&session, record); });
  return 0;
}

// This process's own id, the sender of its requests; registered anonymously
// ("query") the first time it is needed. Of two threads that register one at
// once, the first keeps its id and the other gives its own back.
uint16_t ensure_own_id(const NetCommand& command, bool* refused) {
  uint16_t own = 0;
  command.if_current([&own](NetSession& session) { own = session.own_player_id; });
  if (own != 0) return own;
  own = request_id(command, nullptr, refused);
  if (own == 0) return 0;
  uint16_t kept = 0;
  command.if_current([&](NetSession& session) {
    if (session.own_player_id == 0) session.own_player_id = own;
    kept = session.own_player_id;
  });
  if (kept != own) forget_id(command, own, true);
  return kept;
}

// Sends a request of this type from `own` (with a uint16 value when value is
// not negative) and waits for its own answer: the host answers every request
// once and in the order they came, so the answer numbered as the request was
// among those of its kind is its answer, whichever thread asked. An answer
// given up on is dropped when it comes, and an answer of another kind is
// never taken for it.
bool ask_host(const NetCommand& command, uint8_t type, uint16_t own, int32_t value, NetMessage& answer) {
  NetMessage request;
  if (value < 0) {
    build_message(request, type, NET_ID_HOST, own, nullptr, 0);
  } else {
    build_value_message(request, type, NET_ID_HOST, own, static_cast<uint16_t>(value));
  }
  uint32_t ticket = 0;
  if (net_send_to_host(command, request, &ticket) <= 0) return false;
  AnswerWait wait(command);
  int32_t found = 0;
  while (found == 0) {
    const uint64_t seen = wait.news();
    const bool same = command.if_current([&](NetSession& session) {
      found = session.thread_running ? 0 : -1;
      for (NetMessageNode* node = session.replies.head; node; node = node->next) {
        const NetMessage& reply = node->message;
        if (reply.type() != type || node->number != ticket) continue;
        found = reply.to() == own ? 1 : -1;
        if (found > 0) std::memcpy(answer.bytes, reply.bytes, static_cast<size_t>(reply.frame_size()));
        break;
      }
    });
    if (!same) return false;  // a restart: the ticket is no longer ours to drop
    if (found != 0) break;
    if (!wait.sleep(seen)) {
      gave_up(command);
      found = -1;
    }
  }
  command.if_current([&](NetSession& session) { net_stop_awaiting_locked(&session, type, ticket); });
  return found > 0;
}

// Asks the host in this process's own name; false without an answer or on a
// refusal (an answer that carries nothing, or the own id refused), which
// sets *refused when given. A refusal forgets the own id, which the host may
// no longer know, so that the next request registers afresh.
bool ask(const NetCommand& command, uint8_t type, int32_t value, NetMessage& answer, bool* refused = nullptr) {
  const uint16_t own = ensure_own_id(command, refused);
  if (own == 0 || !ask_host(command, type, own, value, answer)) return false;
  if (answer.length() > 0) return true;
  if (refused) *refused = true;
  forget_id(command, own, false);
  return false;
}

// The uint16 an answer carries, 0 when it carries none.
uint16_t value_of(const NetMessage& answer) { return answer.length() >= 2 ? answer.value() : 0; }

}  // namespace

int32_t net_host(int32_t port) {
  const std::unique_lock<std::mutex> starting = net_take_start_lock();
  NetSession* s = net_session;
  if (!s) return 0;
  const int32_t p = session_port(port);
  const std::string what = "can't host a session on port " + std::to_string(p < 0 ? port : p);
  if (p < 0) return start_refused(what, NO_SUCH_PORT);
  begin_session(s);
  const int32_t listener = listen_tcp(p);
  if (listener < 0) return start_failed(s, what, socket_failure());
  under_mutex(s, [listener](NetSession& session) { return session.listen_slot = listener; });
  IpEndpoint self;
  resolve_host(&self, "", p);
  const int32_t connection = connect_tcp(self);
  if (connection < 0) return start_failed(s, what, socket_failure());
  socket_send_at_once(connection);  // a player's texts go as written
  under_mutex(s, [connection](NetSession& session) {
    session.connection_slot = connection;
    session.is_host = 1;
    return 0;
  });
  return net_start_thread(s) ? 1 : start_failed(s, what, "no thread could be started");
}

int32_t net_join(const String& host, int32_t port) {
  const int32_t p = session_port(port);
  const std::string what =
      "can't join \"" + shown_text({host.data, host.length}) + "\" on port " + std::to_string(p < 0 ? port : p);
  if (p < 0) return start_refused(what, NO_SUCH_PORT);
  // The look-up may wait on a name server: it holds no lock meanwhile.
  IpEndpoint endpoint;
  resolve_host(&endpoint, {host.data, host.length}, p);
  const std::unique_lock<std::mutex> starting = net_take_start_lock();
  NetSession* s = net_session;
  if (!s) return 0;
  begin_session(s);
  // A start, an end or the shutdown on another thread from here on makes the
  // join give up at once (see net_take_start_lock).
  const uint32_t number = under_mutex(s, [](NetSession& session) { return session.number; });
  const auto ended = [s, number] {
    return net_restarts_waiting() != 0 || under_mutex(s, [number](NetSession& session) { return session.number != number; });
  };
  const char* const ended_why = "the session was ended meanwhile";
  if (endpoint.address == 0 && endpoint.port == 0) return start_failed(s, what, "no such host");
  if (ended()) return start_failed(s, what, ended_why);
  const int32_t connection = connect_tcp(endpoint, s->wake_fd, ended);
  if (connection < 0) return start_failed(s, what, ended() ? ended_why : socket_failure());
  socket_send_at_once(connection);
  under_mutex(s, [connection](NetSession& session) {
    session.connection_slot = connection;
    session.is_host = 0;
    return 0;
  });
  if (!net_start_thread(s)) return start_failed(s, what, "no thread could be started");
  NetCommand command;  // its number is `number` while nothing ended the join
  if (ended()) return start_failed(s, what, ended_why);
  NetMessage answer;
  bool refused = false;
  if (ask(command, NET_JOIN_CHECK, -1, answer, &refused)) return 1;
  return start_failed(s, what, ended() ? ended_why : refused ? "the host refused it" : "the host did not answer");
}

void net_end_session() {
  const std::unique_lock<std::mutex> starting = net_take_start_lock();
  if (net_session) net_stop_session(net_session);
}

uint16_t net_request_id(const NetCommand& command, const char* name, bool* refused) {
  return command ? request_id(command, name, refused) : 0;
}

int32_t net_register_name(const String& name) {
  NetCommand command;
  return net_request_id(command, name.c_str());
}

int32_t net_send_text(uint16_t from, uint16_t to, const String& text) {
  NetCommand command;
  if (!command || text.length > static_cast<uint32_t>(NET_MAX_PAYLOAD)) return 0;
  NetMessage frame;
  build_message(frame, NET_TEXT, to == 0 ? NET_ID_EVERYBODY : to, from, text.c_str(),
                static_cast<int32_t>(text.length));
  return net_send_to_host(command, frame) > 0 ? 1 : 0;
}

String net_get_message(uint16_t id) {
  NetCommand command;
  if (!command) return String();
  NetMessageNode* node = nullptr;
  command.if_current([&](NetSession& session) {
    NetPlayer* player = session.local_players.head;
    while (player && player->id != id) player = player->next;
    if (player) node = player->inbox.take_head();
  });
  if (!node) return String();
  last_sender = node->message.from();
  String text(node->message.text());
  delete node;
  return text;
}

int32_t net_get_last_sender() { return last_sender; }

int32_t net_player_count() {
  NetCommand command;
  bool running = false;
  if (!command || !command.if_current([&](NetSession& session) { running = session.thread_running != 0; }) || !running) {
    return 0;
  }
  NetMessage answer;
  return ask(command, NET_COUNT_QUERY, -1, answer) ? value_of(answer) : 0;
}

int32_t net_player_id_at(uint16_t index) {
  NetCommand command;
  if (!command) return 0;
  NetMessage answer;
  return ask(command, NET_ID_QUERY, index, answer) ? value_of(answer) : 0;
}

String net_player_name(uint16_t id) {
  NetCommand command;
  if (!command) return String("NO_DATA");
  NetMessage answer;
  if (!ask(command, NET_NAME_QUERY, id, answer)) return String("NO_DATA");
  char name[256];  // at most 255 characters, whatever the host sent
  std::snprintf(name, sizeof name, "%.255s", answer.text());
  return String(name);
}

void net_remove_player(int32_t id) {
  NetCommand command;
  if (!command || id < 1 || id > NET_ID_LAST) return;
  NetMessage frame;
  build_message(frame, NET_REMOVE_PLAYER, NET_ID_HOST, static_cast<uint16_t>(id), nullptr, 0);
  net_send_to_host(command, frame);
}

int32_t net_is_running() {
  NetCommand command;
  bool running = false;
  return command && command.if_current([&](NetSession& session) { running = session.thread_running != 0; }) && running
             ? 1
             : 0;
}

void net_set_accepting(int32_t flag) {
  NetCommand command;
  if (command && command.if_current([flag](NetSession& session) { session.accepting_players = flag != 0 ? 1 : 0; })) {
    net_wake(command.session());  // a lobby opened takes those who wait at once
  }
}

int32_t net_pop_left_player() {
  NetCommand command;
  int32_t id = 0;
  if (!command) return 0;
  command.if_current([&id](NetSession& session) {
    if (!session.is_host) return;
    NetLeaveEvent* event = session.leave_events.take_tail();
    if (!event) return;
    id = event->player_id;
    delete event;
  });
  return id;
}
