#include "net/http_get.h"

#include <gtest/gtest.h>
#include <netinet/tcp.h>
#include <sys/inotify.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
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

// The stated length is read the same however the header is split into
// blocks: each case is tried in every block size.
TEST(HttpBodySplitter, TheHeaderStatesTheBodysLengthOrNoneOrIsRefused) {
  const char* const UNREADABLE = "the header's Content-Length does not read as a length";
  const char* const UNEQUAL = "the header states more than one length";
  const char* const CODED = "the answer has a Transfer-Encoding, which is not decoded";
  struct Case {
    std::string header;
    int64_t length;       // -1: none stated
    const char* refused;  // null: not refused
  };
  const Case cases[] = {
      {"HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\nx", 1000, nullptr},
      {"HTTP/1.0 200 OK\ncontent-length:7\n\n", 7, nullptr},
      {"HTTP/1.0 200 OK\r\nCONTENT-Length: \t42 \r\n\r\n", 42, nullptr},
      {"HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n", 0, nullptr},
      {"A\r\nContent-Length: 00000000000000000010\r\n\r\n", 10, nullptr},
      {"A\r\nContent-Length: 10, 10\r\n\r\n", 10, nullptr},
      {"A\r\nContent-Length:10,010 ,\t10\r\r\n\r\n", 10, nullptr},
      {"A\r\nContent-Length: 8\r\nX: y\r\nContent-Length: 8\r\n\r\n", 8, nullptr},
      {"A\r\nContent-Length: 999999999999999999\r\n\r\n", 999999999999999999, nullptr},
      {"A\r\nContent-Length: 9223372036854775807\r\n\r\n", INT64_MAX, nullptr},
      {"A\r\nContent-Length: 9223372036854775808\r\n\r\n", INT64_MAX, nullptr},
      {"A\r\nContent-Length: 99999999999999999999999\r\n\r\n", INT64_MAX, nullptr},
      {"A\r\nContent-Length: 5\r\n", 5, nullptr},                  // the header was cut after it
      {"A\r\nContent-Length: 5", -1, nullptr},                        // cut inside its line
      {"A\r\nX: y\r\n\r\nContent-Length: 5\r\n", -1, nullptr},      // in the body
      {"A\r\nX-Content-Length: 5\r\n\r\n", -1, nullptr},
      {"A\r\nContent-Lengths: 5\r\n\r\n", -1, nullptr},
      {"A\r\nContent-Length-X: 5\r\n\r\n", -1, nullptr},
      {"A\r\n Content-Length: 5\r\n\r\n", -1, nullptr},           // a continued line, of another
      {"A\r\nContent-Length: 5\r\nContent-Length: 8\r\n\r\n", 5, UNEQUAL},
      {"A\r\nContent-Length: 10, 11\r\n\r\n", 10, UNEQUAL},
      {"A\r\nContent-Length: 99999999999999999999, 5\r\n\r\n", INT64_MAX, UNEQUAL},
      {"A\r\nContent-Length: \r\n\r\n", -1, UNREADABLE},
      {"A\r\nContent-Length:\r\n\r\n", -1, UNREADABLE},
      {"A\r\nContent-Length: 5 5\r\n\r\n", -1, UNREADABLE},
      {"A\r\nContent-Length: -5\r\n\r\n", -1, UNREADABLE},
      {"A\r\nContent-Length: +5\r\n\r\n", -1, UNREADABLE},
      {"A\r\nContent-Length: 5x\r\n\r\n", -1, UNREADABLE},
      {"A\r\nContent-Length: 0x10\r\n\r\n", -1, UNREADABLE},
      {"A\r\nContent-Length: 5,\r\n\r\n", 5, UNREADABLE},
      {"A\r\nContent-Length: ,5\r\n\r\n", -1, UNREADABLE},
      {"A\r\nContent-Length : 5\r\n\r\n", -1, UNREADABLE},
      {"A\r\nContent-Length\t:5\r\n\r\n", -1, UNREADABLE},
      {"A\r\nContent-Length: 5\x0b\r\n\r\n", -1, UNREADABLE},
      {"A\r\nContent-Length: 5;q\r\n\r\n", -1, UNREADABLE},
      {"A\r\nContent-Length: 7\r\nContent-Length: x\r\n\r\n", 7, UNREADABLE},
      {"A\r\nContent-Length: 7\r\n 8\r\n\r\n", 7, UNREADABLE},  // a continued line
      {"A\r\nContent-Length: 7\r\n\t\r\n\r\n", 7, UNREADABLE},
      {"A\r\nX: 7\r\n 8\r\nContent-Length: 7\r\n\r\n", 7, nullptr},
      {"A\r\nTransfer-Encoding: chunked\r\n\r\n", -1, CODED},
      {"A\r\nTRANSFER-encoding:\tidentity\r\n\r\n", -1, CODED},
      {"A\r\nTransfer-Encoding \t: chunked\r\n\r\n", -1, CODED},
      {"A\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n", 5, CODED},
      {"A\r\nTransfer-Encoding: chunked\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n", 5, CODED},
      {"A\r\nX-Transfer-Encoding: chunked\r\nTransfer-Encodingx: y\r\n\r\n", -1, nullptr},
      {"A\r\nX: y\r\n\r\nTransfer-Encoding: chunked\r\n", -1, nullptr},  // in the body
  };
  for (const Case& c : cases) {
    for (size_t block = 1; block <= c.header.size(); ++block) {
      SCOPED_TRACE(c.header + " in blocks of " + std::to_string(block));
      HttpBodySplitter splitter;
      for (size_t at = 0; at < c.header.size() && !splitter.in_body(); at += block) {
        const size_t size = std::min(block, c.header.size() - at);
        splitter.body_start(reinterpret_cast<const uint8_t*>(c.header.data() + at), static_cast<int32_t>(size));
      }
      EXPECT_EQ(splitter.content_length(), c.length);
      EXPECT_STREQ(splitter.header_refused(), c.refused);
      if (HasFailure()) return;
    }
  }
}

