// The session record's life: creation at start-up, the session stop and the
// end at shutdown (see net_session.h).
#include "net/net_session.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <vector>

#include "net/network_thread.h"
#include "net/socket_layer.h"

// Creates, runs, stops and ends the one session record that the commands share with the network
// thread. A command holds the record through NetCommand, and queues frames that the thread is
// woken to send. Session fields are guarded by the session's mutex, the global pointer's hand-over
// by holds_lock, and starts and shutdown by the start lock. Waiting rests on a news counter: a
// waiter notes it, looks at the state, then sleeps until the counter moves. Shutdown withdraws the
// pointer, stops the thread, and frees the record once no command holds it.
NetSession* net_session = nullptr;
NetLimits net_limits;

namespace {

// The holds of NetCommand: `holders` commands hold `net_session` now.
std::mutex holds_lock;
std::condition_variable holds_ended;
int32_t holders = 0;

int64_t steady_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Asks a running thread to stop, waits until it says it has, and joins it (also
// one that ended by itself), so nothing of it outlives the session's mutex.
void stop_network_thread(NetSession* session) {
  lock_mutex(&session->mutex);
  bool running = session->thread_running;
  if (running) session->stop_request = 1;
  unlock_mutex(&session->mutex);
  if (running) net_wake(session);
  while (running) {
    // The counter is read before the flag: if the thread announces its end between the look and
    // the wait, the counter has already moved and the wait returns at once.
    const uint64_t seen = net_news(session);
    lock_mutex(&session->mutex);
    running = session->thread_running;
    unlock_mutex(&session->mutex);
    if (running) net_wait_news(session, seen, std::chrono::steady_clock::time_point::max());
  }
  if (session->thread != -1) {
    join_thread(session->thread, nullptr);
    session->thread = -1;
  }
}

void close_wake(NetSession* session) {
  if (session->wake_fd >= 0) close(session->wake_fd);
  session->wake_fd = -1;
}

}  // namespace

int64_t (*net_clock_ms)() = steady_ms;

// The pointer is read and the hold counted under one lock, the same under which
// destroy_net_session clears the pointer. So a command either gets no session or is counted before
// the record can be freed.
NetCommand::NetCommand() {
  {
    std::lock_guard<std::mutex> hold(holds_lock);
    session_ = net_session;
    if (session_) ++holders;
  }
  if (!session_) return;
  lock_mutex(&session_->mutex);
  number_ = session_->number;
  unlock_mutex(&session_->mutex);
}

NetCommand::~NetCommand() {
  if (!session_) return;
  std::lock_guard<std::mutex> hold(holds_lock);
  if (--holders == 0) holds_ended.notify_all();
}

std::mutex& net_start_lock() {
  static std::mutex lock;
  return lock;
}

namespace {
std::atomic<int32_t> restarts_waiting{0};
}

std::unique_lock<std::mutex> net_take_start_lock() {
  ++restarts_waiting;
  {
    // This hold ends with the block, before the start lock is awaited. Kept longer, it would
    // deadlock with destroy_net_session, which has the start lock while it waits for the holds to
    // reach 0.
    NetCommand command;
    if (command) net_end_waits(command.session());
  }
  std::unique_lock<std::mutex> lock(net_start_lock());
  --restarts_waiting;
  return lock;
}

int32_t net_restarts_waiting() { return restarts_waiting; }

// The number moves before the wake and the announcement, so whoever they rouse already finds it
// changed.
void net_end_waits(NetSession* session) {
  lock_mutex(&session->mutex);
  ++session->number;
  unlock_mutex(&session->mutex);
  net_wake(session);
  net_announce(session);
}

uint64_t net_news(NetSession* session) {
  std::lock_guard<std::mutex> hold(session->news_lock);
  return session->news;
}

void net_announce(NetSession* session) {
  {
    std::lock_guard<std::mutex> hold(session->news_lock);
    ++session->news;
  }
  session->news_signal.notify_all();
}

bool net_wait_news(NetSession* session, uint64_t seen, std::chrono::steady_clock::time_point until) {
  std::unique_lock<std::mutex> hold(session->news_lock);
  const auto moved = [&] { return session->news != seen; };
  // max() stands for no bound and takes the plain wait, which keeps that extreme value out of any
  // deadline arithmetic.
  if (until == std::chrono::steady_clock::time_point::max()) {
    session->news_signal.wait(hold, moved);
    return true;
  }
  return session->news_signal.wait_until(hold, until, moved);
}

void net_wake(NetSession* session) {
  // An eventfd takes 8-byte values and adds them up, so a wake sent before the thread begins to
  // wait is kept for it, and several may merge into one.
  const uint64_t one = 1;
  if (session->wake_fd >= 0 && write(session->wake_fd, &one, sizeof one) < 0) {
    // Full (2^64 - 2 wakes unread): the thread has its wake-up already.
  }
}

void create_net_session() {
  std::lock_guard<std::mutex> starting(net_start_lock());
  auto* session = new NetSession;
  session->accepting_players = 1;
  session->stop_request = 1;
  session->thread_running = 0;
  session->is_host = 0;
  session->mutex = nullptr;
  create_mutex(&session->mutex);
  session->wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  session->own_player_id = 0;
  session->listen_slot = -1;
  session->connection_slot = -1;
  session->next_player_id = 101;
  // Published last, because a NetCommand locks the session's mutex as soon as it sees the pointer.
  std::lock_guard<std::mutex> hold(holds_lock);
  net_session = session;
}

// The caller holds the session's mutex. Player lists, queued replies, sockets and the session's
// number are left alone.
void reset_net_session_locked(NetSession* session) {
  session->next_player_id = 101;
  session->own_player_id = 0;
  session->accepting_players = 1;
  session->stop_request = 1;
  session->thread_running = 0;
}

void net_start_sockets(NetSession* session) {
  // The flag limits a session to one init_sockets however often this is called, matched by the
  // single shutdown_sockets in net_stop_session.
  if (session->holds_socket_start) return;
  init_sockets();
  session->holds_socket_start = 1;
}

int32_t net_start_thread(NetSession* session) {
  stop_network_thread(session);  // one session, one thread
  lock_mutex(&session->mutex);
  session->stop_request = 0;
  // Set before the thread starts: set afterwards, it could overwrite the mark of a thread that had
  // already ended, and stop_network_thread would wait for ever.
  session->thread_running = 1;
  for (int32_t kind = 0; kind < NET_ANSWERED_KINDS; ++kind) {
    // Tickets are drawn from this count, so it restarts together with the awaited tickets and the
    // replies; leftovers could otherwise match a new ticket 0.
    session->requests_sent[kind] = 0;
    session->answers_received[kind] = 0;
    session->awaited[kind].clear();
  }
  session->replies.clear();
  unlock_mutex(&session->mutex);
  ThreadHandle thread = start_thread(network_thread, session, 1);
  if (thread == -1) {
    lock_mutex(&session->mutex);
    // Taken back because no thread exists to clear thread_running, for which the next stop would
    // wait.
    session->stop_request = 1;
    session->thread_running = 0;
    unlock_mutex(&session->mutex);
    return 0;
  }
  session->thread = thread;
  return 1;
}

void close_session_sockets(NetSession* session, bool deliver) {
  std::vector<uint8_t> queued;
  lock_mutex(&session->mutex);
  int32_t listen_slot = session->listen_slot;
  int32_t connection_slot = session->connection_slot;
  // Slots and queue are taken over under the mutex and used after it is released, so slow socket
  // calls do not block others. From here on send_to_host finds no connection.
  session->listen_slot = -1;
  session->connection_slot = -1;
  queued.swap(session->to_host);
  session->to_host_unsent = 0;
  unlock_mutex(&session->mutex);
  if (listen_slot != -1) close_socket(listen_slot);
  if (connection_slot != -1) {
    // A goodbye queued just before reaches the host.
    if (deliver && !queued.empty()) {
      // A failed send clears `deliver`, which also skips the wait for bytes to go out.
      deliver = send_socket(connection_slot, queued.data(), static_cast<int32_t>(queued.size()), nullptr) > 0;
    }
    if (deliver) wait_socket_sent(connection_slot);
    close_socket(connection_slot);
  }
}

void net_stop_session(NetSession* session) {
  // The thread is joined first, so it cannot be using the sockets closed next.
  stop_network_thread(session);
  close_session_sockets(session);
  if (session->holds_socket_start) {
    session->holds_socket_start = 0;
    shutdown_sockets();
  }
  lock_mutex(&session->mutex);
  reset_net_session_locked(session);
  unlock_mutex(&session->mutex);
}

namespace {

// What is done under the mutex in the same step as a frame is queued for the host.
using QueuedStep = void (*)(NetSession&, const NetMessage&, void*);

// Answers the frame's size once it is queued, which does not mean sent, or -1 when the session
// changed, the connection is gone, or room did not come in time.
int32_t send_to_host(const NetCommand& command, const NetMessage& message, QueuedStep step, void* context) {
  const int32_t size = message.frame_size();
  SendDeadline deadline(size);
  int64_t before = -1;
  for (;;) {
    // Noted before the queue is looked at, so room made between that look and the wait below is
    // not missed.
    const uint64_t seen = net_news(command.session());
    bool connected = false, room = false, running = false;
    int64_t waiting = 0;
    const bool same = command.if_current([&](NetSession& session) {
      connected = session.connection_slot != -1;
      waiting = static_cast<int64_t>(session.to_host.size()) + session.to_host_unsent;
      // An empty queue takes a frame of any size, so a small limit cannot block sending for good.
      // Otherwise the sum must fit: under a limit of 1000, 992 waiting bytes admit an 8-byte frame
      // and 993 do not.
      room = waiting == 0 || waiting + size <= net_limits.outgoing_bytes;
      if (connected && room) {
        session.to_host.insert(session.to_host.end(), message.bytes, message.bytes + size);
        // Run in the same locked step as the queuing, so the thread cannot handle the answer
        // before the ticket or player record is in place.
        if (step) step(session, message, context);
      }
      running = session.thread_running != 0;
    });
    if (!same || !connected) return -1;
    if (room) {
      net_wake(command.session());
      return size;
    }
    // Full: only the thread makes room, and it has to do so in time.
    if (!running) return -1;
    // Only a shrinking queue extends the deadline: 900 then 600 counts as progress, while
    // unrelated news at 600 does not. The first round has nothing to compare with.
    if (before >= 0 && waiting < before) deadline.progress();
    before = waiting;
    const int64_t left = deadline.left_ms();
    if (left == 0) return -1;
    net_wait_news(command.session(), seen, std::chrono::steady_clock::now() + std::chrono::milliseconds(left));
  }
}

}  // namespace

int32_t net_send_to_host(const NetCommand& command, const NetMessage& message, uint32_t* ticket) {
  if (!ticket) return send_to_host(command, message, nullptr, nullptr);
  return send_to_host(command, message, [](NetSession& s, const NetMessage& request, void* out) {
    // A message with a ticket must be a query of type 101 or up: NET_NAME_QUERY, 103, gives index
    // 2. The ticket is the count of that kind sent before it.
    const int32_t kind = request.type() - NET_COUNT_QUERY;
    *static_cast<uint32_t*>(out) = s.requests_sent[kind]++;
    s.awaited[kind].push_back(*static_cast<uint32_t*>(out));
  }, ticket);
}

// On success local_players owns the record and the caller only borrows it; on failure it was never
// listed and is freed here. A null name registers an anonymous player called "query".
NetPlayer* net_queue_registration(const NetCommand& command, const char* name) {
  auto* record = new NetPlayer;
  record->anonymous = name ? 0 : 1;
  copy_name(record->name, name ? name : "query");
  NetMessage frame;
  build_registration(frame, record->slot, record->id, record->anonymous, record->reserved, record->name);
  const int32_t queued = send_to_host(command, frame, [](NetSession& s, const NetMessage&, void* player) {
    static_cast<NetPlayer*>(player)->id = NET_ID_SENT;
    s.local_players.append(static_cast<NetPlayer*>(player));
  }, record);
  if (queued > 0) return record;
  delete record;
  return nullptr;
}

void net_stop_awaiting_locked(NetSession* session, uint8_t type, uint32_t ticket) {
  std::vector<uint32_t>& awaited = session->awaited[type - NET_COUNT_QUERY];
  awaited.erase(std::remove(awaited.begin(), awaited.end(), ticket), awaited.end());
  for (NetMessageNode* node = session->replies.head; node; node = node->next) {
    if (node->message.type() == type && node->number == ticket) {
      session->replies.remove(node);
      // Leaving at once matters: the node is freed, so the loop must not read its next pointer.
      return;
    }
  }
}

void net_abandon_registration(NetSession* session, NetPlayer* player) {
  if (player->id == NET_ID_SENT) {
    // The record stays listed so that the answer still to come finds it. In the branch below it is
    // freed, and the caller's pointer dies with it.
    player->id = NET_ID_ABANDONED;
  } else if (player->id != NET_ID_ABANDONED) {
    session->local_players.remove(player);  // refused by the host
  }
}

void destroy_net_session() {
  // The commands that wait give up at once, a join on another thread too.
  const std::unique_lock<std::mutex> starting = net_take_start_lock();
  NetSession* session = net_session;
  if (!session) return;

  // Leave notices, so the host drops this process's players at once.
  {
    // This block's hold must end before the wait for holders further down, which would otherwise
    // wait for itself.
    NetCommand command;
    std::vector<uint16_t> leaving;
    command.if_current([&](NetSession& s) {
      for (NetPlayer* player = s.local_players.head; s.connection_slot != -1 && player; player = player->next) {
        // Ids are only gathered here, since net_send_to_host enters if_current itself and may wait
        // for room.
        if (net_id_assigned(player->id)) leaving.push_back(player->id);
      }
    });
    for (uint16_t id : leaving) {
      NetMessage notice;
      build_message(notice, NET_REMOVE_PLAYER, NET_ID_HOST, id, nullptr, 0);
      net_send_to_host(command, notice);
    }
  }

  // No command begins from now on; those that began meanwhile give up.
  {
    std::lock_guard<std::mutex> hold(holds_lock);
    net_session = nullptr;
  }
  net_end_waits(session);
  stop_network_thread(session);
  close_session_sockets(session);
  shutdown_sockets();
  lock_mutex(&session->mutex);
  reset_net_session_locked(session);
  unlock_mutex(&session->mutex);
  // A second stop: at the end of the program whatever the layer still holds is
  // closed; a count already at 0 stays there.
  shutdown_sockets();
  session->holds_socket_start = 0;
  {
    std::unique_lock<std::mutex> hold(holds_lock);
    // Commands lock the session's mutex and write to its wake descriptor, so both must last until
    // the final hold is gone.
    holds_ended.wait(hold, [] { return holders == 0; });
  }
  destroy_mutex(&session->mutex);
  close_wake(session);

  session->leave_events.clear();
  session->replies.clear();
  session->remote_players.clear();
  session->local_players.clear();
  delete session;
}
