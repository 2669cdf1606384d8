// The network session record: one per process, created by start-up and
// ended by the shutdown.
//
// Locking: `mutex` (the one error-checking session mutex) guards every field
// and list below it in the record. It is never held while a socket is sent
// to or read, or while a thread sleeps. `send_lock` keeps whole frames on
// the connection to the host from interleaving: every send on
// `connection_slot`, and its closing, hold it; it is taken before `mutex`,
// never while holding it. `thread` and `holds_socket_start` belong to the
// main thread alone.
#pragma once

#include <cstdint>
#include <mutex>

#include "net/net_list.h"
#include "net/net_message.h"
#include "net/threads.h"

struct NetMessageNode {
  NetMessageNode* prev = nullptr;
  NetMessageNode* next = nullptr;
  int32_t source_slot = -1;  // socket slot the frame was read from
  uint8_t from_peer = 0;     // 1: read from a peer of this host; 0: from the own connection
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
};

// Bounds that keep a flood from growing memory: each player's inbox keeps its
// newest 1024 texts and the replies list the newest 64 answers; the oldest
// goes first, and is counted (NetSession::dropped_texts, dropped_replies).
constexpr int32_t NET_INBOX_LIMIT = 1024;
constexpr int32_t NET_REPLIES_LIMIT = 64;

// Limits that keep one slow or hostile machine from hurting the others. Tests
// shorten the times; change them only while no session runs.
struct NetLimits {
  int32_t answer_wait_ms = 2500;         // least time a command waits for the host's answer
  int32_t register_within_ms = 10000;    // a peer that has registered no player by then is closed
  int32_t send_stall_ms = 2000;          // a peer that takes no byte of its waiting frames this long is dropped
  int32_t outgoing_bytes = 65536;        // bytes that may wait for one peer; one more frame drops it
  int32_t players_per_connection = 256;  // registrations over one connection past this are refused
  // One remote address (one machine) may hold this many connections at once,
  // further ones are closed at once, and be given this many ids in a session,
  // further registrations are refused; so one machine can neither fill the
  // peer table nor use up the ids. The host's own connection is not counted.
  int32_t connections_per_address = 16;
  int32_t ids_per_address = 1024;
};
extern NetLimits net_limits;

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
  MutexHandle mutex = nullptr;
  NetList<NetMessageNode> received;
  NetList<NetMessageNode> replies;
  NetList<NetLeaveEvent> leave_events;
  // What was dropped: texts pushed out of a full inbox, answers pushed out of
  // the replies list, and texts and removals that a host refused because the
  // player named as sender was not registered over the connection they came by.
  uint32_t dropped_texts = 0;
  uint32_t dropped_replies = 0;
  uint32_t refused_senders = 0;

  std::mutex send_lock;
  ThreadHandle thread = -1;        // the running or finished network thread, until joined
  uint8_t holds_socket_start = 0;  // 1 while the session owns one start of the socket layer
};

extern NetSession* net_session;

// Start-up: creates the session record (lists empty, no sockets, no thread)
// with its mutex, and sets `net_session`.
void create_net_session();
// Shutdown: leave notices for the assigned local players when a connection
// exists, the session stop, the socket layer stopped twice, the mutex
// destroyed, every node freed, the record deleted and `net_session` null.
// Nothing when there is no session.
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

// Sends one whole frame over the connection to the host under the send lock;
// -1 when there is no connection.
int32_t net_send_to_host(NetSession* session, const NetMessage& message);
// Closes the listening and connection slots and sets them to -1; what was
// sent to the host is first given a bounded time to arrive (wait_socket_sent).
void close_session_sockets(NetSession* session);

// A registration whose asker gives up: one already sent is kept as abandoned
// until its answer comes, so that the answer cannot reach a later
// registration; one still queued, or refused (id 0), is dropped. Caller holds
// the mutex.
void net_abandon_registration(NetSession* session, NetPlayer* player);
