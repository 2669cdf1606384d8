// Sound effects and music on the real mixer (SDL's dummy audio driver plays
// in real time, so sounds end).
#include "runtime/media/sound_commands.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "runtime/media/audio_device.h"
#include "runtime/media/music_commands.h"
#include "tests/runtime/files/temp_folder.h"
#include "wav_fixture.h"

namespace {

// Polls until the condition holds or twenty seconds have passed: the mixer's
// thread may run late on a busy machine, and only a failing run waits it out.
template <class Condition>
bool eventually(Condition condition) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Holds the mixer still: while the audio is locked no sound moves on, so a
// 50 ms sound just started is still playing however late this thread runs.
class MixerHeld {
 public:
  MixerHeld() { SDL_LockAudio(); }
  ~MixerHeld() { SDL_UnlockAudio(); }
  MixerHeld(const MixerHeld&) = delete;
  MixerHeld& operator=(const MixerHeld&) = delete;
};

class Sound : public TempFolderTest {
 protected:
  static void SetUpTestSuite() {
    audio_device = new AudioDevice;
    sound_slots = new SoundSlot[sound_slot_count];
  }
  static void TearDownTestSuite() {
    stop_music();
    delete[] sound_slots;
    sound_slots = nullptr;
    delete audio_device;
    audio_device = nullptr;
    SDL_Quit();
  }
  void SetUp() override {
    TempFolderTest::SetUp();
    write_test_wav("ting.wav", 50, 10000);
  }
  void TearDown() override {
    stop_all_sounds();
    stop_music();
    for (int slot = 0; slot < 128; ++slot) sound_slots[slot].free_effect();
    TempFolderTest::TearDown();
  }
  static int chunk_volume(int slot) { return Mix_VolumeChunk(sound_slots[slot].effect, -1); }
};

TEST_F(Sound, PlayVolumesAndHandles) {
  load_sound("ting.wav", 1, 0);
  ASSERT_NE(sound_slots[1].effect, nullptr);
  const struct {
    float volume;
    int chunk_volume;
  } cases[] = {{0.4f, 51}, {1.0f, 128}, {1.5f, 128}, {0.0f, 0}, {-1.0f, 0}, {NAN, 0}, {1e30f, 128}};
  for (const auto& c : cases) {
    const int32_t handle = play_sound(1, 0.0f, c.volume);
    ASSERT_GE(handle, 0) << c.volume;
    EXPECT_EQ(handle >> 8, 1);
    EXPECT_EQ(chunk_volume(1), c.chunk_volume) << c.volume;
    stop_all_sounds();
  }
  // Slots above 127 are slot 127; the pan changes nothing audible.
  load_sound("ting.wav", 300, 0);
  ASSERT_NE(sound_slots[127].effect, nullptr);
  const MixerHeld held;
  for (const float pan : {0.0f, -7.0f, 7.0f, NAN}) {
    const int32_t handle = play_sound(200, pan, 1.0f);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(handle >> 8, 127);
    EXPECT_EQ(is_sound_playing(handle), 1);
  }
}

TEST_F(Sound, EmptyAndNegativeSlots) {
  EXPECT_EQ(play_sound(3, 0.0f, 1.0f), -1);
  EXPECT_EQ(is_sound_playing(-1), 0);
  load_sound("ting.wav", -1, 0);
  for (int slot = 0; slot < sound_slot_count; ++slot) ASSERT_EQ(sound_slots[slot].effect, nullptr) << slot;
  EXPECT_EQ(play_sound(-1, 0.0f, 1.0f), -1);
  EXPECT_EQ(play_sound(-300, 0.0f, 1.0f), -1);
}

TEST_F(Sound, APlayingSoundEnds) {
  load_sound("ting.wav", 4, 0);
  int32_t handle = -1;
  {
    const MixerHeld held;
    handle = play_sound(4, 0.0f, 1.0f);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(is_sound_playing(handle), 1);
  }
  EXPECT_TRUE(eventually([&] { return is_sound_playing(handle) == 0; }));
}

TEST_F(Sound, FilesAreFoundRegardlessOfCaseAndAFailedLoadEmptiesTheSlot) {
  write_test_wav("TING2.WAV", 50, 1000);
  load_sound("ting2.wav", 2, 0);
  ASSERT_NE(sound_slots[2].effect, nullptr);
  EXPECT_GE(play_sound(2, 0.0f, 1.0f), 0);
  write("noise.wav", "not a sound at all");
  for (const char* name : {"missing.wav", "noise.wav", ""}) {
    load_sound("ting.wav", 2, 0);
    load_sound(name, 2, 0);
    EXPECT_EQ(sound_slots[2].effect, nullptr) << name;
    EXPECT_EQ(play_sound(2, 0.0f, 1.0f), -1);
  }
}

// Without a sound device a good file is not blamed: the first load says
// there is no device, later ones say nothing more, and the slots stay empty.
TEST_F(Sound, ALoadWithoutASoundDeviceSaysSoOnce) {
  delete audio_device;  // the mixer closed, as on a machine without sound
  audio_device = nullptr;
  testing::internal::CaptureStdout();
  load_sound("ting.wav", 1, 0);
  load_sound("ting.wav", 2, 0);
  std::fflush(stdout);
  const std::string out = testing::internal::GetCapturedStdout();
  audio_device = new AudioDevice;
  EXPECT_EQ(out, "can't load \"ting.wav\": there is no sound device\n");
  EXPECT_EQ(sound_slots[1].effect, nullptr);
  EXPECT_EQ(sound_slots[2].effect, nullptr);
  load_sound("ting.wav", 1, 0);
  EXPECT_NE(sound_slots[1].effect, nullptr) << "the device open again";
}

TEST_F(Sound, StopAllSoundsKeepsTheEffects) {
  load_sound("ting.wav", 5, 0);
  const MixerHeld held;  // the first sound must not end before the second starts
  const int32_t a = play_sound(5, 0.0f, 1.0f);
  const int32_t b = play_sound(5, 0.0f, 1.0f);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_NE(a & 0xFF, b & 0xFF);
  stop_all_sounds();
  EXPECT_EQ(is_sound_playing(a) + is_sound_playing(b), 0);
  EXPECT_NE(sound_slots[5].effect, nullptr);
}

TEST_F(Sound, MusicPlaysOnceOrForever) {
  {
    const MixerHeld held;
    PLAYMUSIC("ting.wav", 0);
    ASSERT_NE(current_music, nullptr);
    EXPECT_EQ(Mix_VolumeMusic(-1), 128);
    EXPECT_EQ(is_music_playing(), 1);
  }
  EXPECT_TRUE(eventually([] { return is_music_playing() == 0; }));

  for (const int32_t loop : {1, -5}) {
    PLAYMUSIC("TING.wav", loop);  // found regardless of case
    ASSERT_NE(current_music, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // six times its length
    EXPECT_EQ(is_music_playing(), 1) << loop;
  }
  stop_music();
  EXPECT_EQ(current_music, nullptr);
  EXPECT_EQ(is_music_playing(), 0);
}

TEST_F(Sound, MusicVolumeIsRemembered) {
  PLAYMUSIC("ting.wav", 1);
  EXPECT_EQ(remembered_music_volume, 1.0f);
  set_music_volume(0.8f);
  EXPECT_EQ(Mix_VolumeMusic(-1), 102);
  Mix_VolumeMusic(50);
  set_music_volume(0.8f);  // the same value again changes nothing
  EXPECT_EQ(Mix_VolumeMusic(-1), 50);
  set_music_volume(-2.0f);
  EXPECT_EQ(Mix_VolumeMusic(-1), 0);
  set_music_volume(NAN);
  EXPECT_EQ(Mix_VolumeMusic(-1), 0);
  // Every PLAYMUSIC starts at full volume.
  PLAYMUSIC("ting.wav", 1);
  EXPECT_EQ(Mix_VolumeMusic(-1), 128);
  stop_music();
  EXPECT_EQ(remembered_music_volume, -1.0f);
}

TEST_F(Sound, MusicTheMixerRefusesIsReported) {
  write("bad.ogg", "OggS but nothing a decoder could use");
  testing::internal::CaptureStdout();
  PLAYMUSIC("bad.ogg", 0);
  std::fflush(stdout);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "PLAYMUSIC:\n" + std::string(SDL_GetError()) + "\n");
  EXPECT_NE(std::string(SDL_GetError()), "");
  EXPECT_EQ(current_music, nullptr);
  EXPECT_EQ(is_music_playing(), 0);

  // A name that resolves to nothing plays nothing and says nothing of its own.
  testing::internal::CaptureStdout();
  PLAYMUSIC("missing.ogg", 0);
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout().find("PLAYMUSIC"), std::string::npos);
}

TEST_F(Sound, MoviesAreNotPlayed) {
  testing::internal::CaptureStdout();
  PLAYMOVIE(String("intro.avi"), 1.0f);
  LOOPMOVIE();
  EXPECT_EQ(movie_command_stub(), 0);
  std::fflush(stdout);
  const std::string line = "PLAYMOVIE + LOOPMOVIE only on Win32 so far...\n";
  EXPECT_EQ(testing::internal::GetCapturedStdout(), line + line + line);
}

}  // namespace
