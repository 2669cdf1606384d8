// The display the program's window opens on.
//
// On a PC the window is an X11 window. SDL connects to the X server and lets
// go more than once while its video starts (it probes the display, then
// opens connections of its own), and a server started without -noreset
// resets when its last client leaves: a reset between SDL's probe and its
// own connection refuses the connection, and the program could not start.
// So the program opens one connection of its own before SDL's video starts
// and keeps it until SDL has ended; while the program runs, the server never
// sees its last client leave. A server that listens but refuses without a
// word when the program starts (one resetting because another program's
// last connection just left) is asked again for two seconds from the first
// connection.
//
// A server that took the connection and has not answered yet is waited for:
// a busy machine or a slow link makes a live server answer late. After
// three seconds the program says once on standard error that it waits
// ("waiting for the display :1: ..."), and it gives up after a minute. What
// is gone is refused at once: no socket, a connection refused, or one the
// server closed.
//
// Where no display takes the program, it says why in one line on standard
// error that names the display, with what fits to do: DISPLAY not set, a
// name that the X library does not take, a protocol it does not know, no X
// server at a display of this machine, nothing answering at a display on
// another host (or on TCP), a server that takes the connection but gives no
// answer within the minute, a screen the server does not have (a negative
// one, which the X library takes, too), something that answers but is no X
// server (its answer does not hold together), or a server that refuses the
// connection, its own or the video's second one, with the
// server's own words where it gives any (its authorization, say, or that it
// is full) and advice that fits them. The X libraries print those words
// themselves; the program catches them meanwhile, so they are said once, in
// its line, and the display's name is shown with its control bytes escaped.
//
// SDL_VIDEODRIVER set to another driver than "x11" (the tests' "dummy") is
// the caller's choice and X is not touched. Unset, the program asks SDL for
// X, so that SDL never falls back to a driver that draws into the terminal,
// where the game would run unseen and write its files.
//
// The handheld has no X server: nothing is done there.
#pragma once

#include <string>

#ifndef VESK_HANDHELD
// A DISPLAY value as the X library takes it apart:
// "[protocol/][host]:number[.screen]", as "unix/:0", "tcp/host:0" or
// "[::1]:0". The host is empty or "unix" for this machine's socket, else a
// host name or address (an IPv6 one in brackets) reached on TCP.
struct DisplayName {
  std::string protocol;  // empty when the name has none
  std::string host;
  int number = 0;
  int screen = 0;
};
// False for what the X library does not take: the line says "not a display
// name" rather than a reason that belongs to another display.
bool parse_display_name(const char* name, DisplayName& parsed);

// How the X library reaches a display: this machine's socket, TCP, or not at
// all (a protocol it does not know).
enum class DisplayWay { local_socket, tcp, none };
DisplayWay display_way(const DisplayName& parsed);
#endif

// Opens the display; false when it cannot be opened, after the one line.
bool platform_open_display();
// Closes the program's connection; after SDL has ended.
void platform_close_display();
