#include "runtime/media/sound_commands.h"

#include <cstring>
#include <memory>

#include "runtime/core/load_rules.h"
#include "runtime/core/number_convert.h"
#include "runtime/files/file_names.h"
#include "runtime/files/file_stream.h"
#include "runtime/files/resource_resolver.h"
#include "runtime/media/audio_device.h"
#include "runtime/media/sound_size.h"

namespace {

constexpr int32_t highest_sound_slot = 127;

// The slot a command uses, or null for a negative number or before start-up.
SoundSlot* command_slot(int32_t& slot) {
  if (slot < 0 || sound_slots == nullptr) return nullptr;
  if (slot > highest_sound_slot) slot = highest_sound_slot;
  return &sound_slots[slot];
}

bool mixer_open() {
  int rate = 0, channels = 0;
  Uint16 format = 0;
  return Mix_QuerySpec(&rate, &format, &channels) != 0;
}

// The mixer's format, as it was opened (its defaults before).
MixerFormat mixer_format() {
  MixerFormat format;
  int rate = 0, channels = 0;
  Uint16 samples = 0;
  if (Mix_QuerySpec(&rate, &samples, &channels) != 0 && rate > 0 && channels > 0) {
    format.rate = rate;
    format.channels = channels;
  }
  return format;
}

// One load of a sound into the slot: the file's bytes (an archive member's
// block where it lies, a file read whole into a block they fund), what
// they decode to charged before the mixer decodes them. Why it failed, or
// null; the resolver and the open say their own.
const char* read_sound(const char* name, SoundSlot& target, const LoadScope& scope, bool& said) {
  char resolved[kPathSize];
  FileStream stream;
  said = true;
  if (!resolve_resource(asset_resolver, name, resolved, 1) || !stream_open(stream, resolved)) return nullptr;
  // With no sound device open no load can be told from a bad one: that is
  // said once, by the first load, and no file is blamed.
  if (!mixer_open()) {
    static bool told = false;
    said = told;
    told = true;
    return "there is no sound device";
  }
  said = false;
  const int32_t size = stream.size;
  uint8_t* block;
  const uint8_t* bytes = stream_read_rest(stream, &block);
  const std::unique_ptr<uint8_t, decltype(&load_release)> file_bytes(block, load_release);
  if (!bytes) return scope.refused() ? scope.refusal_reason() : "it could not be read whole";
  int64_t decoded = 0;
  if (const char* why = sound_decoded_size(bytes, size, mixer_format(), &decoded)) return why;
  if (!load_charge(decoded)) return scope.refusal_reason();
  target.load_bytes(bytes, size);
  load_refund(decoded);
  if (target.effect) return nullptr;
  // The mixer's words for memory it could not have are the load's.
  return std::strstr(Mix_GetError(), "Out of memory") ? "out of memory" : "the mixer refused it";
}

}  // namespace

void load_sound(const String& name, int32_t slot, int32_t) {
  SoundSlot* target = command_slot(slot);
  if (target == nullptr) return;
  // What the slot held goes before the load begins: it was another load's.
  target->free_effect();
  const LoadScope scope(SOUND_LOAD_RULE);
  bool said = false;
  if (const char* why = read_sound(name.data, *target, scope, said); why && !said) {
    report_load_failure(name.data, why);
  }
}

int32_t play_sound(int32_t slot, float pan, float volume) {
  SoundSlot* source = command_slot(slot);
  if (source == nullptr) return -1;
  const float clamped_pan = pan < -1.0f ? -1.0f : pan > 1.0f ? 1.0f : pan;
  const int32_t pan_value = saturate_to_int32(clamped_pan * 255.0f);
  const double percent_value = static_cast<double>(volume) * 100.0;
  int32_t percent = percent_value >= 100.0 ? 100 : saturate_to_int32(percent_value);
  if (percent < 0) percent = 0;
  const int32_t channel = source->play(pan_value, percent);
  return channel >= 0 ? channel + slot * 256 : channel;
}

int32_t is_sound_playing(int32_t handle) {
  if (handle < 0) return 0;
  return SoundSlot::is_channel_playing(handle & 0xFF);
}

void stop_all_sounds() {
  // Each halt stops every channel, so one does the work of all 128 slots.
  SoundSlot::halt_all_channels();
}
