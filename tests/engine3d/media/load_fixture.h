// The fixture the load tests share: a back end over a resolver folder, with
// the sound slots and the audio device a sound load needs for the suite.
#pragma once

#include "runtime/media/audio_device.h"
#include "runtime/media/sound_commands.h"
#include "tests/runtime/files/resolver_fixture.h"
#include "tests/runtime/media/backend_fixture.h"

class LoadTest : public BackendTestOn<ResolverFolderTest> {
 protected:
  static void SetUpTestSuite() {
    BackendTestOn<ResolverFolderTest>::SetUpTestSuite();
    audio_device = new AudioDevice;
    sound_slots = new SoundSlot[sound_slot_count];
  }
  static void TearDownTestSuite() {
    delete[] sound_slots;
    sound_slots = nullptr;
    delete audio_device;
    audio_device = nullptr;
    BackendTestOn<ResolverFolderTest>::TearDownTestSuite();
  }
};
