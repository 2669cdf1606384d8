// The network session record: one per process, created by start-up and
// ended by the shutdown.
//
// Threads: every command may run on any thread at any moment. Locking:
// `mutex` (the one error-checking session mutex) guards every field and list
// of the record, those before it and those after it, but `thread` and
// `holds_socket_start`, which belong to the start lock (net_start_lock: the
// commands that start and end sessions, and the shutdown, run one at a time
// under it). The mutex is never held while a socket is sent to or read, or
// while a thread sleeps or waits on a peer. Every byte for the host goes
// through `to_host`, a bounded queue that the network thread alone sends
// from without ever waiting; commands add whole frames to it under the
// mutex, so frames never interleave and no command holds a lock while the
// host is slow.
//
// A command holds the record through a `NetCommand` while it runs: the
// shutdown frees the record only once every command has let go. The
// session's `number` moves on whenever a session ends or a new one begins;
// a command looks at the record only while the number is the one it began
// with, so a command that waits (for an answer, an id or room) when a
// restart frees the records it held gives up with its failure answer
// instead of touching them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "net/net_list.h"
#include "net/net_message.h"
#include "net/threads.h"

struct NetMessageNode {
  NetMessageNode* prev = nullptr;
  NetMessageNode* next = nullptr;
  uint32_t number = 0;  // replies: which answer of its kind this is, counting from 0
  NetMessage message;
};

struct NetLeaveEvent {
  NetLeaveEvent* prev = nullptr;
  NetLeaveEvent* next = nullptr;
  uint16_t player_id = 0;
};

struct NetPlayer {
  NetPlayer* prev = nullptr;
  NetPlayer* next = nullptr;
  int32_t slot = -1;  // registry: the connection it registered over; local records: -1
  uint16_t id = NET_ID_QUEUED;
  uint8_t anonymous = 0;
  uint8_t reserved = 0;
  char name[NET_NAME_SIZE] = {};
  NetList<NetMessageNode> inbox;  // local records: texts for this player, oldest first
  int32_t named_place = -1;       // registry: its place among the named players (NamedOrder)
};

// Bounds that keep a flood from growing memory: each player's inbox keeps its
// newest 1024 texts and the leave events the newest 1024 departures; the
// oldest goes first, and is counted (NetSession::dropped_texts,
// dropped_leaves). The replies list holds only answers a command waits for.
constexpr int32_t NET_INBOX_LIMIT = 1024;
constexpr int32_t NET_LEAVES_LIMIT = 1024;
// The kinds of request the host answers: count, id, name and join check.
constexpr int32_t NET_ANSWERED_KINDS = NET_JOIN_CHECK - NET_COUNT_QUERY + 1;

// Limits that keep one slow or hostile machine from hurting the others. Tests
// shorten the times; change them only while no session runs.
struct NetLimits {
  int32_t answer_wait_ms = 5000;       // least time a command waits for the host's answer
  int32_t register_within_ms = 10000;  // a peer that has registered no player by then is closed
  // T: no sender, the host's own commands included, is held longer than
  // this by readers that stop taking bytes, alone or in turns. Each sender
  // has a held account that grows while a frame of it waits for room and
  // shrinks as fast while none does; once it reaches 3/4 T, the readers
  // still without room for its frame whose sockets took nothing within the
  // last T/8 are dropped as on a disconnect (their own sessions end). A
  // reader that keeps taking bytes is never dropped for what others send it,
  // unless so many wait for it that one waits 3/4 T for its turn; one whose
  // socket takes nothing of what waits for it for T is dropped.
  int32_t reader_wait_ms = 2000;
  // A joined process ends its session when its host has taken no byte of
  // what waits for it this long; well above T, which a host may hold it for.
  int32_t host_stall_ms = 5000;
  // Bytes that may wait for one connection, every copy counted (a connection
  // carrying k players takes k copies of a broadcast; an empty one takes one
  // frame's copies whatever their size). A frame that would pass it waits,
  // and nothing more is read from its sender meanwhile; a command's frame for
  // the host waits for room the same way.
  int32_t outgoing_bytes = 65536;
  int32_t players_per_connection = 256;  // registrations over one connection past this are refused
  // One remote address (one machine) may hold this many connections at once,
  // further ones are closed at once, and this many ids at once, further
  // registrations are refused. The host's own connection is not counted.
  int32_t connections_per_address = 16;
  int32_t ids_per_address = 1024;
};
extern NetLimits net_limits;

