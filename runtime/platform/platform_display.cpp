#include "runtime/platform/platform_display.h"

#ifndef VESK_HANDHELD

#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <X11/Xauth.h>
#include <xcb/xcb.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "runtime/platform/shown_text.h"

bool parse_display_name(const char* name, DisplayName& parsed) {
  char* host = nullptr;
  int number = 0;
  int screen = 0;
  // An empty name would be DISPLAY's to the X library.
  if (name == nullptr || *name == '\0' || xcb_parse_display(name, &host, &number, &screen) == 0) return false;
  parsed.host = host;
  std::free(host);
  parsed.number = number;
  parsed.screen = screen;
  // The X library reads a protocol before the last slash, as it connects.
  const char* slash = std::strrchr(name, '/');
  parsed.protocol.assign(name, slash != nullptr ? slash : name);
  return true;
}

DisplayWay display_way(const DisplayName& parsed) {
  const std::string& p = parsed.protocol;
  const bool local = p == "unix" || parsed.host.empty() || parsed.host == "unix";
  if (local) return p.empty() || p == "unix" ? DisplayWay::local_socket : DisplayWay::none;
  return p.empty() || p == "tcp" || p == "inet" || p == "inet6" ? DisplayWay::tcp : DisplayWay::none;
}

namespace {

xcb_connection_t* connection = nullptr;

// How long a server that listens and refuses without a word is asked again:
// a reset takes a moment. The time runs from the first connection, so a
// server that takes its time to refuse each one is asked no more than
// fits, and the program's wait stays the one the server's answer makes.
constexpr auto ask_again_for = std::chrono::seconds(2);
constexpr auto between_attempts = std::chrono::milliseconds(100);
// How long a server is waited for to answer a connection: a live one on a
// busy machine or over a slow link answers late, one that took the
// connection and says nothing for a minute (stopped, or stuck) would hold
// the program up for good. After notice_after the program says it waits.
constexpr auto answer_limit = std::chrono::seconds(60);
constexpr auto notice_after = std::chrono::seconds(3);
// How long a socket's connect is given when asking whether anyone listens.
constexpr auto listen_limit = std::chrono::seconds(2);
// Said for a connection the server never answered, and for an answer that
// does not hold together (what answers there is no X server).
constexpr int no_answer_error = -1;
constexpr int broken_answer_error = -2;
// The most of a server's words that the line repeats.
constexpr size_t said_limit = 200;

// Catches what is written to standard error while it is open: the X
// libraries write a refusing server's words there themselves. The pipe never
// holds a writer up: what does not fit is dropped.
class CaughtStderr {
 public:
  CaughtStderr() {
    int ends[2];
    if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) return;
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    if (saved_ < 0 || dup2(ends[1], STDERR_FILENO) < 0) {
      if (saved_ >= 0) close(saved_);
      saved_ = -1;
      close(ends[0]);
    } else {
      reader_ = ends[0];
    }
    close(ends[1]);
  }
  CaughtStderr(const CaughtStderr&) = delete;
  CaughtStderr& operator=(const CaughtStderr&) = delete;
  ~CaughtStderr() { release(); }

  // Writes the line to standard error as it was, past the catch.
  void pass(const std::string& line) const {
    const int to = saved_ >= 0 ? saved_ : STDERR_FILENO;
    for (size_t at = 0; at < line.size();) {
      const ssize_t n = write(to, line.data() + at, line.size() - at);
      if (n <= 0) break;
      at += static_cast<size_t>(n);
    }
  }

  // What was written, as one line of printable characters; standard error
  // is as it was from here on.
  std::string release() {
    std::string said;
    if (saved_ < 0) return said;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
    char chunk[256];
    for (ssize_t n; (n = read(reader_, chunk, sizeof chunk)) > 0;) {
      for (ssize_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(chunk[i]);
        const char shown = std::isprint(c) ? static_cast<char>(c) : ' ';
        if (said.size() < said_limit && !(shown == ' ' && (said.empty() || said.back() == ' '))) said += shown;
      }
    }
    close(reader_);
    while (!said.empty() && said.back() == ' ') said.pop_back();
    return said;
  }

 private:
  int saved_ = -1;
  int reader_ = -1;
};

// The one line: "can't open the display <name>: <why>; <what to do>".
void say(const char* name, const std::string& why, const std::string& what_to_do) {
  std::fprintf(stderr, "can't open the display%s%s: %s; %s\n", *name ? " " : "", shown_text(name).c_str(), why.c_str(),
               what_to_do.c_str());
}

