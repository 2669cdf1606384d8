// PackedCodec: unpacking untrusted bytes in both modes (the first byte picks
// the mode), and packing the same bytes, which must unpack to themselves.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/files/packed_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  static PackedCodec* codec = new PackedCodec;
  codec->mode = data[0] & 1;
  const uint8_t* bytes = data + 1;
  const int32_t length = static_cast<int32_t>(size - 1);

  const int32_t unpacked = codec->unpack(bytes, length);
  if (unpacked != codec->out_length) std::abort();

  const int32_t packed = codec->pack(bytes, length);
  if (packed == 0) {
    if (codec->mode == 1 || length >= 2) std::abort();  // only LZSS refuses, and only inputs under 2 bytes
    return 0;
  }
  const std::vector<uint8_t> stream(codec->out, codec->out + packed);
  // An empty member unpacks to 0 bytes, which is also the failure answer.
  if (codec->unpack(stream.data(), packed) != length) std::abort();
  if (length > 0 && std::memcmp(codec->out, bytes, static_cast<size_t>(length)) != 0) std::abort();
  codec->reset();
  return 0;
}
