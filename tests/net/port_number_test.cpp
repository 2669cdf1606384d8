// The one port rule of every call that takes a port as a number: 1 to 65535
// is that port; 0 and below are the call's default where it has one; a number
// above 65535 (and below 0 for the sock_ commands, which have no default) is
// refused with the call's one line and never cut to some other port.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>

#include "net/http_get.h"
#include "net/net_session.h"
#include "net/session_commands.h"
#include "net/socket_commands.h"
#include "raw_peer.h"

namespace {

constexpr const char* UNRESOLVABLE = "bad..name.invalid";

class PortNumber : public ::testing::Test {
 protected:
  void SetUp() override {
    create_net_session();
    ASSERT_EQ(sock_init(), 1);
  }
  void TearDown() override {
    sock_shutdown();
    destroy_net_session();
    http_limits = HttpLimits{};
  }
};

// What one call answers and says for a port number: whether it succeeded, and its line.
struct Said {
  bool succeeded;
  std::string line;
};

Said call(const std::function<bool()>& f) {
  testing::internal::CaptureStdout();
  const bool succeeded = f();
  return {succeeded, testing::internal::GetCapturedStdout()};
}

TEST_F(PortNumber, ANumberAboveTheLastPortIsRefusedByEveryCallInOneLine) {
  String out;
  const int32_t udp = sock_open_udp(0);
  ASSERT_GE(udp, 0);
  const int32_t loopback = sock_resolve_ip(String("127.0.0.1"));
  struct Caller {
    const char* name;
    std::function<bool(int32_t)> call;  // true when the call succeeded
    std::function<std::string(const std::string&)> line;
    bool has_default;  // 0 and below name a default port rather than no port
  };
  const Caller callers[] = {
      {"http_get_to_string",
       [&](int32_t port) {
         return http_get_to_string(out, String("127.0.0.1"), String("/page"), port, 100).length > 0;
       },
       [](const std::string& port) { return "can't get \"127.0.0.1:" + port + "/page\": no such port\n"; }, true},
      {"http_get_to_file",
       [](int32_t port) {
         return http_get_to_file(String("127.0.0.1"), String("/page"), port, String("/nonexistent/page")) == 1;
       },
       [](const std::string& port) { return "can't get \"127.0.0.1:" + port + "/page\": no such port\n"; }, true},
      {"net_host", [](int32_t port) { return net_host(port) == 1; },
       [](const std::string& port) { return "can't host a session on port " + port + ": no such port\n"; }, true},
      {"net_join", [](int32_t port) { return net_join(String("127.0.0.1"), port) == 1; },
       [](const std::string& port) { return "can't join \"127.0.0.1\" on port " + port + ": no such port\n"; }, true},
      {"sock_listen", [](int32_t port) { return sock_listen(port) >= 0; },
       [](const std::string& port) { return "can't listen on port " + port + ": no such port\n"; }, false},
      {"sock_open_udp", [](int32_t port) { return sock_open_udp(port) >= 0; },
       [](const std::string& port) { return "can't open a UDP socket on port " + port + ": no such port\n"; }, false},
      {"sock_connect", [](int32_t port) { return sock_connect(String("127.0.0.1"), port) >= 0; },
       [](const std::string& port) { return "can't connect to \"127.0.0.1\" on port " + port + ": no such port\n"; },
       false},
      {"sock_send_to", [&](int32_t port) { return sock_send_to(udp, String("x"), loopback, port) >= 0; },
       [](const std::string& port) { return "can't send to port " + port + ": no such port\n"; }, false},
  };
  for (const Caller& caller : callers) {
    // 94566 is 29030 in its low 16 bits, 65536 is 0 and -1 is 65535: none of them may stand for those.
    std::vector<int32_t> refused = {65536, 94566, INT32_MAX};
    if (!caller.has_default) refused.insert(refused.end(), {-1, INT32_MIN});
    for (const int32_t port : refused) {
      SCOPED_TRACE(std::string(caller.name) + " " + std::to_string(port));
      const Said said = call([&] { return caller.call(port); });
      EXPECT_FALSE(said.succeeded);
      EXPECT_EQ(said.line, caller.line(std::to_string(port)));
    }
  }
  EXPECT_EQ(net_is_running(), 0);
}

// A refused number reaches nobody at the port its low 16 bits would name.
TEST_F(PortNumber, ARefusedNumberNeverReachesThePortOfItsLow16Bits) {
  int32_t listener = -1;
  const uint16_t port = open_on_free_port([&](uint16_t p) { return (listener = sock_listen(p)) >= 0; });
  ASSERT_NE(port, 0);
  const int32_t above = port + 65536;
  http_limits.request_ms = 2000;  // were it reached, the listener would never answer
  String out;
  EXPECT_EQ(call([&] { return http_get_to_string(out, String("127.0.0.1"), String("/"), above, 10).length > 0; }).line,
            "can't get \"127.0.0.1:" + std::to_string(above) + "/\": no such port\n");
  EXPECT_EQ(call([&] { return sock_connect(String("127.0.0.1"), above) >= 0; }).line,
            "can't connect to \"127.0.0.1\" on port " + std::to_string(above) + ": no such port\n");
  EXPECT_EQ(call([&] { return net_join(String("127.0.0.1"), above) == 1; }).line,
            "can't join \"127.0.0.1\" on port " + std::to_string(above) + ": no such port\n");
  EXPECT_EQ(sock_accept(listener, nullptr), -1) << "nobody connected to port " << port;
  sock_close(listener);
  // Nor does a host listen there.
  EXPECT_EQ(call([&] { return net_host(port + 65536) == 1; }).succeeded, false);
}

// 0 and below keep their meaning: the default port of HTTP (80) and of a
// session (27910), as the failure lines show; 65535 is a port like any other.
TEST_F(PortNumber, ZeroAndBelowAreTheCallsDefault) {
  String out;
  for (const int32_t port : {0, -1, -65536, INT32_MIN}) {
    SCOPED_TRACE(port);
    EXPECT_EQ(call([&] { return http_get_to_string(out, String(UNRESOLVABLE), String("/"), port, 10).length > 0; }).line,
              std::string("can't get \"") + UNRESOLVABLE + ":80/\": no such host\n");
    EXPECT_EQ(call([&] { return net_join(String(UNRESOLVABLE), port) == 1; }).line,
              std::string("can't join \"") + UNRESOLVABLE + "\" on port 27910: no such host\n");
  }
  EXPECT_EQ(call([&] { return http_get_to_string(out, String(UNRESOLVABLE), String("/"), 65535, 10).length > 0; }).line,
            std::string("can't get \"") + UNRESOLVABLE + ":65535/\": no such host\n");
  EXPECT_EQ(call([&] { return net_join(String(UNRESOLVABLE), 65535) == 1; }).line,
            std::string("can't join \"") + UNRESOLVABLE + "\" on port 65535: no such host\n");
}

}  // namespace
