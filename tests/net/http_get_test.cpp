#include "net/http_get.h"

#include <gtest/gtest.h>
#include <netinet/tcp.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "net/socket_layer.h"
#include "raw_peer.h"

namespace {

namespace fs = std::filesystem;

std::string body_of(const std::vector<std::string>& blocks, bool* in_body = nullptr) {
  HttpBodySplitter splitter;
  std::string body;
  for (const std::string& block : blocks) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(block.data());
    const int32_t size = static_cast<int32_t>(block.size());
    const int32_t start = splitter.body_start(bytes, size);
    if (splitter.in_body()) body.append(block, static_cast<size_t>(start));
  }
  if (in_body) *in_body = splitter.in_body();
  return body;
}

TEST(HttpBodySplitter, TheBodyBeginsAfterTwoLineEndsWithOnlyCarriageReturnsBetween) {
  struct Case {
    std::vector<std::string> blocks;
    bool in_body;
    std::string body;
  };
  const Case cases[] = {
      {{"HTTP/1.0 200 OK\r\nX: y\r\n\r\nhello"}, true, "hello"},
      {{"HTTP/1.0 200 OK\nX: y\n\nhello"}, true, "hello"},
      {{"A\r\n\r", "\nhello"}, true, "hello"},
      {{"A\r\n", "\r\n", "he", "llo"}, true, "hello"},
      {{"A\n\r\r\nB"}, true, "B"},
      {{"A\r\n\r\n"}, true, ""},
      {{"A\r\n\r\n", "\n\nrest"}, true, "\n\nrest"},
      {{"A\r\nB\r\n"}, false, ""},
      {{"A\nx\nB"}, false, ""},
      {{"A\r\n \r\nB"}, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blocks[0]);
    bool in_body = false;
    EXPECT_EQ(body_of(c.blocks, &in_body), c.body);
    EXPECT_EQ(in_body, c.in_body);
  }
}

TEST(HttpBodySplitter, TheHeaderStatesTheBodysLengthOrNone) {
  struct Case {
    std::vector<std::string> blocks;
    int64_t length;  // -1: none stated
  };
  const Case cases[] = {
      {{"HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\nx"}, 1000},
      {{"HTTP/1.0 200 OK\ncontent-length:7\n\n"}, 7},
      {{"HTTP/1.0 200 OK\r\nCONTENT-Len", "gth: \t4", "2 \r\n\r\n"}, 42},
      {{"HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n"}, 0},
      {{"A\r\nContent-Length: 5\r\nContent-Length: 8\r\n\r\n"}, 8},
      {{"A\r\nContent-Length: 5\r\n"}, 5},                      // the header was cut after it
      {{"A\r\nContent-Length: 5"}, -1},                           // cut inside its line
      {{"A\r\nX: y\r\n\r\nContent-Length: 5\r\n"}, -1},      // in the body
      {{"A\r\nContent-Length: \r\n\r\n"}, -1},
      {{"A\r\nContent-Length: 5 5\r\n\r\n"}, -1},
      {{"A\r\nContent-Length: -5\r\n\r\n"}, -1},
      {{"A\r\nContent-Length: 99999999999999999999999\r\n\r\n"}, -1},
      {{"A\r\nX-Content-Length: 5\r\n\r\n"}, -1},
      {{"A\r\nContent-Lengths: 5\r\n\r\n"}, -1},
      {{"A\r\n Content-Length: 5\r\n\r\n"}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blocks[0]);
    HttpBodySplitter splitter;
    for (const std::string& block : c.blocks) {
      splitter.body_start(reinterpret_cast<const uint8_t*>(block.data()), static_cast<int32_t>(block.size()));
    }
    EXPECT_EQ(splitter.content_length(), c.length);
  }
}

