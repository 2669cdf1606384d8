// Reckons what the Vorbis decoder's setup holds (see vorbis_setup.h). The
// figures follow the decoder's allocations: a codebook keeps a length per
// entry and its quantized values, and once decoding begins a code, a
// position, a length and its values for every used entry, with a first
// lookup table of at most as many words; a residue keeps a map of its
// partition words, each of its phrase book's dimensions; each channel
// keeps a few buffers of the long block's samples.
#include "runtime/media/vorbis_setup.h"

#include <ogg/ogg.h>

#include <cstring>

namespace {

// Each block the decoder takes costs its bookkeeping besides.
constexpr int64_t kBlockBytes = 64;

struct Book {
  int64_t entries = 0;
  int64_t dimensions = 0;
};

// The largest v with v^dimensions <= entries (the decoder's lattice values).
int64_t lattice_values(int64_t entries, int64_t dimensions) {
  int64_t v = 1;
  const auto fits = [&](int64_t candidate) {
    int64_t product = 1;
    for (int64_t d = 0; d < dimensions; ++d) {
      if (product > entries / candidate) return false;
      product *= candidate;
    }
    return true;
  };
  for (int64_t step = int64_t{1} << 24; step > 0; step >>= 1) {
    if (fits(v + step)) v += step;
  }
  return v;
}

int bits_of(int64_t n) {
  int bits = 0;
  while (n >> bits) ++bits;
  return bits;
}

// Reads `bits` bits; false when the packet ends first.
bool take(oggpack_buffer& b, int bits, int64_t& value) {
  value = bits == 0 ? 0 : oggpack_read(&b, bits);
  return value >= 0;
}

// One codebook's static and decoding tables; -1 for one the decoder refuses.
int64_t codebook_bytes(oggpack_buffer& b, Book& book) {
  int64_t sync, ordered, used = 0;
  if (!take(b, 24, sync) || sync != 0x564342 || !take(b, 16, book.dimensions) || !take(b, 24, book.entries) ||
      bits_of(book.dimensions) + bits_of(book.entries) > 24 || !take(b, 1, ordered)) {
    return -1;
  }
  if (ordered) {
    int64_t length;
    if (!take(b, 5, length)) return -1;
    for (int64_t i = 0; i < book.entries;) {
      int64_t n;
      if (!take(b, bits_of(book.entries - i), n) || n > book.entries - i) return -1;
      i += n;
      used += n;
    }
  } else {
    int64_t sparse, flag = 1, length;
    if (!take(b, 1, sparse)) return -1;
    for (int64_t i = 0; i < book.entries; ++i) {
      if (sparse && !take(b, 1, flag)) return -1;
      if (flag && !take(b, 5, length)) return -1;
      used += flag;
    }
  }
  int64_t map, values = 0, word;
  if (!take(b, 4, map) || map > 2) return -1;
  if (map > 0) {
    int64_t ignored, quant_bits;
    if (book.dimensions < 1 || !take(b, 32, ignored) || !take(b, 32, ignored) || !take(b, 4, quant_bits) ||
        !take(b, 1, ignored)) {
      return -1;
    }
    values = map == 1 ? lattice_values(book.entries, book.dimensions) : book.entries * book.dimensions;
    for (int64_t v = 0; v < values; ++v) {
      if (!take(b, static_cast<int>(quant_bits) + 1, word)) return -1;
    }
  }
  const int64_t per_used = 4 + 4 + 4 + 1 + 4 + 8 + (map > 0 ? 4 * book.dimensions : 0);
  return 8 * kBlockBytes + book.entries + 8 * values + used * per_used;
}

// Skips a floor; false for one the decoder refuses.
bool skip_floor(oggpack_buffer& b) {
  int64_t type, v;
  if (!take(b, 16, type) || type > 1) return false;
  if (type == 0) {
    int64_t books;
    if (!take(b, 8, v) || !take(b, 16, v) || !take(b, 16, v) || !take(b, 6, v) || !take(b, 8, v) ||
        !take(b, 4, books)) {
      return false;
    }
    for (int64_t k = 0; k <= books; ++k) {
      if (!take(b, 8, v)) return false;
    }
    return true;
  }
  int64_t partitions, most_class = -1, class_of[32], dimensions[16];
  if (!take(b, 5, partitions)) return false;
  for (int64_t p = 0; p < partitions; ++p) {
    if (!take(b, 4, class_of[p])) return false;
    if (class_of[p] > most_class) most_class = class_of[p];
  }
  for (int64_t c = 0; c <= most_class; ++c) {
    int64_t subclasses;
    if (!take(b, 3, dimensions[c]) || !take(b, 2, subclasses)) return false;
    ++dimensions[c];
    if (subclasses && !take(b, 8, v)) return false;
    for (int64_t s = 0; s < (int64_t{1} << subclasses); ++s) {
      if (!take(b, 8, v)) return false;
    }
  }
  int64_t range_bits;
  if (!take(b, 2, v) || !take(b, 4, range_bits)) return false;
  for (int64_t p = 0; p < partitions; ++p) {
    for (int64_t d = 0; d < dimensions[class_of[p]]; ++d) {
      if (!take(b, static_cast<int>(range_bits), v)) return false;
    }
  }
  return true;
}

// One setup packet's tables; -1 for one the decoder refuses.
int64_t setup_bytes(ogg_packet& packet) {
  oggpack_buffer b;
  oggpack_readinit(&b, packet.packet, packet.bytes);
  int64_t v, count;
  for (int k = 0; k < 7; ++k) take(b, 8, v);
  if (!take(b, 8, count)) return -1;
  Book books[256];
  int64_t total = 0;
  for (int64_t k = 0; k <= count; ++k) {
    const int64_t bytes = codebook_bytes(b, books[k]);
    if (bytes < 0) return -1;
    total += bytes;
  }
  if (!take(b, 6, count)) return -1;
  for (int64_t k = 0; k <= count; ++k) {
    if (!take(b, 16, v)) return -1;
  }
  if (!take(b, 6, count)) return -1;
  for (int64_t k = 0; k <= count; ++k) {
    if (!skip_floor(b)) return -1;
  }
  if (!take(b, 6, count)) return -1;
  for (int64_t k = 0; k <= count; ++k) {
    int64_t type, partitions, group_book;
    if (!take(b, 16, type) || type > 2 || !take(b, 24, v) || !take(b, 24, v) || !take(b, 24, v) ||
        !take(b, 6, partitions) || !take(b, 8, group_book)) {
      return -1;
    }
    ++partitions;
    int64_t sets = 0;
    for (int64_t p = 0; p < partitions; ++p) {
      int64_t low, high = 0, more;
      if (!take(b, 3, low) || !take(b, 1, more) || (more && !take(b, 5, high))) return -1;
      sets += __builtin_popcountll(static_cast<uint64_t>(low | high << 3));
    }
    for (int64_t s = 0; s < sets; ++s) {
      if (!take(b, 8, v)) return -1;
    }
    // The decoder's map of partition words: partitions^dimensions of them,
    // never more than the phrase book's entries, each of its dimensions.
    const Book& phrases = books[group_book];
    int64_t words = 1;
    for (int64_t d = 0; d < phrases.dimensions && words <= phrases.entries; ++d) words *= partitions;
    if (phrases.dimensions < 1 || words > phrases.entries) return -1;
    total += 4 * kBlockBytes + words * (8 + 4 * phrases.dimensions);
  }
  return total;
}

}  // namespace

