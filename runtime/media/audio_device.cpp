#include "runtime/media/audio_device.h"

#include <cstdio>

AudioDevice* audio_device = nullptr;
SoundSlot* sound_slots = nullptr;
Mix_Music* current_music = nullptr;
float remembered_music_volume = -1.0f;

AudioDevice::AudioDevice() { std::puts("Can't init audio"); }

AudioDevice::~AudioDevice() {}

SoundSlot::~SoundSlot() {
  if (effect) Mix_FreeChunk(effect);
}

void stop_music() {
  remembered_music_volume = -1.0f;
  if (current_music) Mix_FreeMusic(current_music);
  current_music = nullptr;
}
