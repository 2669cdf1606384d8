/*
 * Packs and unpacks byte blocks in two formats, chosen by `mode`: a size-prefixed LZO stream
 * handled by the library, or an LZSS stream coded here. Both LZSS directions append through
 * put_byte, which also feeds the history ring that the decoder copies from. Each pack or unpack
 * first releases the previous output, so a result must be used or taken before the next call.
 * Failures leave no output, and `refused_` tells refused memory from bad input.
 */
#include "runtime/files/packed_codec.h"

#include <lzo/lzo1x.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "runtime/core/little_endian.h"
#include "runtime/core/load_budget.h"

namespace {

bool lzo_ready() {
  // Initialised once, on first use; a failure is remembered for the rest of the process.
  static const bool ready = lzo_init() == LZO_E_OK;
  return ready;
}

// An LZO1X instruction turns one input byte into at most 255 output bytes
// (a run of zero length-extension bytes), so a stream of n bytes cannot
// produce more than this; a larger size prefix is a lie.
uint64_t lzo_output_bound(int32_t stream_length) {
  // Widened before multiplying, so no length overflows; a 10-byte stream is allowed 6656 bytes.
  return static_cast<uint64_t>(stream_length) * 256 + 4096;
}

// One LZSS group as the packer builds it: the flag byte and up to eight
// items of one or two bytes.
struct LzssGroup {
  // The flag byte precedes its items in the output but is known only once they are chosen, so the
  // group is held back here. Eight two-byte references fill `items` exactly.
  uint8_t flags = 0;
  uint8_t items[16];
  int32_t item_bytes = 0;
  int32_t item_count = 0;
};

}  // namespace

// Ring contents may stay: the decoder refuses distances beyond `out_length`, so bytes of an
// earlier run are not reached.
void PackedCodec::reset() {
  load_release(out);
  out = nullptr;
  out_length = 0;
  ring_index = 0;
}

uint8_t* PackedCodec::take_out() {
  uint8_t* taken = out;
  out = nullptr;
  out_length = 0;
  return taken;
}

// The buffer grows in steps of 1024 bytes (plus 8 spare): a new block is
// needed whenever the length reaches a multiple of 1024.
bool PackedCodec::grow_for_one_more() {
  if (out_length % 1024 != 0) return true;
  // Testing only at multiples of 1024 is exact, because the cap is itself such a multiple.
  if (out_length >= packed_size_cap) return false;
  // Kept apart from `out` until it succeeds, so on refusal the old pointer is still there for
  // reset() to release.
  auto* grown = static_cast<uint8_t*>(load_reallocate(out, static_cast<size_t>(out_length) + 1032));
  if (!grown) {
    refused_ = true;
    return false;
  }
  out = grown;
  return true;
}

// Answers the new length, or 0 when the output cannot grow.
int32_t PackedCodec::put_byte(uint8_t byte) {
  if (!grow_for_one_more()) return 0;
  out[out_length++] = byte;
  ring[ring_index] = byte;
  ring_index = static_cast<int16_t>((ring_index + 1) & 2047);
  return out_length;
}

void PackedCodec::hash_insert(uint8_t byte0, uint8_t byte1, int32_t position) {
  // Only the low six bits of each byte count, so 0x41 and 0x01 share a key; a bucket entry is a
  // candidate that must still be compared.
  int32_t* bucket = hash[((byte0 & 63) << 6) | (byte1 & 63)];
  // Drops the oldest of the sixteen and keeps the bucket newest first, an order the search in
  // pack_lzss relies on.
  std::memmove(bucket + 1, bucket, 15 * sizeof(int32_t));
  bucket[0] = position;
}

// A block of the codec's own; a refusal is noted.
void* PackedCodec::take(size_t bytes) {
  void* block = load_allocate(bytes);
  if (!block) refused_ = true;
  return block;
}

int32_t PackedCodec::unpack(const uint8_t* data, int32_t length) {
  reset();
  refused_ = false;
  if (!data || length < 0) return 0;
  return mode == 1 ? unpack_lzo(data, length) : unpack_lzss(data, length);
}

