#include "runtime/media/sound_commands.h"

#include "runtime/core/number_convert.h"
#include "runtime/files/file_names.h"
#include "runtime/files/resource_resolver.h"
#include "runtime/media/audio_device.h"

namespace {

constexpr int32_t highest_sound_slot = 127;

// The slot a command uses, or null for a negative number or before start-up.
SoundSlot* command_slot(int32_t& slot) {
  if (slot < 0 || sound_slots == nullptr) return nullptr;
  if (slot > highest_sound_slot) slot = highest_sound_slot;
  return &sound_slots[slot];
}

}  // namespace

void load_sound(const String& name, int32_t slot, int32_t) {
  SoundSlot* target = command_slot(slot);
  if (target == nullptr) return;
  // The resolver answers the name as it was asked for; the mixer opens
  // names exactly, so the file's own spelling is looked up.
  char resolved[kPathSize];
  char found[kPathSize];
  const bool exists = resolve_resource(asset_resolver, name.data, resolved, 0) == 1 &&
                      find_file_case_insensitive(resolved, found) == 1;
  target->load(exists ? found : nullptr);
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