TEST(HttpTextBody, PiecesFitTheRoomLeftOrAreSkippedWhole) {
  const std::string a(90, 'a'), b(1023, 'b'), c(5, 'c');
  HttpTextBody body(100);
  for (const std::string* piece : {&a, &b, &c}) {
    body.add(reinterpret_cast<const uint8_t*>(piece->data()), static_cast<int32_t>(piece->size()));
  }
  EXPECT_EQ(body.text(), a + c);

  for (int32_t maximum : {0, -1, INT32_MIN}) {
    HttpTextBody none(maximum);
    none.add(reinterpret_cast<const uint8_t*>("x"), 1);
    EXPECT_EQ(none.text(), "") << maximum;
  }

  // A NUL ends what the text receives of its piece, not of later pieces.
  HttpTextBody text(100);
  text.add(reinterpret_cast<const uint8_t*>("ab\0cd"), 5);
  text.add(reinterpret_cast<const uint8_t*>("ef"), 2);
  EXPECT_EQ(text.text(), "abef");
}

TEST(HttpRequest, IsByteExactAndRefusedPastItsBuffer) {
  char request[HTTP_REQUEST_SIZE];
  ASSERT_TRUE(http_build_request(request, "example.org", "/a?b=c"));
  EXPECT_STREQ(request, "GET /a?b=c HTTP/1.0\r\nHost:example.org\r\nAccept: */*\r\nUser-Agent: Pelvane\r\n\r\n");
  const std::string host(465, 'h'), fits(500, 'p');
  EXPECT_TRUE(http_build_request(request, host.c_str(), fits.c_str()));  // 965 characters of both
  EXPECT_FALSE(http_build_request(request, host.c_str(), (fits + "p").c_str()));
}

// One connection's worth of a server on 127.0.0.1: it reads the request up to
// its empty line, writes the answer in the given pieces and then closes,
// resets, stays silent until the client goes, or sends its last piece again
// and again, `pause_ms` apart, until the client goes.
class LoopbackServer {
 public:
  enum class End { close, reset, silent, repeat };

  LoopbackServer(std::vector<std::string> pieces, End end, int pause_ms = 0)
      : pieces_(std::move(pieces)), end_(end), pause_ms_(pause_ms) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 4);
    socklen_t size = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~LoopbackServer() {
    finish();
    close(listener_);
  }

  uint16_t port() const { return port_; }
  // Ends the server once it has served (or at once when nobody came).
  void finish() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  // What the client sent; call once the client call has returned.
  std::string request() {
    finish();
    return request_;
  }
  bool contacted() {
    finish();
    return accepted_;
  }

 private:
  void serve() {
    int fd = -1;
    while (fd < 0) {
      // One last look once asked to stop: a client that connected is seen.
      const bool last = stop_;
      pollfd wait{listener_, POLLIN, 0};
      if (poll(&wait, 1, last ? 0 : 10) > 0) fd = accept(listener_, nullptr, nullptr);
      if (last) break;
    }
    if (fd < 0) return;
    accepted_ = true;
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    char chunk[2048];
    while (request_.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) break;
      request_.append(chunk, static_cast<size_t>(n));
    }
    for (size_t i = 0; i < pieces_.size(); ++i) {
      if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));  // separate segments
      send(fd, pieces_[i].data(), pieces_[i].size(), MSG_NOSIGNAL);
    }
    if (end_ == End::reset) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      linger abort_on_close{1, 0};
      setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close);
    } else if (end_ == End::silent) {
      while (recv(fd, chunk, sizeof chunk, 0) > 0) {
      }
    } else if (end_ == End::repeat) {
      while (send(fd, pieces_.back().data(), pieces_.back().size(), MSG_NOSIGNAL) > 0) {
        if (pause_ms_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms_));
      }
    }
    close(fd);
  }

  std::vector<std::string> pieces_;
  End end_;
  int pause_ms_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  bool accepted_ = false;
  std::string request_;
  std::thread thread_;
};

class HttpGet : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vesk-http-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    fs::remove_all(folder_);
    http_limits = HttpLimits{};
  }

  std::string path(const char* name) const { return (folder_ / name).string(); }
  static std::string read_file(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static void write_file(const std::string& name, const std::string& text) {
    std::ofstream(name, std::ios::binary) << text;
  }
  size_t files_in_folder() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()));
  }

  fs::path folder_;
};

