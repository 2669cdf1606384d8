// The `net_` commands: a program's multi-player session. One process hosts
// (it listens and also joins itself), others join; players register by name,
// exchange texts through the host and ask it about the registered players.
//
// The commands run on the caller's thread, on any thread and at any moment,
// and reach the network thread only through the session's lists, flags and
// its queue for the host; a frame waits for room in that queue within a
// send's bounds and never holds a lock meanwhile. A command that waits when
// another thread ends or restarts the session, or shuts down, gives up with
// its failure value (see net_session.h); starting and ending run one at a
// time. A command that needs the host's answer sends
// a request and waits for that request's own answer (the host answers every
// request once and in order, so the n-th answer of a kind is the n-th
// request's, whichever thread asked), asleep until the session has news
// (net_wait_news), for `net_limits.answer_wait_ms`, and no longer once the
// network thread has ended. A refusal ends the wait at once with the
// command's failure value. Player ids: 0 the host, 0xFFFF everybody,
// assigned ids from 101 upwards (and, once 0xFEFF was given, ids given
// again). Without a session record every command answers its failure value.
#pragma once

#include <cstdint>

#include "net/net_session.h"
#include "runtime/core/string_type.h"

constexpr uint16_t NET_DEFAULT_PORT = 27910;

int32_t net_host(int32_t port);
int32_t net_join(const String& host, int32_t port);
void net_end_session();

int32_t net_register_name(const String& name);
// Queues a registration (anonymous "query" for a null name) and waits for
// its id; 0 when the host refused it (then *refused, when given, is set) or
// did not answer.
uint16_t net_request_id(const NetCommand& command, const char* name, bool* refused = nullptr);

// 1 when the frame was sent; texts longer than 1024 bytes are refused.
int32_t net_send_text(uint16_t from, uint16_t to, const String& text);
// The oldest text waiting for the local player, "" when there is none.
String net_get_message(uint16_t id);
int32_t net_get_last_sender();

int32_t net_player_count();
int32_t net_player_id_at(uint16_t index);
String net_player_name(uint16_t id);
void net_remove_player(int32_t id);

int32_t net_is_running();
void net_set_accepting(int32_t flag);
// The most recent player that left the host's session, 0 when none is left.
int32_t net_pop_left_player();
