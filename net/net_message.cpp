// Building and reading session frames (see net_message.h).
#include "net/net_message.h"

#include <cstring>

// Builds session frames in a caller's buffer and puts received ones together again. The value and
// registration builders prepare a small payload and pass it to build_message, which writes header,
// payload and trailer. On the way in, a NetFrameReader is driven in a loop: its caller writes up
// to wanted() bytes at space(), then reports them to took().
bool build_message(NetMessage& message, uint8_t type, uint16_t to, uint16_t from, const void* payload,
                   int32_t length) {
  if (length < 0 || length > NET_MAX_PAYLOAD) return false;
  message.bytes[0] = type;
  message.write_u16(1, static_cast<uint16_t>(length));
  message.write_u16(3, to);
  message.write_u16(5, from);
  if (length > 0) std::memmove(message.bytes + NET_HEADER_SIZE, payload, static_cast<size_t>(length));
  message.bytes[NET_HEADER_SIZE + length] = 0;
  return true;
}

void build_value_message(NetMessage& message, uint8_t type, uint16_t to, uint16_t from, uint16_t value) {
  uint8_t payload[2];
  write_le16(payload, value);
  build_message(message, type, to, from, payload, 2);
}

void copy_name(char name[NET_NAME_SIZE], const char* text) {
  // At most 127 bytes are taken, so at least one zero always follows; a null text gives a field of
  // zeros.
  size_t length = text ? strnlen(text, NET_NAME_SIZE - 1) : 0;
  if (length) std::memcpy(name, text, length);
  std::memset(name + length, 0, NET_NAME_SIZE - length);
}

// Registration record: int32 slot, uint16 id, anonymous, reserved, 128-byte
// name, 12 reserved bytes.
void build_registration(NetMessage& message, int32_t slot, uint16_t id, uint8_t anonymous, uint8_t reserved,
                        const char* name) {
  // 4 + 2 + 1 + 1 + 128 + 12 = 148 bytes; starting from zeros keeps stray stack bytes out of the
  // frame.
  uint8_t record[NET_REGISTRATION_SIZE] = {};
  write_le32(record, static_cast<uint32_t>(slot));
  write_le16(record + 4, id);
  record[6] = anonymous;
  record[7] = reserved;
  copy_name(reinterpret_cast<char*>(record + 8), name);
  build_message(message, NET_REGISTER, NET_ID_HOST, NET_ID_HOST, record, NET_REGISTRATION_SIZE);
}

bool read_registration(const NetMessage& message, uint8_t* anonymous, char name[NET_NAME_SIZE]) {
  if (message.length() < NET_REGISTRATION_SIZE) return false;
  const uint8_t* record = message.bytes + NET_HEADER_SIZE;
  *anonymous = record[6] ? 1 : 0;
  // The name field need not be terminated on the wire.
  char field[NET_NAME_SIZE + 1];
  std::memcpy(field, record + 8, NET_NAME_SIZE);
  field[NET_NAME_SIZE] = '\0';
  copy_name(name, field);
  return true;
}

int32_t NetFrameReader::wanted() const {
  // The shortest frame is 8 bytes, so asking for 8 cannot reach into the next one. With L = 5 the
  // frame is 13 bytes: 8 are wanted first, then 5.
  if (have_ < NET_HEADER_SIZE + 1) return NET_HEADER_SIZE + 1 - have_;
  return frame_.frame_size() - have_;
}

NetFrameReader::Step NetFrameReader::took(int32_t n) {
  have_ += n;
  // The length field is whole once three bytes are in. It is checked before wanted() relies on it,
  // as a larger length would lead writes past the buffer.
  if (have_ >= 3 && frame_.length() > NET_MAX_PAYLOAD) {
    have_ = 0;
    return BAD;
  }
  if (have_ < NET_HEADER_SIZE + 1 || have_ < frame_.frame_size()) return INCOMPLETE;
  frame_.bytes[NET_HEADER_SIZE + frame_.length()] = 0;
  have_ = 0;
  return COMPLETE;
}