// The text form's rule, written apart from the code: the body's first bytes,
// up to its first NUL and at most `maximum` of them (none for a maximum below 1).
std::string text_rule(const std::string& body, int32_t maximum) {
  const size_t most = maximum > 0 ? static_cast<size_t>(maximum) : 0;
  return body.substr(0, std::min(most, body.find('\0')));  // no NUL: npos, past any body
}

// The text HttpTextBody keeps of a body handed to it in pieces that end at `cuts`.
std::string text_of_pieces(const std::string& body, const std::vector<size_t>& cuts, int32_t maximum) {
  HttpTextBody text(maximum);
  size_t from = 0;
  for (size_t i = 0; i <= cuts.size(); ++i) {
    const size_t to = i < cuts.size() ? cuts[i] : body.size();
    text.add(reinterpret_cast<const uint8_t*>(body.data() + from), static_cast<int32_t>(to - from));
    from = to;
  }
  return text.text();
}

std::string described(const std::string& body, const std::vector<size_t>& cuts, int32_t maximum) {
  std::string pieces;
  for (const size_t cut : cuts) pieces += std::to_string(cut) + " ";
  return "a body of " + std::to_string(body.size()) + " bytes (NUL at " +
         std::to_string(static_cast<int64_t>(body.find('\0'))) + ") cut at " + pieces + "with maximum " +
         std::to_string(maximum);
}

// However the body is split into pieces, the text is the same: its first
// bytes, cut at the maximum or at its first NUL, whichever comes first; never
// a piece skipped and a later one taken. Every split of small bodies, random
// splits of a larger one.
TEST(HttpTextBody, IsTheBodysFirstBytesUpToANulHoweverItIsSplit) {
  using namespace std::string_literals;
  const std::string small[] = {"", "a", "abcdefgh", "ab\0cd"s, "\0abc"s, "abc\0"s, "a\0b\0c"s, "\0\0"s};
  const int32_t maximums[] = {INT32_MIN, -1, 0, 1, 2, 3, 5, 7, 8, 9, INT32_MAX};
  for (const std::string& body : small) {
    const size_t splits = body.empty() ? 1 : size_t{1} << (body.size() - 1);
    for (size_t mask = 0; mask < splits; ++mask) {
      std::vector<size_t> cuts;
      for (size_t at = 1; at < body.size(); ++at) {
        if (mask & (size_t{1} << (at - 1))) cuts.push_back(at);
      }
      for (const int32_t maximum : maximums) {
        ASSERT_EQ(text_of_pieces(body, cuts, maximum), text_rule(body, maximum)) << described(body, cuts, maximum);
      }
    }
  }

  std::mt19937 random(51);
  std::string large(5196, 'x');
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>('a' + i % 26);
  std::string with_nul = large;
  with_nul[4321] = '\0';
  for (int round = 0; round < 400; ++round) {
    const std::string& body = round % 2 ? with_nul : large;
    std::vector<size_t> cuts;
    const size_t most = std::uniform_int_distribution<size_t>(1, 1023)(random);
    for (size_t at = 0;;) {
      at += std::uniform_int_distribution<size_t>(1, most)(random);
      if (at >= body.size()) break;
      cuts.push_back(at);
    }
    for (const int32_t maximum : {100, 1023, 4500, 5195, 5196, 6000}) {
      ASSERT_EQ(text_of_pieces(body, cuts, maximum), text_rule(body, maximum)) << described(body, cuts, maximum);
    }
  }
}

