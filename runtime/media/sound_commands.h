// The sound-effect commands: effects load into slots and play on the mixer's
// channels.
//
// Slots 0..127 are used: a larger slot number is taken as 127, a negative one
// loads nothing and plays nothing. A sound handle is channel + slot x 256 for
// an effect that started, else the mixer's negative answer.
#pragma once

#include <cstdint>

#include "runtime/core/string_type.h"

// Loads a WAV or Ogg Vorbis file (found regardless of letter case, or
// unpacked from the program's archive) into the slot; the slot is emptied
// first and stays empty when the sound cannot be had. The load keeps to
// SOUND_LOAD_RULE (load_rules.h): what the sound decodes to is known before
// it is decoded, and a sound that decodes to more than its file's bytes
// allow is refused. A failure is one line, can't load "<name>": <why>.
// `buffers` is accepted and has no effect.
void load_sound(const String& name, int32_t slot, int32_t buffers);
// Plays the slot's effect once at volume x 100 percent (cut to 0..100); pan
// -1..1 has no audible effect. The handle, or -1 for an empty slot.
int32_t play_sound(int32_t slot, float pan, float volume);
// 1 while the handle's channel plays anything; 0 for a negative handle.
int32_t is_sound_playing(int32_t handle);
// Stops every channel; the loaded effects stay in their slots.
void stop_all_sounds();
