// The display the program's window opens on.
//
// On a PC the window is an X11 window. SDL connects to the X server and lets
// go more than once while its video starts (it probes the display, then
// opens connections of its own), and a server started without -noreset
// resets when its last client leaves: a reset between SDL's probe and its
// own connection refuses the connection, and the program could not start.
// So the program opens one connection of its own before SDL's video starts
// and keeps it until SDL has ended; while the program runs, the server never
// sees its last client leave. A server that is resetting when the program
// starts (another program's last connection just left) is asked again for a
// moment.
//
// SDL_VIDEODRIVER set to another driver than "x11" (the tests' "dummy") is
// the caller's choice and X is not touched. Unset, the program asks SDL for
// X, so that SDL never falls back to a driver that draws into the terminal,
// where the game would run unseen and write its files.
//
// The handheld has no X server: nothing is done there.
#pragma once

// Opens the display; false when it cannot be opened, after one line on
// standard error that names the display and says what to do.
bool platform_open_display();
// Closes the program's connection; after SDL has ended.
void platform_close_display();
