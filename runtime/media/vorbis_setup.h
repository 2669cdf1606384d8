// What the Vorbis decoder builds from an Ogg file's setup headers, known
// before the decoder sees them. A setup header describes codebooks and
// residues in a few bits each, and the decoder builds tables for them from
// its own heap, outside any load's budget: an ordered codebook of 8 million
// entries takes some 20 bits, and the decoder's tables for it hundreds of
// MB. So every load that hands an Ogg file to the decoder (a sound effect,
// music) first reads the setup header of each of its chained streams here
// and charges what their tables hold.
#pragma once

#include <cstddef>
#include <cstdint>

// The file's bytes as the reckoning reads them, in order: up to `n` bytes
// into `out`, answering how many (0 at the end).
using OggRead = size_t (*)(void* source, uint8_t* out, size_t n);

// The bytes the decoder holds for the codebooks and residues of every
// Vorbis stream in the file and for its channels' buffers, at the sizes the
// decoder takes them (an upper bound); VORBIS_SETUP_DAMAGED for headers the
// decoder would refuse (after it has built what they asked for), or
// VORBIS_SETUP_NO_MEMORY when the reckoning's own memory was refused. A
// file with no Vorbis stream answers 0.
constexpr int64_t VORBIS_SETUP_DAMAGED = -1;
constexpr int64_t VORBIS_SETUP_NO_MEMORY = -2;
int64_t vorbis_setup_bytes(OggRead read, void* source);

// Why a load refuses an Ogg file whose reckoning answered `setup` (a
// refusal above), or null.
inline const char* vorbis_setup_refusal(int64_t setup) {
  return setup == VORBIS_SETUP_NO_MEMORY ? "out of memory"
         : setup < 0                     ? "an Ogg file that is no Vorbis sound"
                                         : nullptr;
}
