// Little-endian fields in byte buffers: every file format and network frame
// the runtime reads or writes stores its numbers low byte first, whatever the
// machine's own order.
#pragma once

#include <cstdint>

constexpr uint32_t read_le16(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8; }

constexpr uint32_t read_le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

constexpr void write_le16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

constexpr void write_le32(uint8_t* p, uint32_t v) {
  write_le16(p, v);
  write_le16(p + 2, v >> 16);
}
