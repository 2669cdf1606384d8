#include "net/net_session.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "session_fixture.h"

namespace {

TEST(NetSessionLife, StartUpValuesAndAnEndThatTouchesNoSocket) {
  const int32_t starts = socket_start_count();
  create_net_session();
  ASSERT_NE(net_session, nullptr);
  const NetSession& s = *net_session;
  EXPECT_EQ(s.next_player_id, 101);
  EXPECT_EQ(s.own_player_id, 0);
  EXPECT_EQ(s.listen_slot, -1);
  EXPECT_EQ(s.connection_slot, -1);
  EXPECT_EQ(s.is_host, 0);
  EXPECT_EQ(s.stop_request, 1);
  EXPECT_EQ(s.thread_running, 0);
  EXPECT_EQ(s.accepting_players, 1);
  EXPECT_NE(s.mutex, nullptr);
  EXPECT_EQ(s.local_players.count + s.remote_players.count + s.replies.count +
                s.leave_events.count,
            0);
  EXPECT_EQ(socket_start_count(), starts);

  destroy_net_session();
  EXPECT_EQ(net_session, nullptr);
  EXPECT_EQ(socket_start_count(), 0);
  destroy_net_session();  // nothing left: does nothing
}

TEST(NetSessionLife, TheSessionStopReleasesOnlyItsOwnStart) {
  init_sockets();  // somebody else's start, with a socket of its own
  const int32_t other = open_udp(0);
  ASSERT_GE(other, 0);
  create_net_session();
  net_start_sockets(net_session);
  net_start_sockets(net_session);
  EXPECT_EQ(socket_start_count(), 2);
  net_stop_session(net_session);
  net_stop_session(net_session);
  EXPECT_EQ(socket_start_count(), 1);
  EXPECT_EQ(close_socket(other), 0);
  destroy_net_session();
  EXPECT_EQ(socket_start_count(), 0);
}

TEST_F(JoinedSession, TheEndSendsLeaveNoticesForAssignedPlayersOnly) {
  for (uint16_t id : {uint16_t{101}, NET_ID_QUEUED, NET_ID_LAST, NET_ID_SENT, uint16_t{0}}) {
    under_mutex([&](NetSession& s) {
      auto* player = new NetPlayer;
      player->id = id;
      s.local_players.append(player);
      return 0;
    });
  }
  destroy_net_session();
  NetMessage notice;
  ASSERT_TRUE(host_.read_frame(notice));
  EXPECT_EQ(notice.type(), NET_REMOVE_PLAYER);
  EXPECT_EQ(notice.frame_size(), 8);
  EXPECT_EQ(notice.from(), 101);
  ASSERT_TRUE(host_.read_frame(notice));
  EXPECT_EQ(notice.from(), NET_ID_LAST);
  EXPECT_TRUE(host_.closed_within(PATIENCE_MS));
  EXPECT_FALSE(host_.read_frame(notice, 10));
  create_net_session();  // for the fixture's own end
}

TEST_F(JoinedSession, TheEndStopsARunningThreadAndLeavesNoThreadOrDescriptor) {
  const int32_t threads = live_thread_count();
  const int descriptors = count_entries("/proc/self/fd");
  start_with_player(130);

  destroy_net_session();
  NetMessage frame;
  ASSERT_TRUE(host_.read_frame(frame));
  EXPECT_EQ(frame.type(), NET_REMOVE_PLAYER);
  EXPECT_EQ(frame.from(), 130);
  EXPECT_EQ(live_thread_count(), threads);  // the end joined it
  EXPECT_EQ(count_entries("/proc/self/fd"), descriptors - 2);  // the session's connection and wake-up are gone
  create_net_session();
}

// Bytes sent to a host that has not read them yet still arrive when the
// session ends with a text of the host's unread: a bare close would reset the
// connection and drop them.
TEST_F(JoinedSession, TheEndLetsWhatWasSentReachTheHost) {
  ASSERT_TRUE(host_.send_frame(NET_TEXT, 101, NET_ID_HOST, "unread", 6));
  const int32_t slot = net_session->connection_slot;
  std::vector<char> chunk(65536, 'z');
  int64_t sent = 0;
  for (int32_t n = 1; n > 0;) {  // until the host's buffers are full
    n = send_socket_now(slot, chunk.data(), static_cast<int32_t>(chunk.size()));
    if (n > 0) sent += n;
  }
  timeval patience{20, 0};  // a failing end must not hold the test for ever
  setsockopt(host_.fd(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
  int64_t got = 0;
  std::thread reader([&] {
    char sink[65536];
    for (ssize_t n = 1; n > 0;) {
      n = recv(host_.fd(), sink, sizeof sink, 0);
      if (n > 0) got += n;
    }
  });
  close_session_sockets(net_session);
  reader.join();
  EXPECT_EQ(got, sent);
}

}  // namespace
