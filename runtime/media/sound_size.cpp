// What a sound effect holds once decoded (see sound_size.h).
#include "runtime/media/sound_size.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "runtime/core/little_endian.h"
#include "runtime/core/load_budget.h"
#include "runtime/media/vorbis_setup.h"

namespace {

// What the decoders keep while they work: the WAV reader's records, the
// Vorbis decoder's tables.
constexpr int64_t kWavDecoderBytes = int64_t{64} << 10;
constexpr int64_t kVorbisDecoderBytes = int64_t{256} << 10;

constexpr int64_t kMostBytes = int64_t{1} << 50;

// How far a rate may lie from the mixer's either way (mixer_converts_rate).
constexpr int64_t kMostRateFactor = 8;

// The samples in the file's own format, and the mixer's copy while it
// converts them: the copy grows by a power of two for each doubling of
// the rate, of the channels and of the sample's bytes on the way.
int64_t held_while_converted(int64_t decoded, int32_t rate, int32_t channels, int32_t sample_bytes,
                             const MixerFormat& format) {
  int64_t growth = 1;
  for (int32_t r = rate; r < format.rate; r *= 2) growth *= 2;
  for (int32_t c = channels; c < format.channels; c *= 2) growth *= 2;
  if (sample_bytes < 2) growth *= 2;
  const int64_t most = kMostBytes / (1 + growth);
  return std::min(decoded, most) * (1 + growth);
}

// The mixer converts a rate in steps of doubling or halving, and no more
// than a few: a rate within kMostRateFactor of its own either way.
bool mixer_converts_rate(int64_t rate, const MixerFormat& format) {
  return rate * kMostRateFactor >= format.rate && rate <= int64_t{format.rate} * kMostRateFactor;
}

}  // namespace

const char* wav_format_refusal(const uint8_t* chunk, int64_t length, const MixerFormat& format) {
  if (length < 16) return "a WAV file without its format or its samples";
  const int32_t tag = read_le16(chunk), channels = read_le16(chunk + 2), bits = read_le16(chunk + 14);
  const int64_t rate = read_le32(chunk + 4);
  const bool pcm = tag == 1;
  if (!pcm && tag != 2 && tag != 0x11) return "a WAV of a kind of samples the mixer does not read";
  if (channels < 1 || channels > 8 || rate < 1 || (pcm && bits != 8 && bits != 16)) {
    return "a WAV whose format the mixer does not read";
  }
  if (!mixer_converts_rate(rate, format)) return "a WAV whose rate the mixer cannot convert";
  return nullptr;
}