TEST(HttpRequest, IsByteExactAndRefusedPastItsBuffer) {
  char request[HTTP_REQUEST_SIZE];
  ASSERT_TRUE(http_build_request(request, "example.org", "/a?b=c"));
  EXPECT_STREQ(request, "GET /a?b=c HTTP/1.0\r\nHost:example.org\r\nAccept: */*\r\nUser-Agent: Pelvane\r\n\r\n");
  const std::string host(465, 'h'), fits(500, 'p');
  // 965 characters of both: 1,023 bytes, and the ending NUL fills the buffer.
  EXPECT_TRUE(http_build_request(request, host.c_str(), fits.c_str()));
  EXPECT_EQ(std::strlen(request), 1023u);
  EXPECT_FALSE(http_build_request(request, host.c_str(), (fits + "p").c_str()));
  // A blank in a path is sent escaped, and counts as the three bytes it becomes.
  ASSERT_TRUE(http_build_request(request, "h", "/a b/c d"));
  EXPECT_STREQ(request, "GET /a%20b/c%20d HTTP/1.0\r\nHost:h\r\nAccept: */*\r\nUser-Agent: Pelvane\r\n\r\n");
  EXPECT_FALSE(http_build_request(request, host.c_str(), (std::string(498, 'p') + " ").c_str()));
}

