// Test fixtures that run the network thread on a real session record: as a
// host connected to itself (as hosting does), or joined to a plain socket
// that the test drives as the host.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/net_session.h"
#include "net/socket_layer.h"
#include "raw_peer.h"

// Runs f under the session mutex and answers its result.
template <class F>
auto under_mutex(F f) {
  lock_mutex(&net_session->mutex);
  auto result = f(*net_session);
  unlock_mutex(&net_session->mutex);
  return result;
}

inline IpEndpoint loopback_endpoint(uint16_t port) {
  IpEndpoint endpoint;
  return *ip_endpoint_set(&endpoint, 127, 0, 0, 1, port);
}

// A local player's registration queued for the host, as the commands queue it.
inline void queue_local_player(const char* name) {
  NetCommand command;
  ASSERT_NE(net_queue_registration(command, name), nullptr);
}

inline std::vector<uint16_t> leave_ids() {
  return under_mutex([](NetSession& s) {
    std::vector<uint16_t> ids;
    for (NetLeaveEvent* e = s.leave_events.head; e; e = e->next) ids.push_back(e->player_id);
    return ids;
  });
}

// Entries of a /proc folder: the process's threads or descriptors.
inline int count_entries(const char* folder) {
  int count = 0;
  if (DIR* dir = opendir(folder)) {
    while (readdir(dir)) ++count;
    closedir(dir);
  }
  return count;
}

inline bool thread_running() {
  return under_mutex([](NetSession& s) { return s.thread_running != 0; });
}

class HostSession : public ::testing::Test {
 protected:
  void SetUp() override {
    create_net_session();
    NetSession* s = net_session;
    net_start_sockets(s);
    s->is_host = 1;
    s->listen_slot = listen_tcp(0);
    ASSERT_GE(s->listen_slot, 0);
    port_ = slot_port(s->listen_slot);
    s->connection_slot = connect_tcp(loopback_endpoint(port_));
    ASSERT_GE(s->connection_slot, 0);
    ASSERT_EQ(net_start_thread(s), 1);
  }
  // The limits go back to their defaults once no thread runs.
  void TearDown() override {
    destroy_net_session();
    net_limits = NetLimits{};
    socket_limits = SocketLimits{};
  }

  RawPeer connect_peer() {
    RawPeer peer;
    EXPECT_TRUE(peer.connect_to(port_));
    return peer;
  }
  // A peer on another machine: 127.0.0.<machine + 1>, so machine 1 is 127.0.0.2.
  RawPeer connect_peer_from(int machine) {
    RawPeer peer;
    const std::string source = "127.0.0." + std::to_string(machine + 1);
    EXPECT_TRUE(peer.connect_from(source.c_str(), port_));
    return peer;
  }

  // Registers a player over the peer and answers the id the host gave, 0 for none.
  static uint16_t register_over(RawPeer& peer, const char* name, uint8_t anonymous = 0) {
    if (!peer.register_player(name, anonymous)) return 0;
    NetMessage answer;
    if (!peer.read_frame(answer) || answer.type() != NET_REGISTER_ANSWER) return 0;
    return answer.to();
  }

  // Sends a query and answers the reply frame.
  static NetMessage ask(RawPeer& peer, uint8_t type, uint16_t from, int32_t value = -1) {
    NetMessage query;
    if (value < 0) build_message(query, type, NET_ID_HOST, from, nullptr, 0);
    else build_value_message(query, type, NET_ID_HOST, from, static_cast<uint16_t>(value));
    peer.send_frame(query);
    NetMessage answer{};
    EXPECT_TRUE(peer.read_frame(answer));
    return answer;
  }

  uint16_t port_ = 0;
};

// The thread joined to a plain listening socket that the test answers as host.
class JoinedSession : public ::testing::Test {
 protected:
  void SetUp() override {
    create_net_session();
    host_listener_ = socket(AF_INET, SOCK_STREAM, 0);
    if (host_receive_buffer_ > 0) {  // before listening, so the connection starts with it
      setsockopt(host_listener_, SOL_SOCKET, SO_RCVBUF, &host_receive_buffer_, sizeof host_receive_buffer_);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(host_listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(host_listener_, 4), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(getsockname(host_listener_, reinterpret_cast<sockaddr*>(&address), &length), 0);
    NetSession* s = net_session;
    net_start_sockets(s);
    s->connection_slot = connect_tcp(loopback_endpoint(ntohs(address.sin_port)));
    ASSERT_GE(s->connection_slot, 0);
    host_ = RawPeer(accept(host_listener_, nullptr, nullptr));
    ASSERT_GE(host_.fd(), 0);
  }
  void TearDown() override {
    destroy_net_session();
    close(host_listener_);
    net_limits = NetLimits{};
    socket_limits = SocketLimits{};
  }

  // Starts the thread with one local player, "me", whom the test's host
  // registers as `id`; returns once the player has its id.
  void start_with_player(uint16_t id) {
    ASSERT_EQ(net_start_thread(net_session), 1);
    queue_local_player("me");
    NetMessage frame;
    ASSERT_TRUE(host_.read_frame(frame));
    ASSERT_TRUE(host_.send_frame(NET_REGISTER_ANSWER, id, NET_ID_HOST));
    ASSERT_TRUE(wait_until([id] { return under_mutex([](NetSession& s) { return s.local_players.head->id; }) == id; }));
  }

  int host_receive_buffer_ = 0;  // 0: the system's; a test sets it before SetUp
  int host_listener_ = -1;
  RawPeer host_;
};