// Whether the server's answer holds the screens, depths and visuals it
// counts within the length it gives: the X library takes it as it comes,
// and the video's would refuse it.
bool answer_holds_together(const xcb_setup_t* setup) {
  const auto* start = reinterpret_cast<const uint8_t*>(setup);
  const size_t length = 8 + size_t{setup->length} * 4;
  size_t at = sizeof(xcb_setup_t) + ((size_t{setup->vendor_len} + 3) & ~size_t{3}) +
              size_t{setup->pixmap_formats_len} * sizeof(xcb_format_t);
  for (int s = 0; s < setup->roots_len; ++s) {
    if (at + sizeof(xcb_screen_t) > length) return false;
    xcb_screen_t screen;
    std::memcpy(&screen, start + at, sizeof screen);
    at += sizeof screen;
    for (int d = 0; d < screen.allowed_depths_len; ++d) {
      if (at + sizeof(xcb_depth_t) > length) return false;
      xcb_depth_t depth;
      std::memcpy(&depth, start + at, sizeof depth);
      at += sizeof depth + size_t{depth.visuals_len} * sizeof(xcb_visualtype_t);
    }
  }
  return at <= length;
}

// Connects to the display; the connection's error (0 for none,
// no_answer_error when the server did not answer within answer_limit) and
// what the server said if it refused. The X library waits for the server's
// answer without a limit, so it connects on a thread of its own; one that
// did not come back is left behind, as the program ends at once. A server
// silent past notice_after is said to be waited for, once (`noticed`).
int connect_to(const char* name, xcb_connection_t*& opened, std::string& said, bool& noticed) {
  struct Attempt {
    std::mutex lock;
    std::condition_variable done_changed;
    bool done = false;
    xcb_connection_t* connection = nullptr;
    int screen = 0;
  };
  auto attempt = std::make_shared<Attempt>();
  CaughtStderr caught;
  std::thread([attempt, name = std::string(name)] {
    int screen = 0;  // asked for, so that a screen the server lacks is refused
    xcb_connection_t* connection = xcb_connect(name.c_str(), &screen);
    std::lock_guard<std::mutex> hold(attempt->lock);
    attempt->connection = connection;
    attempt->screen = screen;
    attempt->done = true;
    attempt->done_changed.notify_all();
  }).detach();
  std::unique_lock<std::mutex> hold(attempt->lock);
  const auto done = [&] { return attempt->done; };
  bool answered = attempt->done_changed.wait_for(hold, notice_after, done);
  if (!answered) {
    if (!noticed) {
      caught.pass("waiting for the display " + shown_text(name) +
                  ": the X server there has not answered yet; the game waits up to " +
                  std::to_string(answer_limit.count()) + " seconds for it\n");
    }
    noticed = true;
    answered = attempt->done_changed.wait_for(hold, answer_limit - notice_after, done);
  }
  said = caught.release();
  if (!answered) return no_answer_error;
  opened = attempt->connection;
  int error = xcb_connection_has_error(opened);
  // The X library takes a negative screen number and lets it through; no
  // server has that screen, and the video would use it.
  if (error == 0 && attempt->screen < 0) error = XCB_CONN_CLOSED_INVALID_SCREEN;
  if (error == 0 && !answer_holds_together(xcb_get_setup(opened))) error = broken_answer_error;
  if (error != 0) {
    xcb_disconnect(opened);
    opened = nullptr;
  }
  return error;
}

// Whether something takes connections at the display: told apart from a
// server that refuses without a word, which the X library reports alike.
bool someone_listens(const DisplayName& display) {
  const timeval limit{static_cast<time_t>(listen_limit.count()), 0};
  const auto tried = [&](int family, const sockaddr* address, socklen_t size) {
    const int end = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (end < 0) return false;
    setsockopt(end, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    const bool taken = connect(end, address, size) == 0;
    close(end);
    return taken;
  };
  const DisplayWay way = display_way(display);
  if (way == DisplayWay::none) return false;
  if (way == DisplayWay::local_socket) {
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(display.number);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The abstract name first, as the X library tries it, then the file.
    std::memcpy(address.sun_path + 1, path.data(), path.size());
    if (tried(AF_UNIX, reinterpret_cast<sockaddr*>(&address), offsetof(sockaddr_un, sun_path) + 1 + path.size()))
      return true;
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    return tried(AF_UNIX, reinterpret_cast<sockaddr*>(&address), sizeof address);
  }
  // An IPv6 address comes in brackets.
  std::string host = display.host;
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  addrinfo wanted{};
  wanted.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(6000 + display.number).c_str(), &wanted, &found) != 0) return false;
  bool taken = false;
  for (const addrinfo* at = found; at != nullptr && !taken; at = at->ai_next)
    taken = tried(at->ai_family, at->ai_addr, at->ai_addrlen);
  freeaddrinfo(found);
  return taken;
}

