#include "runtime/media/music_commands.h"

#include <cstdio>

#include "runtime/core/number_convert.h"
#include "runtime/files/file_names.h"
#include "runtime/files/resource_resolver.h"

Mix_Music* current_music = nullptr;
float remembered_music_volume = -1.0f;

namespace {

void free_current_music() {
  if (current_music) Mix_FreeMusic(current_music);
  current_music = nullptr;
}

}  // namespace

void PLAYMUSIC(const String& name, int32_t loop) {
  remembered_music_volume = -1.0f;
  free_current_music();
  char resolved[kPathSize];
  if (resolve_resource(music_resolver, name.data, resolved, 0) == 0) return;
  char found[kPathSize];
  if (find_file_case_insensitive(resolved, found) == 1) current_music = Mix_LoadMUS(found);
  if (current_music == nullptr) {
    std::printf("PLAYMUSIC:\n%s\n", SDL_GetError());
  } else {
    Mix_PlayMusic(current_music, loop == 0 ? 1 : -1);
  }
  remembered_music_volume = 1.0f;
  Mix_VolumeMusic(128);
}

void set_music_volume(float volume) {
  if (volume == remembered_music_volume) return;
  remembered_music_volume = volume;
  // A negative level would only ask the mixer for its volume.
  const int32_t level = saturate_to_int32(static_cast<double>(volume) * 128.0);
  Mix_VolumeMusic(level < 0 ? 0 : level);
}

int32_t is_music_playing() { return Mix_PlayingMusic() != 0 ? 1 : 0; }

void stop_music() {
  remembered_music_volume = -1.0f;
  free_current_music();
}

int32_t movie_command_stub() {
  std::puts("PLAYMOVIE + LOOPMOVIE only on Win32 so far...");
  return 0;
}