// A call's text never becomes protocol: a host or a path that holds a byte
// that could end the request line or a header (CR, LF, any other control
// byte) is refused before any connection, with one line that shows the byte
// escaped; nothing reaches the server.
TEST(HttpRequest, ControlBytesInTheHostOrPathAreRefusedAndNeverSent) {
  struct Case {
    const char* what;
    std::string host, path, shown;
  };
  const Case cases[] = {
      {"a second request in the path", "127.0.0.1", "/a HTTP/1.0\r\nX-Injected: yes\r\n\r\nGET /second",
       "127.0.0.1:80/a HTTP/1.0\\x0D\\x0AX-Injected: yes\\x0D\\x0A\\x0D\\x0AGET /second\": the path holds a control byte"},
      {"LF alone in the path", "127.0.0.1", "/a\nb", "127.0.0.1:80/a\\x0Ab\": the path holds a control byte"},
      {"tab in the path", "127.0.0.1", "/a\tb", "127.0.0.1:80/a\\x09b\": the path holds a control byte"},
      {"DEL in the path", "127.0.0.1", "/a\x7f", "127.0.0.1:80/a\\x7F\": the path holds a control byte"},
      {"CR LF in the host", "127.0.0.1\r\nX: y", "/",
       "127.0.0.1\\x0D\\x0AX: y:80/\": the host name holds a blank or a control byte"},
      {"a blank in the host", "127.0.0.1 x", "/", "127.0.0.1 x:80/\": the host name holds a blank or a control byte"},
      {"an escape byte in the host", "a\x1b", "/", "a\\x1B:80/\": the host name holds a blank or a control byte"},
      // A NUL is a control byte like the others, not the end of the text.
      {"NUL then CR LF in the path", "127.0.0.1", std::string("/a\0\r\nX-Evil: 1", 14),
       "127.0.0.1:80/a\\x00\\x0D\\x0AX-Evil: 1\": the path holds a control byte"},
      {"NUL then a blank in the host", std::string("127.0.0.1\0 evil", 15), "/",
       "127.0.0.1\\x00 evil:80/\": the host name holds a blank or a control byte"},
  };
  // The call's String, every byte of it, NULs included.
  const auto text_of = [](const std::string& bytes) {
    String text(std::string(bytes.size(), 'x').c_str());
    std::memcpy(text.data, bytes.data(), bytes.size());
    return text;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    char request[HTTP_REQUEST_SIZE] = "untouched";
    EXPECT_FALSE(http_build_request(request, c.host, c.path)) << "the request rule: refused";
    EXPECT_STREQ(request, "untouched");
    for (const bool to_file : {true, false}) {
      String out("old");
      testing::internal::CaptureStdout();
      const int32_t answer = to_file ? http_get_to_file(text_of(c.host), text_of(c.path), 80, String("/nonexistent/x"))
                                     : http_get_to_string(out, text_of(c.host), text_of(c.path), 80, 10).length;
      const std::string said = testing::internal::GetCapturedStdout();
      EXPECT_EQ(answer, 0);
      EXPECT_EQ(said, "can't get \"" + c.shown + "\n") << "the request rule: refused in one line";
    }
  }
  EXPECT_EQ(socket_start_count(), 0);  // refused before the layer was started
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

// Whatever happens to a folder and the files in it while this lives:
// anything opened, made, written, moved or removed there.
class FolderWatch {
 public:
  explicit FolderWatch(const fs::path& folder) : fd_(inotify_init1(IN_NONBLOCK)) {
    inotify_add_watch(fd_, folder.c_str(),
                      IN_OPEN | IN_CREATE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE);
  }
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;
  ~FolderWatch() { close(fd_); }
  // Whether anything was done there since the watch began or last looked.
  bool touched() {
    alignas(inotify_event) char events[4096];
    bool any = false;
    while (read(fd_, events, sizeof events) > 0) any = true;
    return any;
  }

 private:
  int fd_;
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

  // Fetches into `target`, which holds "old"; a fetch that fails must not
  // have touched the folder at all, and must say why in one line: "" for a
  // fetch that succeeds, else the line's reason.
  void fetch_to_file(uint16_t port, const std::string& target, int32_t answer, const std::string& why,
                     const char* host = "127.0.0.1", const char* page = "/page") {
    write_file(target, "old");
    FolderWatch watch(folder_);
    testing::internal::CaptureStdout();
    const int32_t got = http_get_to_file(String(host), String(page), port, String(target.c_str()));
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(got, answer) << "a fetch answers 1 only for a whole, good answer within its bounds";
    EXPECT_EQ(said, line(host, port, page, why));
    if (answer == 0) {
      EXPECT_FALSE(watch.touched()) << "a fetch that fails never touches the old file or its folder";
      EXPECT_EQ(read_file(target), "old");
    }
    EXPECT_EQ(files_in_folder(), 1u);  // no half-written file beside it
  }
  // The string form of the same fetch: its text, "" and the same line on failure.
  static void fetch_to_string(uint16_t port, const std::string& text, const std::string& why, int32_t maximum = 100) {
    String out("old");
    testing::internal::CaptureStdout();
    const String* answered = &http_get_to_string(out, String("127.0.0.1"), String("/page"), port, maximum);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(answered, &out);
    EXPECT_EQ(said, line("127.0.0.1", port, "/page", why));
    EXPECT_STREQ(out.c_str(), text.c_str());
    EXPECT_EQ(out.length, text.size());
  }
  static std::string line(const char* host, uint16_t port, const char* page, const std::string& why) {
    return why.empty() ? "" : "can't get \"" + std::string(host) + ":" + std::to_string(port) + page + "\": " + why + "\n";
  }

  fs::path folder_;
};

const std::string CUT_HEADER = "the answer ended before its header did";
const std::string CUT_BODY = "the answer ended before the length its header states";
const std::string RESET = "the connection was reset";
const std::string UNREADABLE = "the header's Content-Length does not read as a length";
const std::string UNEQUAL = "the header states more than one length";
const std::string CODED = "the answer has a Transfer-Encoding, which is not decoded";

// Only an answer that is whole and says it is good replaces the file: a 2xx
// status, a header that ends, a body as long as stated. Every other answer
// fails with its line, and the old file stays untouched.
TEST_F(HttpGet, OnlyAWholeGoodAnswerIsKeptInAFileOrAString) {
  using End = LoopbackServer::End;
  struct Case {
    const char* what;
    std::vector<std::string> pieces;
    End end;
    std::string body;  // kept in the file (the string form keeps it up to a NUL)
    std::string why;   // the failure line's reason, "" for a success
  };
  const std::string OK = "HTTP/1.0 200 OK\r\n";
  const Case cases[] = {
      {"crlf", {"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nhello"}, End::close, "hello", ""},
      {"lf", {"HTTP/1.0 200 OK\nX: y\n\nhello"}, End::close, "hello", ""},
      {"blank line in two writes", {"HTTP/1.0 200 OK\r\n\r", "\nhello"}, End::close, "hello", ""},
      {"no content", {"HTTP/1.1 204 No Content\r\n\r\n"}, End::close, "", ""},
      {"status line in two writes", {"HTTP/1.0 2", "01 Made\r\n\r\nhello"}, End::close, "hello", ""},
      // However the answer ends, one cut before its header ends is a failure.
      {"no blank line", {"HTTP/1.0 200 OK\r\nX: y\r\n"}, End::close, "", CUT_HEADER},
      {"closed at once", {}, End::close, "", CUT_HEADER},
      {"cut in the status line", {"HTTP/1.0 2"}, End::close, "", CUT_HEADER},
      {"nul in body", {std::string("HTTP/1.0 200 OK\r\n\r\nab\0cd", 24)}, End::close, std::string("ab\0cd", 5), ""},
      {"reset mid-body", {"HTTP/1.0 200 OK\r\n\r\nhel"}, End::reset, "", RESET},
      // However the answer ends, a body shorter than its stated length is a failure.
      {"shorter than stated", {"HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\n0123456789"}, End::close, "", CUT_BODY},
      {"shorter, in pieces", {"HTTP/1.0 200 OK\r\ncontent-LENGTH:6\r\n\r\nhel", "lo"}, End::close, "", CUT_BODY},
      {"as long as stated", {"HTTP/1.0 200 OK\r\nContent-Length: 5 \r\n\r\nhello"}, End::close, "hello", ""},
      // The stated length is held to in any valid form: the body is that many
      // bytes, and the answer is whole once they are in.
      {"longer than stated", {OK + "Content-Length: 3\r\n\r\nhello"}, End::close, "hel", ""},
      {"whole, then silent", {OK + "Content-Length: 5\r\n\r\nhello"}, End::silent, "hello", ""},
      {"whole, then more without end", {OK + "Content-Length: 5\r\n\r\nhello", "x"}, End::repeat, "hello", ""},
      {"stated, a byte at a time", {OK + "Content-Length: 5\r\n\r\n", "h", "e", "l", "l", "o", "!"}, End::close, "hello", ""},
      {"a length of 0, then silent", {OK + "Content-Length: 0\r\n\r\n"}, End::silent, "", ""},
      {"leading zeros", {OK + "Content-Length: 00000000000000000010\r\n\r\nabc"}, End::close, "", CUT_BODY},
      {"leading zeros, whole", {OK + "Content-Length: 00000000000000000000003\r\n\r\nabcd"}, End::close, "abc", ""},
      {"a list of equal lengths", {OK + "Content-Length: 10, 10\r\n\r\nabc"}, End::close, "", CUT_BODY},
      {"a list of equal lengths, whole", {OK + "Content-Length:\t5 ,5,\t05\t\r\n\r\nhello"}, End::close, "hello", ""},
      {"two equal lines", {OK + "Content-Length: 10\r\nX: y\r\ncontent-length: 10\r\n\r\nabc"}, End::close, "", CUT_BODY},
      {"more than 18 digits", {OK + "Content-Length: 1234567890123456789012345\r\n\r\nabc"}, End::close, "", CUT_BODY},
      // A stated length that does not read, or several that differ, is refused.
      {"a list of unequal lengths", {OK + "Content-Length: 3, 5\r\n\r\nhello"}, End::close, "", UNEQUAL},
      {"two unequal lines", {OK + "Content-Length: 5\r\nContent-Length: 3\r\n\r\nhello"}, End::close, "", UNEQUAL},
      {"a letter after the digits", {OK + "Content-Length: 9x\r\n\r\nhello"}, End::close, "", UNREADABLE},
      {"a plus", {OK + "Content-Length: +5\r\n\r\nhello"}, End::close, "", UNREADABLE},
      {"a minus", {OK + "Content-Length: -5\r\n\r\nhello"}, End::close, "", UNREADABLE},
      {"no value", {OK + "Content-Length:\r\n\r\nhello"}, End::close, "", UNREADABLE},
      {"an empty list element", {OK + "Content-Length: 5,,5\r\n\r\nhello"}, End::close, "", UNREADABLE},
      {"a blank before the colon", {OK + "Content-Length : 10\r\n\r\nhello"}, End::close, "", UNREADABLE},
      {"cut in the header after its length", {"HTTP/1.0 200 OK\r\nContent-Length: 5\r\n"}, End::close, "", CUT_HEADER},
      {"reset before the stated length", {"HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhel"}, End::reset, "", RESET},
      {"silent", {"HTTP/1.0 200 OK\r\n\r\nhel"}, End::silent, "", "the server sent nothing for 100 ms"},
      // A status other than 2xx is a failure, whatever the body.
      {"not found", {"HTTP/1.0 404 Not Found\r\n\r\nno such page"}, End::close, "", "the server answered \"404 Not Found\""},
      {"server error in pieces", {"HTTP/1.1 50", "0 Oops\r\n\r\n"}, End::close, "", "the server answered \"500 Oops\""},
      {"moved", {"HTTP/1.0 301 Moved\r\nLocation: /x\r\n\r\n"}, End::close, "", "the server answered \"301 Moved\""},
      {"no status line", {"hello\r\n\r\nbody"}, End::close, "", "the answer has no HTTP status line"},
      {"a status of four digits", {"HTTP/1.0 2000 OK\r\n\r\nbody"}, End::close, "", "the answer has no HTTP status line"},
      // A CR belongs only at the end of the status line.
      {"a CR inside the status", {"HTTP/1.0 20\r0 OK\r\n\r\nbody"}, End::close, "", "the answer has no HTTP status line"},
      {"a CR before the status", {"HTTP/1.0\r 200 OK\r\n\r\nbody"}, End::close, "", "the answer has no HTTP status line"},
      {"a CR after the status", {"HTTP/1.0 200\rOK\r\n\r\nbody"}, End::close, "", "the answer has no HTTP status line"},
      {"a CR in the reason", {"HTTP/1.0 200 O\rK\r\n\r\nbody"}, End::close, "", "the answer has no HTTP status line"},
      {"CR CR LF after the status line", {"HTTP/1.0 200 OK\r\r\n\r\nbody"}, End::close, "body", ""},
      {"no reason", {"HTTP/1.0 200\r\n\r\nbody"}, End::close, "body", ""},
      {"two blanks before the status", {"HTTP/1.0  200 OK\r\n\r\nbody"}, End::close, "", "the answer has no HTTP status line"},
      {"a lower-case protocol", {"http/1.0 200 OK\r\n\r\nbody"}, End::close, "", "the answer has no HTTP status line"},
      {"no minor version", {"HTTP/1 200 OK\r\n\r\nbody"}, End::close, "", "the answer has no HTTP status line"},
      {"letters after the status", {"HTTP/1.0 200OK\r\n\r\nbody"}, End::close, "", "the answer has no HTTP status line"},
      {"a status line past 80 bytes", {"HTTP/1.0 200 " + std::string(200, 'K') + "\r\n\r\nbody"}, End::close, "body", ""},
      // A 1xx is no answer to an HTTP/1.0 request: what follows it is not taken.
      {"a 1xx before the status", {"HTTP/1.1 100 Continue\r\n\r\n" + OK + "\r\nhello"}, End::close, "",
       "the server answered \"100 Continue\""},
      // Only the whole document is success: a part of it is not.
      {"a part of the document", {"HTTP/1.1 206 Partial Content\r\nContent-Length: 3\r\n\r\nell"}, End::close, "",
       "the server answered \"206 Partial Content\""},
      // A transfer coding is not decoded, so its body is not the document's bytes.
      {"chunked", {OK + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n"}, End::close, "", CODED},
      {"chunked beside a length", {OK + "Content-Length: 5\r\ntransfer-ENCODING:chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n"},
       End::close, "", CODED},
      {"chunked, a blank before the colon", {OK + "Transfer-Encoding :chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n"},
       End::close, "", CODED},
      {"another header of that stem", {OK + "Transfer-Encodings: x\r\nX-Transfer-Encoding: y\r\n\r\nhello"}, End::close,
       "hello", ""},
      // Whatever a header holds besides, and however long, only its end matters.
      {"a NUL and an escape in a header", {OK + std::string("X: a\0b\x1b[2J\r\n\r\nhello", 19)}, End::close, "hello", ""},
      {"a header line of 100000 bytes", {OK + "X: " + std::string(100000, 'a') + "\r\n\r\nhello"}, End::close, "hello", ""},
      {"a redirect", {"HTTP/1.0 302 Found\r\nLocation: http://127.0.0.1/other\r\n\r\n"}, End::close, "",
       "the server answered \"302 Found\""},
      {"a status that shows control bytes", {std::string("HTTP/1.0 404 \x1b[2J\0x\r\n\r\n", 23)}, End::close, "",
       "the server answered \"404 \\x1B[2J\\x00x\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Only a silent server that leaves its answer unfinished needs the
    // time-out to end the fetch, and its verdict is the same whenever the
    // time-out comes; the others (a whole answer among them, whatever its
    // server does after it) must never meet it, however late their server's
    // thread runs.
    const bool times_out = c.why.rfind("the server sent nothing", 0) == 0;
    http_limits.silence_ms = times_out ? 100 : 30000;
    http_limits.request_ms = 60000;
    const std::string target = path("page.txt");
    {
      LoopbackServer server(c.pieces, c.end);
      fetch_to_file(server.port(), target, c.why.empty() ? 1 : 0, c.why);
    }
    if (c.why.empty()) {
      EXPECT_EQ(read_file(target), c.body);
    }
    LoopbackServer server(c.pieces, c.end);
    fetch_to_string(server.port(), c.why.empty() ? std::string(c.body.c_str()) : "", c.why);
  }
  EXPECT_EQ(socket_start_count(), 0);
}

// Through a connection the text is the same rule, whatever pieces the
// server sends its body in: the file holds the whole body, the string its
// first bytes up to the maximum or a NUL.
TEST_F(HttpGet, TheTextIsTheBodysFirstBytesHoweverTheServerSendsIt) {
  std::string body(5196, 'x');
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 26);
  const std::string with_nul = body.substr(0, 3000) + std::string(1, '\0') + body.substr(3001);
  const std::string header = "HTTP/1.0 200 OK\r\n\r\n";
  struct Case {
    const char* what;
    std::string body;
    std::vector<size_t> sizes;  // the pieces' sizes; the last piece takes the rest
    int32_t maximum;
  };
  const Case cases[] = {
      {"a long piece, then a short one", body, {5096}, 4500},
      {"90, 1023 and 5 bytes", body.substr(0, 1118), {90, 1023}, 100},
      {"whole in one", body, {}, 4500},
      {"pieces of 1000", body, {1000, 1000, 1000, 1000, 1000}, 4500},
      {"a NUL in the first piece", "ab" + std::string(1, '\0') + "cdef", {4}, 100},
      {"a NUL past the maximum", with_nul, {2000}, 2500},
      {"a NUL before the maximum", with_nul, {2000, 1023}, 4500},
      {"one byte at a time", body.substr(0, 40), std::vector<size_t>(39, 1), 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> pieces{header};
    size_t at = 0;
    for (const size_t size : c.sizes) {
      pieces.push_back(c.body.substr(at, size));
      at += size;
    }
    pieces.push_back(c.body.substr(at));
    {
      LoopbackServer server(pieces, LoopbackServer::End::close);
      fetch_to_file(server.port(), path("page.txt"), 1, "");
      EXPECT_EQ(read_file(path("page.txt")), c.body);
    }
    LoopbackServer server(pieces, LoopbackServer::End::close);
    fetch_to_string(server.port(), text_rule(c.body, c.maximum), "", c.maximum);
  }
}

// Servers that never finish: a request ends at its overall bound, answering
// failure with the old file kept. None of these servers ever finishes, so
// the verdict is the same whenever the bound comes. A body past the file's
// size limit is refused however it ends.
TEST_F(HttpGet, AServerThatNeverFinishesIsGivenUpAtTheBounds) {
  using End = LoopbackServer::End;
  const std::string kilobyte(1024, 'b');
  struct Case {
    const char* what;
    std::vector<std::string> pieces;
    End end;
    int pause_ms;
    int32_t request_ms;
    int64_t file_bytes;
    bool file;
    std::string why;
  };
  const int32_t forever = INT32_MAX;
  const int64_t limit = HttpLimits{}.file_bytes;
  const std::string late = "the server took longer than 300 ms";
  const std::string header = "HTTP/1.0 200 OK\r\n\r\n";
  const Case cases[] = {
      {"a body byte now and then", {header, "x"}, End::repeat, 20, 300, limit, true, late},
      {"a body byte now and then", {header, "x"}, End::repeat, 20, 300, limit, false, late},
      {"a body without end", {header, kilobyte}, End::repeat, 0, 300, limit, true, late},
      {"a body without end", {header, kilobyte}, End::repeat, 0, 300, limit, false, late},
      {"a header without end", {"HTTP/1.0 200 OK\r\n", "X-More: yes\r\n"}, End::repeat, 1, 300, limit, true, late},
      {"a header without end", {"HTTP/1.0 200 OK\r\n", "X-More: yes\r\n"}, End::repeat, 1, 300, limit, false, late},
      {"a body one byte past the file's size", {header + std::string(4097, 'b')}, End::close, 0, forever, 4096, true,
       "the body passed 4096 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + (c.file ? " to a file" : " to a string"));
    http_limits.request_ms = c.request_ms;
    http_limits.file_bytes = c.file_bytes;
    LoopbackServer server(c.pieces, c.end, c.pause_ms);
    if (c.file) {
      fetch_to_file(server.port(), path("page.txt"), 0, c.why);
    } else {
      fetch_to_string(server.port(), "", c.why);
    }
  }
  EXPECT_EQ(socket_start_count(), 0);
}

// A server that closes or resets after any number of bytes of an answer
// that states its length: only the whole answer is a success, and a cut one
// fails whether it is closed or reset. An answer sent a byte at a time, the
// header split at every byte, is the same answer.
TEST_F(HttpGet, AnAnswerCutAtAnyByteFailsAndOneSplitAtEveryByteIsWhole) {
  using End = LoopbackServer::End;
  const std::string answer = "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello";
  const size_t header = answer.size() - 5;
  for (size_t cut = 0; cut <= answer.size(); ++cut) {
    for (const End end : {End::close, End::reset}) {
      SCOPED_TRACE("cut after " + std::to_string(cut) + (end == End::reset ? " bytes, reset" : " bytes, closed"));
      const bool whole = cut == answer.size();
      const std::string why = whole ? "" : end == End::reset ? RESET : cut < header ? CUT_HEADER : CUT_BODY;
      {
        LoopbackServer server({answer.substr(0, cut)}, end);
        fetch_to_file(server.port(), path("page.txt"), whole ? 1 : 0, why);
      }
      if (whole) EXPECT_EQ(read_file(path("page.txt")), "hello");
      LoopbackServer server({answer.substr(0, cut)}, end);
      fetch_to_string(server.port(), whole ? "hello" : "", why);
      if (HasFailure()) return;
    }
  }
  std::vector<std::string> bytes;
  for (const char c : answer + "!!") bytes.emplace_back(1, c);
  LoopbackServer server(bytes, End::silent);
  fetch_to_file(server.port(), path("page.txt"), 1, "");
  EXPECT_EQ(read_file(path("page.txt")), "hello");
}

// The text form's maximum, at its edges, through a connection.
TEST_F(HttpGet, TheMaximumAtItsEdges) {
  const std::string body = "abcdefgh";
  for (const int32_t maximum : {INT32_MIN, -1, 0, 1, 7, 8, 9, INT32_MAX}) {
    SCOPED_TRACE(maximum);
    LoopbackServer server({"HTTP/1.0 200 OK\r\n\r\n" + body}, LoopbackServer::End::close);
    fetch_to_string(server.port(), text_rule(body, maximum), "", maximum);
  }
}

// A file target that is a symbolic link replaces the file it points at and
// keeps the link; a target that is a folder is refused in the writers' line
// and the folder is kept.
TEST_F(HttpGet, AFileTargetThatIsALinkOrAFolder) {
  const std::string answer = "HTTP/1.0 200 OK\r\n\r\nhello";
  write_file(path("real.txt"), "old");
  fs::create_symlink(path("real.txt"), path("link.txt"));
  {
    LoopbackServer server({answer}, LoopbackServer::End::close);
    testing::internal::CaptureStdout();
    EXPECT_EQ(http_get_to_file(String("127.0.0.1"), String("/"), server.port(), String(path("link.txt").c_str())), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  }
  EXPECT_TRUE(fs::is_symlink(path("link.txt")));
  EXPECT_EQ(read_file(path("real.txt")), "hello");
  fs::create_directory(path("folder"));
  LoopbackServer server({answer}, LoopbackServer::End::close);
  testing::internal::CaptureStdout();
  EXPECT_EQ(http_get_to_file(String("127.0.0.1"), String("/"), server.port(), String(path("folder").c_str())), 0);
  const std::string said = testing::internal::GetCapturedStdout();
  EXPECT_EQ(said.rfind("can't write to file: " + path("folder") + ": ", 0), 0u) << said;
  EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
  EXPECT_TRUE(fs::is_directory(path("folder")));
  EXPECT_TRUE(fs::is_empty(path("folder")));
}

TEST_F(HttpGet, TheRequestIsSentExactly) {
  LoopbackServer server({"HTTP/1.0 200 OK\r\n\r\nx"}, LoopbackServer::End::close);
  // The result may be one of the arguments: here the path, read before the result is written.
  String text("/dir/my doc?q=1");
  EXPECT_STREQ(http_get_to_string(text, String("127.0.0.1"), text, server.port(), 10).c_str(), "x");
  EXPECT_EQ(server.request(), "GET /dir/my%20doc?q=1 HTTP/1.0\r\nHost:127.0.0.1\r\nAccept: */*\r\nUser-Agent: Pelvane\r\n\r\n");
}

// A fetch that cannot begin says why and leaves the old file untouched: no
// server at the port, no such host, a request that does not fit.
TEST_F(HttpGet, AFetchThatCannotBeginSaysWhyAndTouchesNothing) {
  LoopbackServer server({"HTTP/1.0 200 OK\r\n\r\nx"}, LoopbackServer::End::close);
  testing::internal::CaptureStdout();
  const int32_t to_memory = http_get_to_file(String("127.0.0.1"), String("/"), server.port(), String("mem://10.20"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // a memory name is no file to write
  EXPECT_EQ(to_memory, 0);
  const std::string target = path("kept.txt");
  const std::string long_path(1000, 'p');
  fetch_to_file(server.port(), target, 0, "the request would not fit 1024 bytes", "127.0.0.1", long_path.c_str());
  EXPECT_FALSE(server.contacted());

  const RefusingPort refusing;
  fetch_to_file(refusing.port(), target, 0, "connection refused", "127.0.0.1", "/");
  fetch_to_file(refusing.port(), target, 0, "no such host", "bad..name.invalid", "/");
  fetch_to_file(refusing.port(), target, 0, "no such host", "::1", "/");  // IPv4 only
  testing::internal::CaptureStdout();
  const int32_t to_new = http_get_to_file(String("127.0.0.1"), String("/"), refusing.port(), String(path("new.txt").c_str()));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), line("127.0.0.1", refusing.port(), "/", "connection refused"));
  EXPECT_EQ(to_new, 0);
  EXPECT_EQ(files_in_folder(), 1u);  // no new file either
  EXPECT_EQ(socket_start_count(), 0);
}

}  // namespace
