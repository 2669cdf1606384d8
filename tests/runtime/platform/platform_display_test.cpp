#include "runtime/platform/platform_display.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A DISPLAY value is taken apart only when it has the one form; anything
// else is "not a display name", never a reason that belongs elsewhere.
TEST(PlatformDisplay, OnlyTheDisplayFormIsADisplayName) {
  struct Case {
    const char* name;
    bool taken;
    const char* host;
    int number;
    int screen;
  };
  const Case cases[] = {
      {":1", true, "", 1, 0},
      {":12.3", true, "", 12, 3},
      {"unix:4", true, "unix", 4, 0},
      {"localhost:161", true, "localhost", 161, 0},
      {"10.0.0.7:2.1", true, "10.0.0.7", 2, 1},
      {"my-host_2.example:0", true, "my-host_2.example", 0, 0},
      // A protocol before the host, a space, DECnet's double colon, control
      // bytes: none is a display this program can name in its line.
      {"localhost/unix:161", false, "", 0, 0},
      {"host/tcp:161", false, "", 0, 0},
      {"tcp/localhost:161", false, "", 0, 0},
      {" :161", false, "", 0, 0},
      {"::161", false, "", 0, 0},
      {"host::161", false, "", 0, 0},
      {":1\n", false, "", 0, 0},
      {"\x1b[2J:1", false, "", 0, 0},
      // No number, trailing words, numbers past a TCP port.
      {"garbage", false, "", 0, 0},
      {":", false, "", 0, 0},
      {":x", false, "", 0, 0},
      {":1.", false, "", 0, 0},
      {":1.0.0", false, "", 0, 0},
      {":1 ", false, "", 0, 0},
      {":59536", false, "", 0, 0},
      {":99999999999999999999", false, "", 0, 0},
  };
  for (const Case& c : cases) {
    DisplayName parsed;
    parsed.host = "left over";
    const bool taken = parse_display_name(c.name, parsed);
    EXPECT_EQ(taken, c.taken) << "\"" << c.name << "\"";
    if (!taken || !c.taken) continue;
    EXPECT_EQ(parsed.host, c.host) << c.name;
    EXPECT_EQ(parsed.number, c.number) << c.name;
    EXPECT_EQ(parsed.screen, c.screen) << c.name;
  }
}

}  // namespace