// What fits to do when the server refuses, by its words.
std::string refusal_advice(const std::string& said) {
  if (said.find("Maximum number of clients") != std::string::npos)
    return "close some of the programs the server shows, or set DISPLAY to another display";
  if (said.find("uthoriz") != std::string::npos || said.find("No protocol specified") != std::string::npos)
    return "run the game as a user the server lets in, or set XAUTHORITY to the server's authority file";
  return "ask whoever runs the server to let the game in, or set DISPLAY to one that takes it";
}

// Why a display that was named right cannot be opened, and what fits to do;
// `listens` when something takes connections there.
void say_why(const char* name, const DisplayName& display, int error, const std::string& said, bool listens) {
  const std::string shown = display.host + ":" + std::to_string(display.number);
  if (error == no_answer_error) {
    say(name, "the X server there does not answer",
        "check whether the server is stopped or stuck, or set DISPLAY to one that runs");
  } else if (error == broken_answer_error) {
    say(name, "what answers there is no X server (its answer does not hold together)",
        "set DISPLAY to an X server");
  } else if (error == XCB_CONN_CLOSED_INVALID_SCREEN) {
    say(name, "the X server there has no screen " + std::to_string(display.screen),
        "set DISPLAY to " + shown + ".0");
  } else if (error == XCB_CONN_ERROR && !said.empty()) {
    say(name, "the X server refuses the connection (" + said + ")", refusal_advice(said));
  } else if (error == XCB_CONN_ERROR && listens) {
    say(name, "the X server refuses the connection (it gives no reason)", refusal_advice(said));
  } else if (error == XCB_CONN_ERROR && display_way(display) == DisplayWay::local_socket) {
    say(name, "no X server runs there",
        "start one (on a machine without a screen: Xvfb :" + std::to_string(display.number) +
            " &) or set DISPLAY to one that runs");
  } else if (error == XCB_CONN_ERROR) {
    say(name, "nothing answers there",
        "check that an X server runs on " + display.host + " and listens on TCP, or set DISPLAY to one that runs");
  } else {
    say(name, "the connection failed (X connection error " + std::to_string(error) + ")",
        "set DISPLAY to a display that runs");
  }
}

}  // namespace

bool platform_open_display() {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (driver != nullptr && *driver != '\0' && std::strcmp(driver, "x11") != 0) return true;
  if (connection != nullptr) return true;
  setenv("SDL_VIDEODRIVER", "x11", 1);
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') {
    say("", "DISPLAY is not set",
        "run the game on an X server (on a machine without a screen: Xvfb :1 & then DISPLAY=:1 ./vesk)");
    return false;
  }
  DisplayName parsed;
  if (!parse_display_name(name, parsed)) {
    say(name, "not a display name", "set DISPLAY as :1, host:1, unix/:1 or tcp/host:1");
    return false;
  }
  if (display_way(parsed) == DisplayWay::none) {
    say(name, "the X library knows no such protocol before the slash (it knows unix, tcp, inet and inet6)",
        "set DISPLAY as :1, host:1, unix/:1 or tcp/host:1");
    return false;
  }
  // Where XAUTHORITY is unset the X libraries build the authority file's
  // name in a buffer of their own at each connection, which the program's
  // exit frees: a connecting thread left behind would race it. The name they
  // would build, set before any thread connects, leaves them nothing to
  // write.
  if (std::getenv("XAUTHORITY") == nullptr) {
    if (const char* file = XauFileName()) setenv("XAUTHORITY", file, 0);
  }
  std::string said;
  int error = 0;
  bool listens = false;
  bool noticed = false;
  const auto ask_until = std::chrono::steady_clock::now() + ask_again_for;
  for (;;) {
    error = connect_to(name, connection, said, noticed);
    const bool own_connection = error == 0;
    if (own_connection) {
      // SDL's video opens a connection of its own after this one: a server
      // that has no room for it is said here, in the one line.
      xcb_connection_t* second = nullptr;
      error = connect_to(name, second, said, noticed);
      if (error == 0) {
        xcb_disconnect(second);
        return true;
      }
      platform_close_display();
    }
    // Only a server that listens and refuses without a word may be resetting.
    listens = error == XCB_CONN_ERROR && said.empty() && someone_listens(parsed);
    if (own_connection || !listens || std::chrono::steady_clock::now() + between_attempts >= ask_until) break;
    std::this_thread::sleep_for(between_attempts);
  }
  say_why(name, parsed, error, said, listens);
  return false;
}

void platform_close_display() {
  if (connection != nullptr) xcb_disconnect(connection);
  connection = nullptr;
}

#else

bool platform_open_display() { return true; }
void platform_close_display() {}

#endif