namespace {

const char* wav_size(const uint8_t* bytes, int32_t size, const MixerFormat& format, int64_t* held) {
  const uint8_t* fmt = nullptr;
  int64_t fmt_length = 0;
  int64_t data = -1;
  for (int64_t at = 12; at + 8 <= size;) {
    const int64_t length = read_le32(bytes + at + 4);
    if (length > size - at - 8) return "a WAV chunk runs past the end of the file";
    if (std::memcmp(bytes + at, "fmt ", 4) == 0 && length >= 16) {
      fmt = bytes + at + 8;
      fmt_length = length;
    } else if (std::memcmp(bytes + at, "data", 4) == 0) {
      data = length;
    }
    at += 8 + length + (length & 1);
  }
  if (!fmt || data < 0) return "a WAV file without its format or its samples";
  if (const char* why = wav_format_refusal(fmt, fmt_length, format)) return why;
  const int32_t tag = read_le16(fmt), channels = read_le16(fmt + 2), align = read_le16(fmt + 12);
  const int32_t bits = read_le16(fmt + 14), per_block = fmt_length >= 20 ? read_le16(fmt + 18) : 0;
  const auto rate = static_cast<int32_t>(read_le32(fmt + 4));
  const bool pcm = tag == 1;
  int64_t decoded = data;
  if (!pcm) {
    // The mixer decodes every ADPCM block to the 16-bit samples its format
    // says it holds: a header of 4 bytes (IMA) or 7 (MS) for each channel,
    // whose first samples it gives, then two samples a byte.
    const int32_t header = tag == 2 ? 7 : 4, header_samples = tag == 2 ? 2 : 1;
    const int64_t room = align - int64_t{header} * channels;
    if (room < 0 || per_block < 1 || per_block > header_samples + room * 2 / channels) {
      return "a WAV whose ADPCM blocks say they hold more samples than they can";
    }
    decoded = (data + align - 1) / align * per_block * channels * 2;
  }
  *held = held_while_converted(decoded, rate, channels, pcm ? bits / 8 : 2, format) + kWavDecoderBytes;
  return nullptr;
}

// The Vorbis reader's view of a block.
struct Block {
  const uint8_t* bytes;
  int64_t size;
  int64_t at;
};

size_t read_block(void* out, size_t unit, size_t count, void* source) {
  Block& block = *static_cast<Block*>(source);
  if (unit == 0) return 0;
  const size_t units = std::min<size_t>(count, static_cast<size_t>(block.size - block.at) / unit);
  std::memcpy(out, block.bytes + block.at, units * unit);
  block.at += static_cast<int64_t>(units * unit);
  return units;
}

int seek_block(void* source, ogg_int64_t offset, int whence) {
  Block& block = *static_cast<Block*>(source);
  const int64_t from = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? block.at : block.size;
  if (offset < -from || offset > block.size - from) return -1;
  block.at = from + offset;
  return 0;
}

long tell_block(void* source) { return static_cast<long>(static_cast<Block*>(source)->at); }

size_t read_setup(void* source, uint8_t* out, size_t n) { return read_block(out, 1, n, source); }

// The decoder's tables (vorbis_setup.h) are charged before it builds them,
// here and again, in the held bytes, while the mixer decodes.
const char* ogg_size(const uint8_t* bytes, int32_t size, const MixerFormat& format, int64_t* held) {
  Block block{bytes, size, 0};
  const int64_t setup = vorbis_setup_bytes(read_setup, &block);
  if (const char* why = vorbis_setup_refusal(setup)) return why;
  if (!load_charge(setup)) return load_refusal_words(load_last_refusal());
  struct Refund {
    int64_t bytes;
    ~Refund() { load_refund(bytes); }
  } refund{setup};
  block.at = 0;
  const ov_callbacks callbacks{read_block, seek_block, nullptr, tell_block};
  OggVorbis_File file;
  if (ov_open_callbacks(&block, &file, nullptr, 0, callbacks) != 0) return "an Ogg file that is no Vorbis sound";
  const ogg_int64_t samples = ov_pcm_total(&file, -1);
  const vorbis_info* info = ov_info(&file, 0);
  const char* why = nullptr;
  if (samples < 0 || !info || info->channels < 1 || info->rate < 1) {
    why = "an Ogg Vorbis sound whose length is not known";
  } else {
    const int64_t decoded = std::min<int64_t>(samples, kMostBytes) * info->channels * 2;
    const int32_t rate = static_cast<int32_t>(std::min<long>(info->rate, 1 << 30));
    *held = held_while_converted(decoded, rate, info->channels, 2, format) + kVorbisDecoderBytes + setup;
  }
  ov_clear(&file);
  return why;
}

}  // namespace

const char* sound_decoded_size(const uint8_t* bytes, int32_t size, const MixerFormat& format, int64_t* held) {
  if (size >= 12 && std::memcmp(bytes, "RIFF", 4) == 0 && std::memcmp(bytes + 8, "WAVE", 4) == 0) {
    return wav_size(bytes, size, format, held);
  }
  if (size >= 4 && std::memcmp(bytes, "OggS", 4) == 0) return ogg_size(bytes, size, format, held);
  return "not a WAV or Ogg Vorbis sound";
}
