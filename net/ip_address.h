// IPv4 endpoints, dotted-quad text, the host's own addresses and name lookup.
//
// An `IpEndpoint` holds its address and port in network byte order (the first
// octet of a dotted quad is the first byte in memory). Address and port both
// 0 stand for "no endpoint": what a failed lookup leaves, and what
// `connect_tcp` and `send_socket` refuse. The texts answered here live in
// buffers of the calling thread's own that its next call of the same
// function overwrites. Every function here may run on several threads at
// once: look-ups go through the reentrant resolver.
#pragma once

#include <cstdint>
#include <string_view>

struct IpEndpoint {
  uint32_t address;
  uint16_t port;
};

IpEndpoint* ip_endpoint_set(IpEndpoint* endpoint, uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint16_t port);
// The address in host byte order: the first octet in the most significant byte.
uint32_t ip_endpoint_address(const IpEndpoint& endpoint);
uint16_t ip_endpoint_port(const IpEndpoint& endpoint);

// "%d.%d.%d.%d" of an address in network byte order, first octet first.
const char* format_ipv4(const void* address);

// The host's non-loopback IPv4 addresses, each followed by `separator`, or
// null when the host name cannot be read or looked up. *count gets their number.
const char* list_own_addresses(int32_t* count, const char* separator);

// Looks `name` up and fills the endpoint with its first address and `port`;
// an empty name means this host (its first non-loopback address, else
// 127.0.0.1). A name that holds a NUL names no host: the lookup would read
// only the part before it. A failed lookup leaves the zero endpoint.
IpEndpoint* resolve_host(IpEndpoint* endpoint, std::string_view name, uint16_t port);