// The clock of the network thread's time limits, in milliseconds: steady
// time unless a test sets a clock of its own (only while no thread runs). The
// thread reads it once a pass.
extern int64_t (*net_clock_ms)();

struct NetSession {
  uint16_t next_player_id = 101;
  uint16_t own_player_id = 0;
  int32_t listen_slot = -1;
  int32_t connection_slot = -1;
  NetList<NetPlayer> local_players;
  NetList<NetPlayer> remote_players;
  uint8_t is_host = 0;
  uint8_t stop_request = 1;
  uint8_t thread_running = 0;
  uint8_t accepting_players = 1;
  MutexHandle mutex = nullptr;  // guards all of the record but `thread` and `holds_socket_start`
  // Frames are handled as they are read (a frame that waits for room stays
  // with the connection it came by), so no list of a pass's frames is kept.
  NetList<NetMessageNode> replies;
  NetList<NetLeaveEvent> leave_events;
  // What was dropped: texts pushed out of a full inbox, answers no command
  // waits for, departures pushed out of the leave events, and frames that a
  // host refused because the player named as sender was not registered over
  // the connection they came by.
  uint32_t dropped_texts = 0;
  uint32_t dropped_replies = 0;
  uint32_t dropped_leaves = 0;
  uint32_t refused_senders = 0;
  // Bytes for the host that commands queued, and how many of those the
  // network thread has taken but the socket not yet; together they stay
  // within net_limits.outgoing_bytes.
  std::vector<uint8_t> to_host;
  int32_t to_host_unsent = 0;
  // Per kind of request the host answers (101 to 104): requests sent,
  // answers come back, and the numbers of the requests that commands still
  // wait for. The host answers every request of a connection once and in
  // order, so the n-th answer of a kind answers the n-th request of that
  // kind; an answer whose command no longer waits is dropped on arrival.
  uint32_t requests_sent[NET_ANSWERED_KINDS] = {};
  uint32_t answers_received[NET_ANSWERED_KINDS] = {};
  std::vector<uint32_t> awaited[NET_ANSWERED_KINDS];
  // Commands that stopped waiting for the host's answer without one.
  uint32_t waits_given_up = 0;
  // Which session this is (see the top).
  uint32_t number = 0;
  // The network thread sleeps until a socket of the session has something
  // for it or this is written (net_wake): an eventfd, set once at start-up.
  int wake_fd = -1;
  // News for the commands that wait (net_announce, net_wait_news): `news`
  // moves on, under news_lock, whenever what a command may wait for changed.
  std::mutex news_lock;
  std::condition_variable news_signal;
  uint64_t news = 0;

  // The start lock's, taken without the mutex.
  ThreadHandle thread = -1;        // the running or finished network thread, until joined
  uint8_t holds_socket_start = 0;  // 1 while the session owns one start of the socket layer
};

// Set and cleared under the hold of NetCommand; read it through a NetCommand
// on any thread but the one that runs start-up and shutdown.
extern NetSession* net_session;

// A command's hold on the session record (see the top): null when there is
// no session.
class NetCommand {
 public:
  NetCommand();
  ~NetCommand();
  NetCommand(const NetCommand&) = delete;
  NetCommand& operator=(const NetCommand&) = delete;

  NetSession* session() const { return session_; }
  explicit operator bool() const { return session_ != nullptr; }
  // Runs f(session) under the mutex and answers true, while the session is
  // the one the command began in; false, without running f, once it is not.
  template <class F>
  bool if_current(F f) const {
    lock_mutex(&session_->mutex);
    const bool same = session_->number == number_;
    if (same) f(*session_);
    unlock_mutex(&session_->mutex);
    return same;
  }

 private:
  NetSession* session_ = nullptr;
  uint32_t number_ = 0;
};

