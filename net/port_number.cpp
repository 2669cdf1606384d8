// The port rule (see port_number.h).
#include "net/port_number.h"

int32_t port_number(int32_t asked, uint16_t default_port) {
  if (asked > 65535) return -1;
  if (asked > 0) return asked;
  if (default_port > 0) return default_port;
  return asked == 0 ? 0 : -1;
}
