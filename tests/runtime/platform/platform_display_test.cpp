#include "runtime/platform/platform_display.h"

#include <gtest/gtest.h>

#include <string>

namespace {

#ifndef VESK_HANDHELD
// A DISPLAY value is a display name when the X library takes it apart, in
// every form it takes; what it refuses is "not a display name". The way
// the library would reach it decides which line a failure gets.
TEST(PlatformDisplay, TheXLibrarysFormsAreDisplayNames) {
  struct Case {
    const char* name;
    bool taken;
    const char* protocol;
    const char* host;
    int number;
    int screen;
    DisplayWay way;
  };
  using enum DisplayWay;
  const Case cases[] = {
      {":1", true, "", "", 1, 0, local_socket},
      {":12.3", true, "", "", 12, 3, local_socket},
      {"unix:4", true, "", "unix", 4, 0, local_socket},
      {"unix/:0", true, "unix", "", 0, 0, local_socket},
      {"unix/anyhost:2", true, "unix", "anyhost", 2, 0, local_socket},
      {"localhost:161", true, "", "localhost", 161, 0, tcp},
      {"10.0.0.7:2.1", true, "", "10.0.0.7", 2, 1, tcp},
      {"my-host_2.example:0", true, "", "my-host_2.example", 0, 0, tcp},
      {"tcp/host:0", true, "tcp", "host", 0, 0, tcp},
      {"inet6/[::1]:3", true, "inet6", "[::1]", 3, 0, tcp},
      {"[::1]:0", true, "", "[::1]", 0, 0, tcp},
      // Taken apart, but by a protocol the library cannot connect with.
      {"host/unix:0", true, "host", "unix", 0, 0, none},
      {"tcp/:0", true, "tcp", "", 0, 0, none},
      {"decnet/host:0", true, "decnet", "host", 0, 0, none},
  };
  for (const Case& c : cases) {
    DisplayName parsed;
    parsed.host = "left over";
    ASSERT_TRUE(parse_display_name(c.name, parsed)) << "\"" << c.name << "\"";
    EXPECT_EQ(parsed.protocol, c.protocol) << c.name;
    EXPECT_EQ(parsed.host, c.host) << c.name;
    EXPECT_EQ(parsed.number, c.number) << c.name;
    EXPECT_EQ(parsed.screen, c.screen) << c.name;
    EXPECT_EQ(display_way(parsed), c.way) << c.name;
  }
  // No number, trailing words or bytes, an empty name (which the library
  // would read as DISPLAY's own).
  for (const char* name : {"", "garbage", ":", ":x", ":1.", ":1.0.0", ":1 ", ":1\n", ":1\n\x1b[2J", "unix/", "host"}) {
    DisplayName parsed;
    EXPECT_FALSE(parse_display_name(name, parsed)) << "\"" << name << "\"";
  }
}
#endif

}  // namespace
