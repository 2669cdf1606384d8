// Every line that shows a name a program passed shows it the same way, the
// way runtime/platform/shown_text.h shows a text: the HTTP commands', the
// session's, the sock_ commands' and the file writers' lines.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "net/http_get.h"
#include "net/net_session.h"
#include "net/session_commands.h"
#include "net/socket_commands.h"
#include "runtime/files/file_names.h"

namespace {

TEST(ShownNames, EveryLineShowsANameWithTheSameEscapes) {
  create_net_session();
  ASSERT_EQ(sock_init(), 1);
  // A host no resolver takes, with bytes a line must not carry as they are.
  const std::string name = "bad\x01..na\x7Fme\r\n.invalid";
  const std::string shown = "bad\\x01..na\\x7Fme\\x0D\\x0A.invalid";
  ASSERT_EQ(shown_text(name), shown);
  String out;
  const std::function<void()> calls[] = {
      [&] { http_get_to_string(out, String(name.c_str()), String("/"), 80, 10); },
      [&] { http_get_to_file(String("h"), String(("/" + name).c_str()), 80, String("/nonexistent/x")); },
      [&] { net_join(String(name.c_str()), 0); },
      [&] { sock_connect(String(name.c_str()), 65536); },
      [&] { report_write_failure(name.c_str(), "why"); },
  };
  for (const auto& call : calls) {
    testing::internal::CaptureStdout();
    call();
    const std::string line = testing::internal::GetCapturedStdout();
    EXPECT_NE(line.find(shown), std::string::npos) << line;
    EXPECT_EQ(line.find('\r'), std::string::npos) << line;
    EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
  }
  sock_shutdown();
  destroy_net_session();
}

}  // namespace
