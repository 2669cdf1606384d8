// The one rule for a port a program names as a number, kept by every call
// that takes one (the HTTP commands, net_host, net_join and the sock_
// commands): 1 to 65535 is that port; 0 and below are the call's default
// port where it has one (80 for HTTP, 27910 for a session); for the sock_
// commands, which have none, 0 is port 0 (a listener then takes any free
// port, a UDP socket stays unbound) and below 0 is no port; above 65535 is no
// port. A number that is no port is refused, the call's one line saying
// NO_SUCH_PORT, and never cut to its low 16 bits, which would send the caller
// to a port it did not name.
#pragma once

#include <cstdint>

constexpr const char* NO_SUCH_PORT = "no such port";

// The port to use for `asked`, or -1 when it is no port. `default_port` is
// the call's default, 0 for a call that has none.
int32_t port_number(int32_t asked, uint16_t default_port);
