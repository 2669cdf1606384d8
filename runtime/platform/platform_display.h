// The display the program's window opens on.
//
// On a PC the window is an X11 window. SDL connects to the X server and lets
// go more than once while its video starts (it probes the display, then
// opens connections of its own), and a server started without -noreset
// resets when its last client leaves: a reset between SDL's probe and its
// own connection refuses the connection, and the program could not start.
// So the program opens one connection of its own before SDL's video starts
// and keeps it until SDL has ended; while the program runs, the server never
// sees its last client leave. A server that does not answer when the program
// starts (one resetting because another program's last connection just
// left) is asked again for two seconds.
//
// Where no display takes the program, it says why in one line on standard
// error that names the display, with what fits to do: DISPLAY not set, a
// name that is no display name, no X server at a display of this machine,
// nothing answering at a display on another host (or on TCP), a server that
// takes the connection but gives no answer within two seconds, a screen the
// server does not have, or a server that refuses the connection, its own or
// the video's second one, with the server's own words where it gives any
// (its authorization, say, or that it is full) and advice that fits them.
// The X libraries print those words themselves; the program catches them
// meanwhile, so they are said once, in its line, and the display's name is
// shown with its control bytes escaped.
//
// SDL_VIDEODRIVER set to another driver than "x11" (the tests' "dummy") is
// the caller's choice and X is not touched. Unset, the program asks SDL for
// X, so that SDL never falls back to a driver that draws into the terminal,
// where the game would run unseen and write its files.
//
// The handheld has no X server: nothing is done there.
#pragma once

#include <string>

// A DISPLAY value taken apart: "[host]:number[.screen]". The host is empty
// or "unix" for this machine's socket, else a host name or address of
// letters, digits, '.', '-' and '_' reached on TCP.
struct DisplayName {
  std::string host;
  int number = 0;
  int screen = 0;
};
// False for anything that is not of that form: the line says "not a display
// name" rather than a reason that belongs to another display.
bool parse_display_name(const char* name, DisplayName& parsed);

// Opens the display; false when it cannot be opened, after the one line.
bool platform_open_display();
// Closes the program's connection; after SDL has ended.
void platform_close_display();