int32_t PackedCodec::pack(const uint8_t* data, int32_t length) {
  reset();
  refused_ = false;
  if (!data || length < 0) return 0;
  return mode == 1 ? pack_lzo(data, length) : pack_lzss(data, length);
}

uint8_t* unpack_member_form(const uint8_t* data, int32_t length, int32_t& out_length, bool& refused) {
  out_length = 0;
  refused = false;
  if (!data || length < 4 || !lzo_ready()) return nullptr;
  const uint32_t size = read_le32(data);
  if (size > static_cast<uint32_t>(packed_size_cap) || size > lzo_output_bound(length - 4)) return nullptr;
  // An empty member still gets a block, so null keeps meaning failure.
  auto* out = static_cast<uint8_t*>(load_allocate(size ? size : 1));
  if (!out) {
    refused = true;
    return nullptr;
  }
  // Holds the room in `out` going in and the bytes written coming back, so a stream shorter than
  // its prefix claims reports its real length.
  lzo_uint produced = size;
  const int result = lzo1x_decompress_safe(data + 4, static_cast<lzo_uint>(length - 4), out, &produced, nullptr);
  if (result != LZO_E_OK) {
    load_release(out);
    return nullptr;
  }
  out_length = static_cast<int32_t>(produced);
  return out;
}

int32_t PackedCodec::unpack_lzo(const uint8_t* data, int32_t length) {
  int32_t produced = 0;
  out = unpack_member_form(data, length, produced, refused_);
  out_length = out ? produced : 0;
  return out_length;
}

int32_t PackedCodec::unpack_lzss(const uint8_t* data, int32_t length) {
  int32_t in = 0;
  auto fail = [this] {
    reset();
    return 0;
  };
  for (;;) {
    if (in >= length) return fail();
    const uint8_t flags = data[in++];
    for (int bit = 7; bit >= 0; --bit) {
      if (in >= length) return fail();  // the stream ends without its end code
      if (!((flags >> bit) & 1)) {
        if (!put_byte(data[in++])) return fail();
        continue;
      }
      const uint8_t b0 = data[in++];
      // No clash with a real reference: the packer's shortest is 3 bytes, which makes the low four
      // bits at least 1.
      if (b0 == 0) return out_length;
      if (in >= length) return fail();
      const uint8_t b1 = data[in++];
      // For example, 0x13 then 5 means 5 bytes from 133 back: 3 + 2, and 1 * 128 + 5.
      const int32_t count = (b0 & 15) + 2;
      const int32_t distance = (b0 >> 4) * 128 + b1;
      if (distance == 0 || distance > out_length) return fail();  // before the output's start
      for (int32_t i = 0; i < count; ++i) {
        // Copied one byte at a time because `ring_index` moves with each put; distance 1 with
        // count 5 repeats the last byte five times.
        if (!put_byte(ring[(ring_index - distance) & 2047])) return fail();
      }
    }
  }
}

int32_t PackedCodec::pack_lzo(const uint8_t* data, int32_t length) {
  if (!lzo_ready()) return 0;
  // LZO1X-1's worst case for incompressible input, plus the size prefix.
  const size_t capacity = 4 + static_cast<size_t>(length) + static_cast<size_t>(length) / 16 + 64 + 3;
  out = static_cast<uint8_t*>(take(capacity));
  void* work = out ? take(LZO1X_1_MEM_COMPRESS) : nullptr;
  if (!out || !work) {
    load_release(work);
    reset();
    return 0;
  }
  write_le32(out, static_cast<uint32_t>(length));
  lzo_uint packed = 0;
  const int result = lzo1x_1_compress(data, static_cast<lzo_uint>(length), out + 4, &packed, work);
  load_release(work);
  if (result != LZO_E_OK || packed + 4 > static_cast<lzo_uint>(INT32_MAX)) {
    reset();
    return 0;
  }
  out_length = static_cast<int32_t>(packed + 4);
  return out_length;
}

