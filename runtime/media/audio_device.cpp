/*
 * Opens the SDL_mixer device and plays effects on it; each slot owns its decoded chunk until it is
 * freed or replaced.
 */
#include "runtime/media/audio_device.h"

#include <cstdio>

AudioDevice* audio_device = nullptr;
SoundSlot* sound_slots = nullptr;

AudioDevice::AudioDevice() {
  if (Mix_OpenAudio(22050, AUDIO_S16LSB, 2, 256) != 0) {
    std::puts("Can't init audio");
    return;
  }
  Mix_Volume(-1, 128);
  Mix_VolumeMusic(64);
}

AudioDevice::~AudioDevice() { Mix_CloseAudio(); }

void SoundSlot::free_effect() {
  if (effect) Mix_FreeChunk(effect);
  effect = nullptr;
}

int32_t SoundSlot::load(const char* name) {
  free_effect();
  if (name == nullptr) return 1;
  // The final 1 makes the mixer close the source, even when decoding fails.
  if (SDL_RWops* source = SDL_RWFromFile(name, "rb")) effect = Mix_LoadWAV_RW(source, 1);
  return 1;
}

int32_t SoundSlot::load_bytes(const uint8_t* bytes, int32_t size) {
  free_effect();
  if (SDL_RWops* source = SDL_RWFromConstMem(bytes, size)) effect = Mix_LoadWAV_RW(source, 1);
  return 1;
}

int32_t SoundSlot::play(int32_t, int32_t volume_percent) {
  if (effect == nullptr) return -1;
  // 50 gives 50 * 128 / 100 = 64; the volume belongs to the chunk, so plays of it still sounding
  // change too.
  Mix_VolumeChunk(effect, volume_percent * 128 / 100);
  return Mix_PlayChannelTimed(-1, effect, 0, -1);
}

int32_t SoundSlot::is_channel_playing(int32_t channel) {
  // Mix_Playing(-1) would count all channels, so a failed play's -1 must stop here.
  if (channel < 0) return 0;
  return Mix_Playing(channel) != 0 ? 1 : 0;
}

int32_t SoundSlot::halt_all_channels() {
  Mix_HaltChannel(-1);
  return 1;
}
