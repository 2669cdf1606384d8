#include "runtime/platform/platform_display.h"

#include <cctype>
#include <cstring>

namespace {

// The digits at `at`, as a number below `below`; false when there are none
// or too many.
bool take_number(const char*& at, int below, int& number) {
  if (!std::isdigit(static_cast<unsigned char>(*at))) return false;
  long value = 0;
  for (; std::isdigit(static_cast<unsigned char>(*at)); ++at) {
    value = value * 10 + (*at - '0');
    if (value >= below) return false;
  }
  number = static_cast<int>(value);
  return true;
}

}  // namespace

bool parse_display_name(const char* name, DisplayName& parsed) {
  const char* colon = std::strchr(name, ':');
  if (colon == nullptr) return false;
  for (const char* at = name; at < colon; ++at) {
    const auto c = static_cast<unsigned char>(*at);
    if (!std::isalnum(c) && c != '.' && c != '-' && c != '_') return false;
  }
  const char* at = colon + 1;
  // A display's TCP port is 6000 and its number.
  if (!take_number(at, 65536 - 6000, parsed.number)) return false;
  parsed.screen = 0;
  if (*at == '.' && !take_number(++at, 65536, parsed.screen)) return false;
  if (*at != '\0') return false;
  parsed.host.assign(name, colon);
  return true;
}

#ifndef VESK_HANDHELD

#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "runtime/platform/shown_text.h"

namespace {

xcb_connection_t* connection = nullptr;

// How long a display that does not answer is asked again: a reset takes a
// moment, a display with no server never answers.
constexpr int open_attempts = 20;
constexpr auto between_attempts = std::chrono::milliseconds(100);
// How long a server is waited for to answer a connection: one that took
// the connection and says nothing (stopped, or stuck) would hold the program
// up for good.
constexpr auto answer_limit = std::chrono::seconds(2);
// Said for a connection the server never answered.
constexpr int no_answer_error = -1;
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

// Connects to the display; the connection's error (0 for none,
// no_answer_error when the server did not answer in time) and what the
// server said if it refused. The X library waits for the server's answer
// without a limit, so it connects on a thread of its own; one that did not
// come back is left behind, as the program ends at once.
int connect_to(const char* name, xcb_connection_t*& opened, std::string& said) {
  struct Attempt {
    std::mutex lock;
    std::condition_variable done_changed;
    bool done = false;
    xcb_connection_t* connection = nullptr;
  };
  auto attempt = std::make_shared<Attempt>();
  CaughtStderr caught;
  std::thread([attempt, name = std::string(name)] {
    int screen = 0;  // asked for, so that a screen the server lacks is refused
    xcb_connection_t* connection = xcb_connect(name.c_str(), &screen);
    std::lock_guard<std::mutex> hold(attempt->lock);
    attempt->connection = connection;
    attempt->done = true;
    attempt->done_changed.notify_all();
  }).detach();
  std::unique_lock<std::mutex> hold(attempt->lock);
  const bool answered = attempt->done_changed.wait_for(hold, answer_limit, [&] { return attempt->done; });
  said = caught.release();
  if (!answered) return no_answer_error;
  opened = attempt->connection;
  const int error = xcb_connection_has_error(opened);
  if (error != 0) {
    xcb_disconnect(opened);
    opened = nullptr;
  }
  return error;
}

// Whether something takes connections at the display: told apart from a
// server that refuses without a word, which the X library reports alike.
bool someone_listens(const std::string& host, int number) {
  const timeval limit{static_cast<time_t>(answer_limit.count()), 0};
  const auto tried = [&](int family, const sockaddr* address, socklen_t size) {
    const int end = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (end < 0) return false;
    setsockopt(end, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    const bool taken = connect(end, address, size) == 0;
    close(end);
    return taken;
  };
  if (host.empty() || host == "unix") {
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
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
  addrinfo wanted{};
  wanted.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(6000 + number).c_str(), &wanted, &found) != 0) return false;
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

// Why a display that was named right cannot be opened, and what fits to do.
void say_why(const char* name, const std::string& host, int number, int screen, int error, const std::string& said) {
  const std::string display = host + ":" + std::to_string(number);
  if (error == no_answer_error) {
    say(name, "the X server there does not answer",
        "check whether the server is stopped or stuck, or set DISPLAY to one that runs");
  } else if (error == XCB_CONN_CLOSED_INVALID_SCREEN) {
    say(name, "the X server there has no screen " + std::to_string(screen), "set DISPLAY to " + display + ".0");
  } else if (error == XCB_CONN_ERROR && !said.empty()) {
    say(name, "the X server refuses the connection (" + said + ")", refusal_advice(said));
  } else if (error == XCB_CONN_ERROR && someone_listens(host, number)) {
    say(name, "the X server refuses the connection (it gives no reason)", refusal_advice(said));
  } else if (error == XCB_CONN_ERROR && (host.empty() || host == "unix")) {
    say(name, "no X server runs there",
        "start one (on a machine without a screen: Xvfb :" + std::to_string(number) +
            " &) or set DISPLAY to one that runs");
  } else if (error == XCB_CONN_ERROR) {
    say(name, "nothing answers there",
        "check that an X server runs on " + host + " and listens on TCP, or set DISPLAY to one that runs");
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
    say(name, "not a display name", "set DISPLAY as :1 or host:1");
    return false;
  }
  std::string said;
  int error = 0;
  for (int attempt = 1;; ++attempt) {
    error = connect_to(name, connection, said);
    if (error == 0) {
      // SDL's video opens a connection of its own after this one: a server
      // that has no room for it is said here, in the one line.
      xcb_connection_t* second = nullptr;
      error = connect_to(name, second, said);
      if (error == 0) {
        xcb_disconnect(second);
        return true;
      }
      platform_close_display();
      break;
    }
    const bool no_answer = error == XCB_CONN_ERROR && said.empty();
    if (!no_answer || attempt == open_attempts) break;
    std::this_thread::sleep_for(between_attempts);
  }
  say_why(name, parsed.host, parsed.number, parsed.screen, error, said);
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
