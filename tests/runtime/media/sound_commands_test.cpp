// Sound effects and music on the real mixer (SDL's dummy audio driver plays
// in real time, so sounds end).
#include "runtime/media/sound_commands.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "runtime/media/audio_device.h"
#include "runtime/media/music_commands.h"
#include "runtime/files/file_names.h"
#include "tests/runtime/files/resolver_fixture.h"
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

class Sound : public ResolverFolderTest {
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
    ResolverFolderTest::SetUp();
    write_test_wav("ting.wav", 50, 10000);
  }
  void TearDown() override {
    stop_all_sounds();
    stop_music();
    for (int slot = 0; slot < 128; ++slot) sound_slots[slot].free_effect();
    ResolverFolderTest::TearDown();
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

// Music the mixer refuses, from disk or from the program's archive, plays
// nothing and says so in one line naming the name asked for, its control
// bytes escaped, with the mixer's words; music whose bytes are another kind
// than its name says plays as what it is. Nothing of a member is written
// out while it plays.
TEST_F(Sound, MusicTheMixerRefusesIsSaidInOneLine) {
  const std::string bad = "OggS but nothing a decoder could use";
  std::ifstream wav_file("ting.wav", std::ios::binary);
  const std::string wav((std::istreambuf_iterator<char>(wav_file)), std::istreambuf_iterator<char>());
  std::string three_hertz = wav;
  three_hertz[24] = 3;  // the rate, 3 frames a second
  three_hertz[25] = three_hertz[26] = three_hertz[27] = 0;
  struct Case {
    const char* what;
    std::string name;
    std::string bytes;  // on disk under the name, or as the member "m.ogg"
    bool member;
    bool plays;
    const char* says;  // after can't load "<name as shown>": ; null: the mixer's words
  };
  const Case cases[] = {
      {"an Ogg no decoder can use", "bad.ogg", bad, false, false, nullptr},
      {"the same, a member", "m.ogg", bad, true, false, nullptr},
      {"an empty file", "empty.ogg", "", false, false, nullptr},
      {"a name with a line break", "bad\n\x1b[2J.ogg", bad, false, false, nullptr},
      {"a WAV named as an Ogg", "wav.ogg", wav, false, true, nullptr},
      {"the same, a member", "m.ogg", wav, true, true, nullptr},
      {"a WAV at 3 Hz", "slow.wav", three_hertz, false, false, nullptr},
      {"nothing of that name", "missing.ogg", "", true, false, "no such file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write("prog", build_archive("PROGRAM", {{"m.ogg", pack_member(c.bytes)}}, false));
    set_archive_path(String("prog"), String("prog"));
    if (!c.member) write(c.name, c.bytes);
    testing::internal::CaptureStdout();
    PLAYMUSIC(String(c.name.c_str()), 1);
    std::fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();
    if (c.plays) {
      EXPECT_EQ(out, "");
      EXPECT_NE(current_music, nullptr);
      EXPECT_EQ(is_music_playing(), 1);
    } else {
      char shown[4 * 1024 + 8];
      show_text(c.name.data(), c.name.size(), 1024, shown, sizeof shown);
      EXPECT_EQ(out, "can't load \"" + std::string(shown) + "\": " + (c.says ? c.says : SDL_GetError()) + "\n");
      EXPECT_EQ(current_music, nullptr);
      EXPECT_EQ(is_music_playing(), 0);
    }
    stop_music();
  }

  // Members that lie: the size their stream says it unpacks to, or the
  // stored size the archive's directory gives them, larger or smaller.
  const std::string honest = build_archive("PROGRAM", {{"lie.ogg", pack_member(wav)}}, false);
  const size_t size_field = honest.rfind("lie.ogg") + 7 + 4;
  // A directory that places a member past the archive's end is no
  // archive's: nothing is found in it.
  const std::string damaged = "its member of the program's archive is damaged";
  const struct {
    const char* what;
    std::function<void(std::string&)> lie;
    std::string says;
  } lies[] = {
      {"unpacks to 4 MiB more", [](std::string& a) { a[7 + 2] = static_cast<char>(a[7 + 2] + 0x40); }, damaged},
      {"stored 65,536 bytes more",
       [size_field](std::string& a) { a[size_field + 2] = static_cast<char>(a[size_field + 2] + 1); }, "no such file"},
      {"stored 10 bytes less", [size_field](std::string& a) { a[size_field] = static_cast<char>(a[size_field] - 10); },
       damaged},
  };
  for (const auto& [what, lie, says] : lies) {
    SCOPED_TRACE(what);
    std::string archive = honest;
    lie(archive);
    write("prog", archive);
    set_archive_path(String("prog"), String("prog"));
    testing::internal::CaptureStdout();
    PLAYMUSIC(String("lie.ogg"), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "can't load \"lie.ogg\": " + says + "\n");
    EXPECT_EQ(current_music, nullptr);
  }
}

// WAV music whose format chunk says what no WAV of samples holds, or a rate
// the mixer converts only just or not at all: each plays to its end or is
// refused in one line, from disk and from the program's archive, and none
// brings the mixer down while it plays.
TEST_F(Sound, WavMusicOfEveryFormatPlaysOrIsRefused) {
  std::ifstream wav_file("ting.wav", std::ios::binary);
  const std::string wav((std::istreambuf_iterator<char>(wav_file)), std::istreambuf_iterator<char>());
  const auto with = [&wav](size_t at, uint32_t value, int bytes) {
    std::string out = wav;
    for (int i = 0; i < bytes; ++i) out[at + static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i) & 0xFF);
    return out;
  };
  const struct {
    const char* what;
    std::string bytes;
  } shapes[] = {
      {"no channels", with(22, 0, 2)},          {"3 channels", with(22, 3, 2)},
      {"255 channels", with(22, 255, 2)},       {"0 bits", with(34, 0, 2)},
      {"24 bits", with(34, 24, 2)},             {"32 bits", with(34, 32, 2)},
      {"a rate of 0", with(24, 0, 4)},          {"a rate of 1", with(24, 1, 4)},
      {"8 times the mixer's rate", with(24, 8 * 22050, 4)},
      {"more than 8 times", with(24, 8 * 22050 + 1, 4)},
      {"an eighth of it", with(24, 22050 / 8 + 1, 4)},
      {"the largest rate", with(24, 0x7FFFFFFF, 4)},
      {"blocks of 0 bytes", with(32, 0, 2)},
      {"a data chunk past the end", with(40, 0x7FFFFFF0, 4)},
      {"a format chunk of 4 GiB", with(16, 0xFFFFFFF0, 4)},
  };
  for (const auto& shape : shapes) {
    for (const bool member : {false, true}) {
      SCOPED_TRACE(testing::Message() << shape.what << (member ? ", a member" : ", on disk"));
      write("prog", build_archive("PROGRAM", {{"m.wav", pack_member(shape.bytes)}}, false));
      set_archive_path(String("prog"), String("prog"));
      if (!member) write("m.wav", shape.bytes);
      testing::internal::CaptureStdout();
      PLAYMUSIC(String("m.wav"), 0);
      std::fflush(stdout);
      const std::string out = testing::internal::GetCapturedStdout();
      if (current_music) {
        EXPECT_EQ(out, "");
        EXPECT_TRUE(eventually([] { return is_music_playing() == 0; })) << "it plays to its end";
      } else {
        EXPECT_EQ(out.rfind("can't load \"m.wav\": ", 0), 0u) << out;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
      }
      stop_music();
      std::remove("m.wav");
    }
  }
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
