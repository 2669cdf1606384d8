// The session's framed message, byte for byte as it travels.
//
// A frame is L + 8 bytes: type (uint8), length L (uint16), to (uint16) and
// from (uint16), all little-endian and packed, then L payload bytes and one
// trailer byte (the NUL of a text payload). L is at most 1024. In memory a
// message is a 1032-byte buffer laid out exactly as the frame; fields are
// read and written byte by byte, never by copying a struct, so the layout is
// the same on every machine.
#pragma once

#include <cstdint>

#include "runtime/core/little_endian.h"

constexpr int32_t NET_HEADER_SIZE = 7;
constexpr int32_t NET_MAX_PAYLOAD = 1024;
constexpr int32_t NET_MESSAGE_SIZE = NET_HEADER_SIZE + NET_MAX_PAYLOAD + 1;
constexpr int32_t NET_REGISTRATION_SIZE = 148;
constexpr int32_t NET_NAME_SIZE = 128;

enum NetMessageType : uint8_t {
  NET_REGISTER = 1,
  NET_REGISTER_ANSWER = 2,
  NET_TEXT = 3,
  NET_REMOVE_PLAYER = 4,
  NET_COUNT_QUERY = 101,
  NET_ID_QUERY = 102,
  NET_NAME_QUERY = 103,
  NET_JOIN_CHECK = 104,
};

// Player ids: 0 the host, 0xFFFF everybody; assigned ids are 1..0xFEFF. The
// other high values are registration states of a local player record.
constexpr uint16_t NET_ID_HOST = 0;
constexpr uint16_t NET_ID_EVERYBODY = 0xFFFF;
constexpr uint16_t NET_ID_QUEUED = 0xFFFE;     // registration waits to be sent
constexpr uint16_t NET_ID_ABANDONED = 0xFFFD;  // sent, its asker gave up; the answer is returned
constexpr uint16_t NET_ID_SENT = 0xFFFC;       // sent, answer awaited
constexpr uint16_t NET_ID_LAST = 0xFEFF;

inline bool net_id_assigned(uint16_t id) { return id >= 1 && id <= NET_ID_LAST; }

struct NetMessage {
  uint8_t bytes[NET_MESSAGE_SIZE];

  uint8_t type() const { return bytes[0]; }
  uint16_t length() const { return read_u16(1); }
  uint16_t to() const { return read_u16(3); }
  uint16_t from() const { return read_u16(5); }
  // The uint16 at payload bytes 0-1 (the value of queries and answers).
  uint16_t value() const { return read_u16(NET_HEADER_SIZE); }
  int32_t frame_size() const { return length() + NET_HEADER_SIZE + 1; }
  const char* text() const { return reinterpret_cast<const char*>(bytes + NET_HEADER_SIZE); }
  void set_to(uint16_t id) { write_u16(3, id); }

  uint16_t read_u16(int32_t at) const { return static_cast<uint16_t>(read_le16(bytes + at)); }
  void write_u16(int32_t at, uint16_t value) { write_le16(bytes + at, value); }
};

// Puts frames together from a byte stream that may split them anywhere. The
// reader asks for exactly the bytes the current frame still lacks, so it never
// reads into the next frame.
class NetFrameReader {
 public:
  enum Step { INCOMPLETE, COMPLETE, BAD };

  // Where the next bytes go and how many the frame still lacks (at least 1).
  uint8_t* space() { return frame_.bytes + have_; }
  int32_t wanted() const;
  // Takes n bytes written at space(). COMPLETE: frame() holds a whole frame,
  // its payload terminated, until bytes are next written at space(). BAD: a
  // length above 1024, after which the stream cannot be followed.
  Step took(int32_t n);
  const NetMessage& frame() const { return frame_; }

 private:
  NetMessage frame_;
  int32_t have_ = 0;
};

// Header, payload and a NUL trailer; false (and nothing written) when the
// payload does not fit a frame.
bool build_message(NetMessage& message, uint8_t type, uint16_t to, uint16_t from, const void* payload,
                   int32_t length);
// A frame whose payload is one uint16 (queries by index or id, count, id and join answers).
void build_value_message(NetMessage& message, uint8_t type, uint16_t to, uint16_t from, uint16_t value);
// A register frame (type 1, to 0, from 0) carrying the 148-byte registration
// record; the name is cut to 127 bytes.
void build_registration(NetMessage& message, int32_t slot, uint16_t id, uint8_t anonymous, uint8_t reserved,
                        const char* name);

// Reads a registration record; false when the frame is too short to hold one.
// The name comes back terminated, at most 127 bytes.
bool read_registration(const NetMessage& message, uint8_t* anonymous, char name[NET_NAME_SIZE]);

// Copies at most 127 bytes of a text into a name field and terminates it.
void copy_name(char name[NET_NAME_SIZE], const char* text);
