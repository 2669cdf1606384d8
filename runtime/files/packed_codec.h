// PackedCodec: packs and unpacks archive members.
//
// Mode 1 is the archive member form: a little-endian uint32 holding the
// unpacked size, then an LZO1X stream (packed with LZO1X-1, unpacked with the
// bounds-checking decompressor of liblzo2). Every other mode is the runtime's
// own LZSS: groups of one flag byte (bit 7 first) and up to eight items; a
// clear bit is a literal byte, a set bit a two-byte reference b0 b1 with
// length (b0 & 15) + 2 and distance (b0 >> 4) * 128 + b1 into a 2048-byte
// history ring, and a set bit followed by a single 0 byte ends the stream.
//
// Packed input is untrusted: a mode-1 size beyond what the stream can produce
// (or beyond `packed_size_cap`) is refused before anything is allocated; the
// LZSS decoder stops at the end of its input and refuses references to bytes
// it has not produced. A refused or damaged input answers 0.
//
// `out` comes from load_allocate (load_budget.h): charged to the current
// load while one is; whoever takes it over (`take_out`) frees it with
// load_release().
#pragma once

#include <cstddef>
#include <cstdint>

// The largest member the runtime will unpack.
constexpr int32_t packed_size_cap = 64 << 20;

// Unpacks the member form (mode 1) without a codec record, whose packer's
// table an unpacking does not use: the bytes (from load_allocate; null
// when the input is damaged or refused, `refused` says which) and their
// count.
uint8_t* unpack_member_form(const uint8_t* data, int32_t length, int32_t& out_length, bool& refused);

struct PackedCodec {
  int32_t hash[4096][16];  // packer only: newest input positions per 2-byte key, -1 empty
  uint8_t* out = nullptr;
  int32_t out_length = 0;
  uint8_t ring[2048];      // the last 2048 bytes appended to out
  int16_t ring_index = 0;  // where the next byte enters ring
  int32_t mode = 0;        // 1 = size prefix + LZO1X, else LZSS

  PackedCodec() = default;
  PackedCodec(const PackedCodec&) = delete;
  PackedCodec& operator=(const PackedCodec&) = delete;
  ~PackedCodec() { reset(); }

  void reset();
  int32_t put_byte(uint8_t byte);
  void hash_insert(uint8_t byte0, uint8_t byte1, int32_t position);

  // Both answer the length of `out`, 0 on failure (out_length is then 0).
  int32_t unpack(const uint8_t* data, int32_t length);
  int32_t pack(const uint8_t* data, int32_t length);

  // Hands `out` to the caller (load_release() it); the codec is empty afterwards.
  uint8_t* take_out();
  // Whether the last unpack or pack failed because memory was refused.
  bool refused() const { return refused_; }

 private:
  int32_t unpack_lzo(const uint8_t* data, int32_t length);
  int32_t unpack_lzss(const uint8_t* data, int32_t length);
  int32_t pack_lzo(const uint8_t* data, int32_t length);
  int32_t pack_lzss(const uint8_t* data, int32_t length);
  bool grow_for_one_more();
  void* take(size_t bytes);

  bool refused_ = false;
};