TEST_F(HttpGet, AnswersAreSplitAndKeptInAFileAndAString) {
  using End = LoopbackServer::End;
  struct Case {
    const char* what;
    std::vector<std::string> pieces;
    End end;
    int32_t answer;
    std::string file;    // the file afterwards (it held "old")
    std::string string;  // the string form's result
  };
  const Case cases[] = {
      {"crlf", {"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nhello"}, End::close, 1, "hello", "hello"},
      {"lf", {"HTTP/1.0 200 OK\nX: y\n\nhello"}, End::close, 1, "hello", "hello"},
      {"blank line in two writes", {"HTTP/1.0 200 OK\r\n\r", "\nhello"}, End::close, 1, "hello", "hello"},
      // However the answer ends, one cut before its header ends is a failure.
      {"no blank line", {"HTTP/1.0 200 OK\r\nX: y\r\n"}, End::close, 0, "old", ""},
      {"closed at once", {}, End::close, 0, "old", ""},
      {"cut in the status line", {"HTTP/1.0 2"}, End::close, 0, "old", ""},
      {"nul in body", {std::string("HTTP/1.0 200 OK\r\n\r\nab\0cd", 24)}, End::close, 1, std::string("ab\0cd", 5), "ab"},
      {"reset mid-body", {"HTTP/1.0 200 OK\r\n\r\nhel"}, End::reset, 0, "old", ""},
      // However the answer ends, a body shorter than its stated length is a failure.
      {"shorter than stated", {"HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\n0123456789"}, End::close, 0, "old", ""},
      {"shorter, in pieces", {"HTTP/1.0 200 OK\r\ncontent-LENGTH:6\r\n\r\nhel", "lo"}, End::close, 0, "old", ""},
      {"as long as stated", {"HTTP/1.0 200 OK\r\nContent-Length: 5 \r\n\r\nhello"}, End::close, 1, "hello", "hello"},
      {"longer than stated", {"HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nhello"}, End::close, 1, "hello", "hello"},
      {"stated length unreadable", {"HTTP/1.0 200 OK\r\nContent-Length: 9x\r\n\r\nhello"}, End::close, 1, "hello", "hello"},
      {"cut in the header after its length", {"HTTP/1.0 200 OK\r\nContent-Length: 5\r\n"}, End::close, 0, "old", ""},
      {"reset after the stated length", {"HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nhel"}, End::reset, 0, "old", ""},
      {"silent", {"HTTP/1.0 200 OK\r\n\r\nhel"}, End::silent, 0, "old", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Only the silent server needs the time-out to end the fetch, and its
    // verdict is the same whenever the time-out comes; the others must never
    // meet it, however late their server's thread runs.
    http_limits.silence_ms = c.end == End::silent ? 100 : 30000;
    const std::string target = path("page.txt");
    write_file(target, "old");
    {
      LoopbackServer server(c.pieces, c.end);
      EXPECT_EQ(http_get_to_file(String("127.0.0.1"), String("/page"), server.port(), String(target.c_str())), c.answer);
    }
    EXPECT_EQ(read_file(target), c.file);
    EXPECT_EQ(files_in_folder(), 1u);  // no half-written file beside it
    LoopbackServer server(c.pieces, c.end);
    String out("old");
    EXPECT_EQ(&http_get_to_string(out, String("127.0.0.1"), String("/page"), server.port(), 100), &out);
    EXPECT_STREQ(out.c_str(), c.string.c_str());
    EXPECT_EQ(out.length, c.string.size());
  }
  EXPECT_EQ(socket_start_count(), 0);
}

// Servers that never finish: a request ends at its overall bound, a file
// target also at its size bound, answering failure with the old file kept and
// no temporary file left. None of these servers ever finishes, so the verdict
// is the same whenever the bound comes.
TEST_F(HttpGet, AServerThatNeverFinishesIsGivenUpAtTheBounds) {
  using End = LoopbackServer::End;
  const std::string kilobyte(1024, 'b');
  struct Case {
    const char* what;
    std::vector<std::string> pieces;
    int pause_ms;
    int32_t request_ms;
    int64_t file_bytes;
    bool file;
  };
  const int32_t forever = INT32_MAX;
  const Case cases[] = {
      {"a body byte now and then", {"HTTP/1.0 200 OK\r\n\r\n", "x"}, 20, 300, HttpLimits{}.file_bytes, true},
      {"a body byte now and then", {"HTTP/1.0 200 OK\r\n\r\n", "x"}, 20, 300, HttpLimits{}.file_bytes, false},
      {"a body without end", {"HTTP/1.0 200 OK\r\n\r\n", kilobyte}, 0, 300, HttpLimits{}.file_bytes, true},
      {"a body without end", {"HTTP/1.0 200 OK\r\n\r\n", kilobyte}, 0, 300, HttpLimits{}.file_bytes, false},
      {"a header without end", {"HTTP/1.0 200 OK\r\n", "X-More: yes\r\n"}, 1, 300, HttpLimits{}.file_bytes, true},
      {"a header without end", {"HTTP/1.0 200 OK\r\n", "X-More: yes\r\n"}, 1, 300, HttpLimits{}.file_bytes, false},
      {"a body past the file's size", {"HTTP/1.0 200 OK\r\n\r\n", kilobyte}, 0, forever, 64 << 10, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + (c.file ? " to a file" : " to a string"));
    http_limits.request_ms = c.request_ms;
    http_limits.file_bytes = c.file_bytes;
    LoopbackServer server(c.pieces, End::repeat, c.pause_ms);
    const std::string target = path("page.txt");
    write_file(target, "old");
    if (c.file) {
      EXPECT_EQ(http_get_to_file(String("127.0.0.1"), String("/page"), server.port(), String(target.c_str())), 0);
    } else {
      String out("old");
      EXPECT_STREQ(http_get_to_string(out, String("127.0.0.1"), String("/page"), server.port(), 100).c_str(), "");
    }
    EXPECT_EQ(read_file(target), "old");
    EXPECT_EQ(files_in_folder(), 1u);
  }
  EXPECT_EQ(socket_start_count(), 0);
}

TEST_F(HttpGet, TheRequestIsSentExactlyAndPortsUseTheirLow16Bits) {
  LoopbackServer server({"HTTP/1.0 200 OK\r\n\r\nx"}, LoopbackServer::End::close);
  // The result may be one of the arguments: here the path, read before the result is written.
  String text("/dir/doc?q=1");
  EXPECT_STREQ(http_get_to_string(text, String("127.0.0.1"), text, server.port() + 65536, 10).c_str(), "x");
  EXPECT_EQ(server.request(), "GET /dir/doc?q=1 HTTP/1.0\r\nHost:127.0.0.1\r\nAccept: */*\r\nUser-Agent: Pelvane\r\n\r\n");
}

TEST_F(HttpGet, RefusedNamesAndRequestsAndFailedConnectionsWriteNothing) {
  LoopbackServer server({"HTTP/1.0 200 OK\r\n\r\nx"}, LoopbackServer::End::close);
  EXPECT_EQ(http_get_to_file(String("127.0.0.1"), String("/"), server.port(), String("mem://10.20")), 0);
  const std::string target = path("kept.txt");
  write_file(target, "old");
  const std::string long_path(1000, 'p');
  EXPECT_EQ(http_get_to_file(String("127.0.0.1"), String(long_path.c_str()), server.port(), String(target.c_str())), 0);
  String out("old");
  EXPECT_STREQ(http_get_to_string(out, String("127.0.0.1"), String(long_path.c_str()), server.port(), 10).c_str(), "");
  EXPECT_FALSE(server.contacted());

  const RefusingPort refusing;
  const uint16_t nobody = refusing.port();
  EXPECT_EQ(http_get_to_file(String("127.0.0.1"), String("/"), nobody, String(target.c_str())), 0);
  EXPECT_EQ(http_get_to_file(String("bad..name.invalid"), String("/"), nobody, String(target.c_str())), 0);
  EXPECT_EQ(http_get_to_file(String("127.0.0.1"), String("/"), nobody, String(path("new.txt").c_str())), 0);
  EXPECT_EQ(read_file(target), "old");
  EXPECT_EQ(files_in_folder(), 1u);
  EXPECT_EQ(socket_start_count(), 0);
}

}  // namespace
