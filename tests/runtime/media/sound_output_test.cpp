// What the mixer actually plays: SDL's disk audio driver writes the mixed
// output to a file, whose samples show the volume an effect was played at.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

#include "runtime/media/audio_device.h"
#include "runtime/media/sound_commands.h"
#include "tests/runtime/files/temp_folder.h"
#include "wav_fixture.h"

namespace {

class SoundOutput : public TempFolderTest {};

// The largest sample magnitude in the driver's output file.
int peak_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  int peak = 0;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const int16_t v = static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8);
    peak = std::max(peak, std::abs(static_cast<int>(v)));
  }
  return peak;
}

TEST_F(SoundOutput, EffectsArePlayedAtTheirVolume) {
  write_test_wav("ting.wav", 50, 10000);
  const struct {
    float volume;
    int peak;
  } cases[] = {{0.4f, 10000 * 51 / 128}, {1.0f, 10000}, {-1.0f, 0}};
  for (const auto& c : cases) {
    const std::string output = (folder_ / "mixed.raw").string();
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "1", 1);
    audio_device = new AudioDevice;
    sound_slots = new SoundSlot[sound_slot_count];
    load_sound("ting.wav", 1, 0);
    const int32_t handle = play_sound(1, 0.0f, c.volume);
    ASSERT_GE(handle, 0);
    // The driver writes as fast as its thread runs; only a failing run waits out the bound.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (is_sound_playing(handle) && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(is_sound_playing(handle), 0);
    delete[] sound_slots;
    sound_slots = nullptr;
    delete audio_device;  // closes the mixer and the output file
    audio_device = nullptr;
    EXPECT_EQ(peak_of(output), c.peak) << c.volume;
  }
  SDL_Quit();
}

}  // namespace