int64_t vorbis_setup_bytes(OggRead read, void* source) {
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  ogg_stream_state stream;
  bool following = false;  // a stream whose headers are still to come
  int64_t packets = 0, total = 0;
  for (bool more = true; more && total >= 0;) {
    ogg_page page;
    const int found = ogg_sync_pageout(&sync, &page);
    if (found == 0) {
      char* buffer = ogg_sync_buffer(&sync, 4096);
      if (!buffer) total = VORBIS_SETUP_NO_MEMORY;
      const size_t n = buffer ? read(source, reinterpret_cast<uint8_t*>(buffer), 4096) : 0;
      more = n > 0;
      ogg_sync_wrote(&sync, static_cast<long>(n));
      continue;
    }
    if (found < 0) continue;
    // The decoder takes the first Vorbis stream that begins at a group of
    // streams' start, and each chained after it.
    if (ogg_page_bos(&page) && !following) {
      if (ogg_stream_init(&stream, ogg_page_serialno(&page)) != 0) {
        total = VORBIS_SETUP_NO_MEMORY;
        break;
      }
      following = true;
      packets = 0;
    }
    if (!following || ogg_page_serialno(&page) != stream.serialno) continue;
    if (ogg_stream_pagein(&stream, &page) != 0 && ogg_stream_check(&stream) != 0) {
      total = VORBIS_SETUP_NO_MEMORY;
      break;
    }
    for (ogg_packet packet; following && ogg_stream_packetout(&stream, &packet) > 0;) {
      ++packets;
      const bool vorbis = packet.bytes >= 7 && std::memcmp(packet.packet + 1, "vorbis", 6) == 0;
      if (packets == 1 && !(vorbis && packet.packet[0] == 1 && packet.bytes >= 30)) {
        ogg_stream_clear(&stream);
        following = false;
      } else if (packets == 1) {
        // Each channel's buffers of a long block, and the transforms' tables.
        const int64_t channels = packet.packet[11], long_block = int64_t{1} << (packet.packet[28] >> 4);
        total += (channels * 16 + 16) * long_block + 16 * kBlockBytes;
      } else if (packets == 3) {
        const int64_t bytes = vorbis && packet.packet[0] == 5 ? setup_bytes(packet) : -1;
        total = bytes < 0 ? VORBIS_SETUP_DAMAGED : total + bytes;
        ogg_stream_clear(&stream);
        following = false;
      }
    }
  }
  if (following) ogg_stream_clear(&stream);
  ogg_sync_clear(&sync);
  return total;
}
