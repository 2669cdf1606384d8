#include "loopback_flight.h"

#include <dirent.h>
#include <linux/tcp.h>  // tcp_info with its byte counts
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>

namespace {

tcp_info info_of(int fd) {
  tcp_info info{};
  socklen_t length = sizeof info;
  getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length);
  return info;
}

bool ends(int fd, sockaddr_in& own, sockaddr_in& peer) {
  socklen_t own_length = sizeof own, peer_length = sizeof peer;
  return getsockname(fd, reinterpret_cast<sockaddr*>(&own), &own_length) == 0 && own_length == sizeof own &&
         own.sin_family == AF_INET && getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_length) == 0;
}

bool same(const sockaddr_in& a, const sockaddr_in& b) {
  return a.sin_port == b.sin_port && a.sin_addr.s_addr == b.sin_addr.s_addr;
}

// The descriptor of this process whose connection has `fd`'s ends the other
// way round, or -1.
int other_end(int fd) {
  sockaddr_in own{}, peer{};
  if (!ends(fd, own, peer)) return -1;
  DIR* folder = opendir("/proc/self/fd");
  if (folder == nullptr) return -1;
  int found = -1;
  while (const dirent* entry = readdir(folder)) {
    const int other = std::atoi(entry->d_name);
    sockaddr_in a{}, b{};
    if (entry->d_name[0] != '.' && other != fd && ends(other, a, b) && same(a, peer) && same(b, own)) {
      found = other;
      break;
    }
  }
  closedir(folder);
  return found;
}

// Whether bytes that `from` sent to `to` have not reached it while `to` has
// room for them. Bytes sent into a window that then closed (a probe of a
// full reader, say) wait until the reader reads: they are not on their way.
bool on_its_way(const tcp_info& from, const tcp_info& to) {
  return from.tcpi_bytes_sent - from.tcpi_bytes_retrans != to.tcpi_bytes_received && from.tcpi_snd_wnd > 0;
}

// Whether every byte `to` took from `from` has been acknowledged to `from`
// (the count of acknowledged bytes takes in the connection's first, empty
// one as well).
bool acknowledged(const tcp_info& from, const tcp_info& to) {
  return from.tcpi_bytes_acked >= to.tcpi_bytes_received;
}

}  // namespace

int loopback_other_end(int fd) { return other_end(fd); }

bool loopback_settled(int fd) {
  const int other = other_end(fd);
  if (other < 0) return true;
  const tcp_info mine = info_of(fd), theirs = info_of(other);
  return !loopback_in_flight(fd) && acknowledged(mine, theirs) && acknowledged(theirs, mine);
}

bool loopback_in_flight(int fd) {
  const int other = other_end(fd);
  if (other < 0) return false;
  const tcp_info mine = info_of(fd), theirs = info_of(other);
  return on_its_way(mine, theirs) || on_its_way(theirs, mine);
}
