// IPv4 endpoints, address texts and lookups (see ip_address.h).
#include "net/ip_address.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "net/socket_layer.h"

namespace {

constexpr int ADDRESS_LIST_SIZE = 4096;
char address_list[ADDRESS_LIST_SIZE];
char dotted_quad[16];

// gethostbyname, taking the first IPv4 address of the entry.
bool lookup(const char* name, uint32_t& address) {
  hostent* entry = gethostbyname(name);
  if (!entry || entry->h_addrtype != AF_INET || entry->h_length != 4 || !entry->h_addr_list[0]) return false;
  std::memcpy(&address, entry->h_addr_list[0], 4);
  return true;
}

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
  if (gethostname(address_list, 256) != 0) {
    set_socket_last_error(errno);
    return nullptr;
  }
  address_list[255] = '\0';
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* results = nullptr;
  if (getaddrinfo(address_list, nullptr, &hints, &results) != 0) {
    set_socket_last_error(errno);
    return nullptr;
  }
  address_list[0] = '\0';
  const size_t separator_length = std::strlen(separator);
  size_t total = 0;
  size_t used = 0;
  for (addrinfo* result = results; result; result = result->ai_next) {
    const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(result->ai_addr);
    const char* text = format_ipv4(&ipv4->sin_addr.s_addr);
    total += separator_length + std::strlen(text);
    if (total >= ADDRESS_LIST_SIZE) break;
    if (std::strncmp(text, "127.", 4) == 0) continue;
    used += std::snprintf(address_list + used, ADDRESS_LIST_SIZE - used, "%s%s", text, separator);
    ++*count;
  }
  freeaddrinfo(results);
  return address_list;
}

IpEndpoint* resolve_host(IpEndpoint* endpoint, const char* name, uint16_t port) {
  uint32_t address = 0;
  bool found = false;
  if (!name || !*name) {
    int32_t count = 0;
    const char* own = list_own_addresses(&count, "\n");
    if (own && count > 0) {
      char first[1024];
      std::snprintf(first, sizeof first, "%s", own);
      first[std::strcspn(first, "\n")] = '\0';
      found = lookup(first, address);
    }
    name = "127.0.0.1";
  }
  if (!found) found = lookup(name, address);
  if (found) {
    endpoint->address = address;
    endpoint->port = htons(port);
  } else {
    endpoint->address = 0;
    endpoint->port = 0;
    set_socket_last_error(errno);
  }
  return endpoint;
}
