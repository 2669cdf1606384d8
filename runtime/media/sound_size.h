// What a sound effect holds once the mixer has it, known before it is
// decoded: a WAV file (RIFF "WAVE": PCM, MS or IMA ADPCM) from its chunks,
// an Ogg Vorbis file from its streams' sample counts. The bytes a sound
// decodes to are what the load charges (SOUND_LOAD_RULE of load_rules.h)
// before the mixer takes them, so a small file that decodes to far more
// than its rule allows is refused instead of decoded.
//
// The count holds the samples decoded in the file's own format and the
// mixer's copy of them in its format (rate, 16-bit samples, channels)
// while it converts them, plus the decoder's own state. Every chunk of a
// WAV file must lie inside the file, as the mixer reads each whole.
#pragma once

#include <cstdint>

// The mixer's format: samples a second and channels.
struct MixerFormat {
  int32_t rate = 22050;
  int32_t channels = 2;
};

// Why the mixer must not be given samples in the format that a WAV's "fmt "
// chunk states (its body, `chunk[0 .. length)`), or null: a kind of samples
// it does not read (PCM of 8 or 16 bits, MS or IMA ADPCM; 1 to 8 channels)
// or a rate it cannot convert. The mixer's converter would run past its
// buffers on such a format, so no load hands it one.
const char* wav_format_refusal(const uint8_t* chunk, int64_t length, const MixerFormat& format);

// The bytes the sound `bytes[0 .. size)` holds while the mixer decodes it
// into `format`, into `held`; null, or why it is refused (a kind of file
// the effects do not read, a damaged header).
const char* sound_decoded_size(const uint8_t* bytes, int32_t size, const MixerFormat& format, int64_t* held);
