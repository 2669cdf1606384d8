// IPv4 endpoints, address texts and lookups (see ip_address.h).
#include "net/ip_address.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "net/socket_layer.h"

namespace {

// Fills endpoints and answers address texts. Both lookups, list_own_addresses and resolve_host,
// walk the resolver's results through for_each_address, whose callback returns false to end the
// walk early. Addresses keep network byte order on the way through, so octets can be read straight
// from memory, while ports are swapped when set and when read.
constexpr int ADDRESS_LIST_SIZE = 4096;
// The texts answered here, each thread's own.
thread_local char address_list[ADDRESS_LIST_SIZE];
thread_local char dotted_quad[16];

// The IPv4 addresses of a name, in the order the resolver gives them, handed
// to each(address); false (last error copied) when the name has none. The
// resolver is reentrant: threads may look up names at once.
template <class F>
bool for_each_address(const char* name, F each) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // Without a socket type the resolver may give the same address once for each type, and
  // list_own_addresses would list it repeatedly.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* results = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &results) != 0 || !results) {
    set_socket_last_error(errno);
    return false;
  }
  for (addrinfo* result = results; result; result = result->ai_next) {
    if (!each(reinterpret_cast<const sockaddr_in*>(result->ai_addr)->sin_addr.s_addr)) break;
  }
  freeaddrinfo(results);
  return true;
}

// The addresses of this host's own name.
template <class F>
bool for_each_own_address(F each) {
  char name[256];
  if (gethostname(name, sizeof name) != 0) {
    set_socket_last_error(errno);
    return false;
  }
  // A host name cut to fit the buffer may come back without its NUL.
  name[sizeof name - 1] = '\0';
  return for_each_address(name, each);
}

bool loopback(uint32_t address) { return reinterpret_cast<const uint8_t*>(&address)[0] == 127; }

}  // namespace

IpEndpoint* ip_endpoint_set(IpEndpoint* endpoint, uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint16_t port) {
  const uint8_t octets[4] = {a, b, c, d};
  std::memcpy(&endpoint->address, octets, 4);
  endpoint->port = htons(port);
  return endpoint;
}

uint32_t ip_endpoint_address(const IpEndpoint& endpoint) { return ntohl(endpoint.address); }

uint16_t ip_endpoint_port(const IpEndpoint& endpoint) { return ntohs(endpoint.port); }

const char* format_ipv4(const void* address) {
  const auto* octet = static_cast<const uint8_t*>(address);
  std::snprintf(dotted_quad, sizeof dotted_quad, "%d.%d.%d.%d", octet[0], octet[1], octet[2], octet[3]);
  return dotted_quad;
}

const char* list_own_addresses(int32_t* count, const char* separator) {
  *count = 0;
  // Built apart from address_list, so a failed lookup leaves this thread's previous answer as it
  // was.
  char list[ADDRESS_LIST_SIZE] = "";
  const size_t separator_length = std::strlen(separator);
  size_t total = 0;
  size_t used = 0;
  const bool found = for_each_own_address([&](uint32_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "%s", format_ipv4(&address));
    total += separator_length + std::strlen(text);
    if (total >= ADDRESS_LIST_SIZE) return false;
    if (!loopback(address)) {
      used += std::snprintf(list + used, ADDRESS_LIST_SIZE - used, "%s%s", text, separator);
      ++*count;
    }
    return true;
  });
  if (!found) return nullptr;
  std::memcpy(address_list, list, sizeof list);
  return address_list;
}

IpEndpoint* resolve_host(IpEndpoint* endpoint, std::string_view name, uint16_t port) {
  uint32_t address = 0;
  bool found = false;
  const auto first = [&](uint32_t candidate) {
    address = candidate;
    found = true;
    return false;
  };
  const std::string looked_up(name.empty() ? "127.0.0.1" : name);
  if (name.empty()) {
    for_each_own_address([&](uint32_t candidate) { return loopback(candidate) || first(candidate); });
  }
  if (!found && looked_up.find('\0') == std::string::npos) for_each_address(looked_up.c_str(), first);
  if (found) {
    endpoint->address = address;
    endpoint->port = htons(port);
  } else {
    endpoint->address = 0;
    endpoint->port = 0;
  }
  return endpoint;
}
