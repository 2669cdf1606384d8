// Sound: the mixer device, the sound-effect slots and the music. Until the
// sound commands arrive the mixer is reported as not available: the device
// says "Can't init audio" and every slot stays empty.
#pragma once

#include <SDL_mixer.h>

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
  ~SoundSlot();
  SoundSlot(const SoundSlot&) = delete;
  SoundSlot& operator=(const SoundSlot&) = delete;
};

inline constexpr int sound_slot_count = 2048;

extern AudioDevice* audio_device;
extern SoundSlot* sound_slots;  // sound_slot_count slots, made with array new

// The music playing, and the volume set_music_volume last set (-1.0 when none).
extern Mix_Music* current_music;
extern float remembered_music_volume;

// Forgets the volume and frees the music (which stops it).
void stop_music();