// The lock that starting, ending and the shutdown hold (see the top). A
// thread that holds a NetCommand never waits for it.
std::mutex& net_start_lock();
// How a start, an end or the shutdown takes the start lock: every command
// that waits in the session gives up first, and so does a start that holds
// the lock meanwhile (a join in its connect or waiting for its host's first
// answers): it looks at net_restarts_waiting once it has its number, and
// gives up when that is not 0 or the number moved on. So none of them waits
// behind a join.
std::unique_lock<std::mutex> net_take_start_lock();
// Starts, ends and shutdowns that wait for the start lock now.
int32_t net_restarts_waiting();
// Every command that waits in the session now gives up: the number moves on,
// and the network thread or a connect that waits on the wake-up is woken.
void net_end_waits(NetSession* session);
// Wakes the network thread for one pass at once (what commands do once they
// have queued something or asked it to stop).
void net_wake(NetSession* session);

// How a command waits: it reads the news (net_news), looks at what it waits
// for under the mutex, and when that has not come, sleeps until the news
// moves on or `until` (net_wait_news: false once `until` passed with no
// news). The news moves on (net_announce, after the mutex is let go)
// whenever an answer or id may have come, room was made in the queue to the
// host, the thread ended or the session's number moved on. So no wait polls,
// and none misses what it waits for.
uint64_t net_news(NetSession* session);
void net_announce(NetSession* session);
bool net_wait_news(NetSession* session, uint64_t seen, std::chrono::steady_clock::time_point until);

// Start-up: creates the session record (lists empty, no sockets, no thread)
// with its mutex, and sets `net_session`.
void create_net_session();
// Shutdown: leave notices for the assigned local players when a connection
// exists, `net_session` null, the session stop, the socket layer stopped
// twice, and once no command holds the record any longer, the mutex
// destroyed, every node freed and the record deleted. Nothing when there is
// no session.
void destroy_net_session();

// The session's one start of the socket layer (taken once, however often asked).
void net_start_sockets(NetSession* session);
// Starts the network thread on the session's open sockets; answers 1, or 0
// (and the session stays stopped) when no thread could be made.
int32_t net_start_thread(NetSession* session);
// The session stop: stops the thread and joins it, closes the listening and
// connection slots, releases the session's start of the socket layer and
// resets the counters and flags. The lists stay.
void net_stop_session(NetSession* session);
// next_player_id 101, own_player_id 0, accepting_players 1, stop_request 1,
// thread_running 0. Caller holds the mutex.
void reset_net_session_locked(NetSession* session);

// Queues one whole frame for the host and answers its size: at once when
// there is room, else after waiting for room within a send's bounds
// (SendDeadline), without holding the mutex; -1 when there is no connection,
// no thread to send it, no room in time, or the session is no longer the
// command's. With a ticket, the message is a request the host answers (types
// 101 to 104): it gets its number among the requests of its kind in *ticket,
// which stays awaited until the caller takes its answer or gives up
// (net_stop_awaiting_locked).
int32_t net_send_to_host(const NetCommand& command, const NetMessage& message, uint32_t* ticket = nullptr);
// Queues the registration of a new local record for the host, in order with
// the commands' frames (as net_send_to_host): from then on the record is in
// local_players, marked sent, until the host's answer gives it its id. A null
// name registers anonymously ("query"). Answers the record, or null (and no
// record) when nothing could be queued. The record is the command's to look
// at only through command.if_current.
NetPlayer* net_queue_registration(const NetCommand& command, const char* name);
// Closes the listening and connection slots and sets them to -1. With
// deliver, what is still queued for the host is sent first and given a
// bounded time to arrive (send_socket, wait_socket_sent); without, it goes.
void close_session_sockets(NetSession* session, bool deliver = true);

// The command that asked request `ticket` of this type waits no more: its
// answer, come or still to come, is dropped. Caller holds the mutex.
void net_stop_awaiting_locked(NetSession* session, uint8_t type, uint32_t ticket);

// A registration whose asker gives up: one sent and unanswered is kept as
// abandoned until its answer comes, so that the answer cannot reach a later
// registration; one refused (id 0) is dropped. Caller holds the mutex.
void net_abandon_registration(NetSession* session, NetPlayer* player);