int32_t PackedCodec::pack_lzss(const uint8_t* data, int32_t length) {
  // The first key below needs two bytes.
  if (length < 2) return 0;
  // -1 lies below any window start, so an unused slot ends the bucket scan.
  std::fill(&hash[0][0], &hash[0][0] + 4096 * 16, -1);
  LzssGroup group;
  bool ok = true;
  auto flush = [&] {
    // Once a put fails, `ok` stays false and later puts are skipped, so the output never has a
    // gap.
    ok = ok && put_byte(group.flags);
    for (int32_t i = 0; i < group.item_bytes; ++i) ok = ok && put_byte(group.items[i]);
    group = LzssGroup();
  };
  auto end_item = [&] {
    if (++group.item_count == 8) flush();
  };
  auto literal = [&](uint8_t byte) {
    group.items[group.item_bytes++] = byte;
    end_item();
  };
  auto reference = [&](int32_t count, int32_t distance) {
    // Must come before end_item advances the count; the third item, with count 2, sets 0x20.
    group.flags |= static_cast<uint8_t>(0x80 >> group.item_count);
    group.items[group.item_bytes++] = static_cast<uint8_t>(((distance >> 7) << 4) | (count - 2));
    group.items[group.item_bytes++] = static_cast<uint8_t>(distance & 127);
    end_item();
  };

  hash_insert(data[0], data[1], 0);
  literal(data[0]);
  int32_t cur = 1;
  while (cur < length && ok) {
    const int32_t left = length - cur;
    int32_t best_length = 0;
    int32_t best_position = 0;
    if (left >= 3) {  // shorter rests cannot hold a reference; their key would read past the input
      // Four bits hold count - 2, so 17 is the longest reference; likewise 2047 is the farthest
      // distance that four high and seven low bits can hold.
      const int32_t limit = std::min(17, left);
      const int32_t window = std::max(cur - 2047, 0);
      // Answers true when nothing longer can be found.
      auto visit = [&](int32_t position) {
        // A match may run past `cur` into the bytes being coded, since the decoder reproduces such
        // overlaps.
        int32_t n = 0;
        while (n < limit && data[position + n] == data[cur + n]) ++n;
        // Strictly longer, so among equal matches the nearest one, visited first, wins.
        if (n > best_length) {
          best_length = n;
          best_position = position;
        }
        return best_length == limit;
      };
      const int32_t* bucket = hash[((data[cur] & 63) << 6) | (data[cur + 1] & 63)];
      int32_t i = 0;
      bool done = false;
      for (; i < 16 && !done; ++i) {
        // Positions only get older from here on.
        if (bucket[i] < window) break;
        done = visit(bucket[i]);
      }
      // A full bucket may have pushed out positions still inside the window, so the search goes on
      // byte by byte from the oldest one kept.
      if (i == 16 && !done) {
        for (int32_t position = bucket[15]; position >= window && !visit(position); --position) {
        }
      }
    }
    if (best_length < 3) {
      literal(data[cur]);
      if (left >= 2) hash_insert(data[cur], data[cur + 1], cur);
      ++cur;
    } else {
      reference(best_length, cur - best_position);
      // Covered positions are entered too, in rising order, so later matches can start inside this
      // one and buckets stay sorted.
      for (int32_t k = 0; k < best_length; ++k) {
        if (cur + k + 1 < length) hash_insert(data[cur + k], data[cur + k + 1], cur + k);
      }
      cur += best_length;
    }
  }
  // With no group open, the end code needs a flag byte of its own; the decoder reads its first set
  // bit, then the 0, and stops.
  if (group.item_count == 0) {
    ok = ok && put_byte(0xFF) && put_byte(0);
  } else {
    // The end code takes the next free bit, so three pending items add 0x10. There is room, as a
    // group of eight is flushed at once, and the 0 must follow the flushed items.
    group.flags |= static_cast<uint8_t>(0x80 >> group.item_count);
    flush();
    ok = ok && put_byte(0);
  }
  if (!ok) {
    reset();
    return 0;
  }
  return out_length;
}
