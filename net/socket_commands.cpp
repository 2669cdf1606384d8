// The socket commands (see socket_commands.h).
#include "net/socket_commands.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "net/port_number.h"
#include "net/socket_layer.h"
#include "runtime/platform/shown_text.h"

namespace {

// The port a command uses for `asked` (port_number.h); -1, after the line
// "<what> <asked>: no such port", when the number is no port.
int32_t port_of(int32_t asked, const std::string& what) {
  const int32_t port = port_number(asked, 0);
  if (port < 0) std::printf("%s %d: %s\n", what.c_str(), asked, NO_SUCH_PORT);
  return port;
}

IpEndpoint endpoint_of(int32_t address, int32_t port) {
  IpEndpoint endpoint;
  endpoint.address = htonl(static_cast<uint32_t>(address));
  endpoint.port = htons(static_cast<uint16_t>(port));
  return endpoint;
}

}  // namespace

int32_t sock_init() { return init_sockets(); }

void sock_shutdown() { shutdown_sockets(); }

int32_t sock_listen(int32_t port) {
  const int32_t p = port_of(port, "can't listen on port");
  return p < 0 ? -1 : listen_tcp(static_cast<uint16_t>(p));
}

int32_t sock_open_udp(int32_t port) {
  const int32_t p = port_of(port, "can't open a UDP socket on port");
  return p < 0 ? -1 : open_udp(static_cast<uint16_t>(p));
}

int32_t sock_connect(const String& host, int32_t port) {
  const int32_t p = port_of(port, "can't connect to \"" + shown_text({host.data, host.length}) + "\" on port");
  if (p < 0) return -1;
  IpEndpoint endpoint;
  resolve_host(&endpoint, {host.data, host.length}, static_cast<uint16_t>(p));
  // An endpoint with address and port both zero is how a failed lookup shows here, so no
  // connection is tried.
  if (endpoint.address == 0 && endpoint.port == 0) return -1;
  return connect_tcp(endpoint);
}

int32_t sock_accept(int32_t listener, int32_t* address) {
  IpEndpoint peer{0, 0};
  const int32_t accepted = accept_tcp(listener, &peer);
  // The caller's address is written only after a successful accept, and may be null.
  if (accepted >= 0 && address) *address = static_cast<int32_t>(ip_endpoint_address(peer));
  return accepted;
}

int32_t sock_close(int32_t handle) { return close_socket(handle) == 0 ? 1 : 0; }

int32_t sock_send(int32_t handle, const String& data) {
  // The length goes along explicitly, so a zero byte inside the data does not end it.
  return send_socket(handle, data.c_str(), static_cast<int32_t>(data.length), nullptr);
}

int32_t sock_send_to(int32_t handle, const String& data, int32_t address, int32_t port) {
  const int32_t p = port_of(port, "can't send to port");
  if (p < 0) return -1;
  const IpEndpoint destination = endpoint_of(address, p);
  return send_socket(handle, data.c_str(), static_cast<int32_t>(data.length), &destination);
}

int32_t sock_recv_string(int32_t handle, String& out, int32_t maximum) {
  out.clear();
  if (maximum < 1) return -1;
  if (maximum > SOCK_RECV_LIMIT) maximum = SOCK_RECV_LIMIT;
  // One byte more than is received at most, for the terminator: with maximum 10 and 10 bytes read,
  // it lands at index 10.
  char* buffer = out.get_buffer(maximum + 1);
  const int32_t received = recv_socket(handle, buffer, maximum);
  // A failed receive is negative and must not serve as an index; the text then ends at once and
  // stays empty.
  buffer[received < 0 ? 0 : received] = '\0';
  out.recompute_length();
  return received;
}

int32_t sock_resolve_ip(const String& host) {
  IpEndpoint endpoint;
  resolve_host(&endpoint, {host.data, host.length}, 0);
  if (endpoint.address == 0 && endpoint.port == 0) return -1;
  return static_cast<int32_t>(ip_endpoint_address(endpoint));
}

String sock_ip_to_text(int32_t address) {
  const uint32_t network = htonl(static_cast<uint32_t>(address));
  return String(format_ipv4(&network));
}

String sock_error_text() { return String(get_socket_error_text()); }

String sock_local_ips() {
  init_sockets();
  int32_t count = 0;
  char list[4096] = "";
  if (const char* own = list_own_addresses(&count, "|")) {
    // Copied before shutdown_sockets, so the result does not rest on the socket layer's own
    // storage.
    std::snprintf(list, sizeof list, "%s", own);
    if (char* last = std::strrchr(list, '|')) *last = '\0';
  }
  shutdown_sockets();
  return String(count > 0 ? list : "");
}
