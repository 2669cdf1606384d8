#include "runtime/platform/platform_display.h"

#ifndef VESK_HANDHELD

#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

Display* connection = nullptr;

// How long a server that refuses the connection is asked again: a reset
// takes a moment, a server that is not there refuses every time.
constexpr int open_attempts = 20;
constexpr auto between_attempts = std::chrono::milliseconds(100);

}  // namespace

bool platform_open_display() {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (driver != nullptr && *driver != '\0' && std::strcmp(driver, "x11") != 0) return true;
  if (connection != nullptr) return true;
  setenv("SDL_VIDEODRIVER", "x11", 1);
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') {
    std::fprintf(stderr,
                 "can't open the display: DISPLAY is not set; run the game on an X server "
                 "(on a machine without a screen: Xvfb :1 & then DISPLAY=:1 ./vesk)\n");
    return false;
  }
  for (int attempt = 1; connection == nullptr; ++attempt) {
    connection = XOpenDisplay(name);
    if (connection == nullptr && attempt == open_attempts) break;
    if (connection == nullptr) std::this_thread::sleep_for(between_attempts);
  }
  if (connection == nullptr) {
    std::fprintf(stderr,
                 "can't open the display %s: no X server answers there; start one "
                 "(on a machine without a screen: Xvfb %s &) or set DISPLAY to one that runs\n",
                 name, name);
    return false;
  }
  return true;
}

void platform_close_display() {
  if (connection != nullptr) XCloseDisplay(connection);
  connection = nullptr;
}

#else

bool platform_open_display() { return true; }
void platform_close_display() {}

#endif
