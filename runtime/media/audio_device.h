// Sound: the mixer device and the table of sound-effect slots.
//
// The mixer runs at 22050 Hz, signed 16-bit little-endian stereo, with a
// 256-sample buffer; channel volumes are 0..128. The commands use slots
// 0..127 of the 2048 (sound_commands.h). Main thread only.
#pragma once

#include <SDL_mixer.h>

#include <cstdint>

// Opens the mixer for its lifetime ("Can't init audio" when it cannot).
class AudioDevice {
 public:
  AudioDevice();
  ~AudioDevice();
  AudioDevice(const AudioDevice&) = delete;
  AudioDevice& operator=(const AudioDevice&) = delete;
};

// One loaded sound effect, or none.
struct SoundSlot {
  Mix_Chunk* effect = nullptr;

  SoundSlot() = default;
  ~SoundSlot() { free_effect(); }
  SoundSlot(const SoundSlot&) = delete;
  SoundSlot& operator=(const SoundSlot&) = delete;

  void free_effect();
  // Frees the old effect and loads the file (a null name loads nothing); the
  // slot stays empty when the mixer refuses it. Always 1.
  int32_t load(const char* name);
  // As load, from the bytes of a sound file in memory (which the mixer
  // copies as it decodes them).
  int32_t load_bytes(const uint8_t* bytes, int32_t size);
  // Plays the effect once on the first free channel at volume_percent
  // (0..100) of full volume; the channel, or -1 when nothing plays. The pan
  // has no effect on this platform.
  int32_t play(int32_t pan, int32_t volume_percent);
  // 1 while the channel plays anything; 0 for a negative channel.
  static int32_t is_channel_playing(int32_t channel);
  // Stops every channel; 1.
  static int32_t halt_all_channels();
};

inline constexpr int sound_slot_count = 2048;

extern AudioDevice* audio_device;
extern SoundSlot* sound_slots;  // sound_slot_count slots, made with array new
