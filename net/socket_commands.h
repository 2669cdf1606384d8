// The `sock_` commands: a program's direct TCP and UDP sockets, thin wrappers
// over the socket layer (socket_layer.h).
//
// Handles are the layer's (socket_layer.h): below 2^24, so a float holds them
// exactly, and -1 for failure. A handle names one socket for its whole life:
// once closed it is refused, also after its slot went to a new socket, as is
// any number the layer never gave. An IPv4 address crosses these commands as
// one 32-bit integer with the first octet in the most significant byte.
// Receive answers follow the layer: bytes received, 0 when the connection is
// gone, -2 when nothing is waiting, -1 on an error. A port is 0 to 65535
// (net/port_number.h): 0 lets a listener take any free port and leaves a UDP
// socket unbound; any other number answers -1 with one line, such as
// can't listen on port 94577: no such port.
#pragma once

#include <cstdint>

#include "runtime/core/string_type.h"

// The most one `sock_recv_string` takes; a larger maximum is cut to it.
constexpr int32_t SOCK_RECV_LIMIT = 65536;

int32_t sock_init();
void sock_shutdown();
int32_t sock_listen(int32_t port);
int32_t sock_open_udp(int32_t port);
int32_t sock_connect(const String& host, int32_t port);
// On success *address receives the peer's address; on failure it is left alone.
int32_t sock_accept(int32_t listener, int32_t* address);
int32_t sock_close(int32_t handle);
int32_t sock_send(int32_t handle, const String& data);
int32_t sock_send_to(int32_t handle, const String& data, int32_t address, int32_t port);
// Receives at most `maximum` bytes into `out`, which then holds the text up to
// the first NUL; a maximum below 1 answers -1 and receives nothing.
int32_t sock_recv_string(int32_t handle, String& out, int32_t maximum);
// -1 when the name does not resolve (and for 255.255.255.255).
int32_t sock_resolve_ip(const String& host);
String sock_ip_to_text(int32_t address);
String sock_error_text();
// The host's non-loopback IPv4 addresses joined by "|", or "".
String sock_local_ips();
