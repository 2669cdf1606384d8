#include "runtime/media/music_commands.h"

#include <cstdio>
#include <cstring>

#include "runtime/core/load_budget.h"
#include "runtime/core/little_endian.h"
#include "runtime/core/load_rules.h"
#include "runtime/core/number_convert.h"
#include "runtime/files/file_names.h"
#include "runtime/files/memory_files.h"
#include "runtime/files/resource_resolver.h"
#include "runtime/media/sound_size.h"
#include "runtime/media/vorbis_setup.h"

Mix_Music* current_music = nullptr;
float remembered_music_volume = -1.0f;

namespace {

// Music from the program's archive plays from its member unpacked in
// memory: the block, and the mixer's source over it, live as long as the
// music.
uint8_t* music_block = nullptr;
SDL_RWops* music_source = nullptr;

void free_current_music() {
  if (current_music) Mix_FreeMusic(current_music);
  current_music = nullptr;
  if (music_source) SDL_RWclose(music_source);
  music_source = nullptr;
  // The block was the load's that took it: it gives no later load room.
  const LoadSetAside aside;
  load_release(music_block);
  music_block = nullptr;
}

size_t read_source(void* source, uint8_t* out, size_t n) {
  const int got = SDL_RWread(static_cast<SDL_RWops*>(source), out, 1, static_cast<int>(n));
  return got > 0 ? static_cast<size_t>(got) : 0;
}

// Why the mixer must not have the music `source` holds, or null: a WAV of a
// format the mixer does not read or whose rate it cannot convert, which
// would run its converter past its buffers (as a sound effect's,
// sound_size.h), or an Ogg whose decoder's tables (vorbis_setup.h) pass the
// load's budget, charged to it here. Only the headers are read; the source
// is left at its start.
const char* music_refusal(SDL_RWops* source) {
  const char* why = nullptr;
  uint8_t head[12];
  const bool whole_head = SDL_RWread(source, head, 1, 12) == 12;
  if (whole_head && std::memcmp(head, "OggS", 4) == 0) {
    SDL_RWseek(source, 0, RW_SEEK_SET);
    const int64_t setup = vorbis_setup_bytes(read_source, source);
    // The decoder takes a codebook's tables before it finds the rest of a
    // damaged setup: one it would refuse is refused before it.
    why = vorbis_setup_refusal(setup);
    if (!why && !load_charge(setup)) why = load_refusal_words(load_last_refusal());
  } else if (whole_head && std::memcmp(head, "RIFF", 4) == 0 &&
      std::memcmp(head + 8, "WAVE", 4) == 0) {
    why = "a WAV file without its format or its samples";
    uint8_t chunk[8 + 16];
    while (SDL_RWread(source, chunk, 1, 8) == 8) {
      const int64_t length = read_le32(chunk + 4);
      if (std::memcmp(chunk, "fmt ", 4) == 0) {
        MixerFormat format;
        int rate = 0, channels = 0;
        Uint16 samples = 0;
        if (Mix_QuerySpec(&rate, &samples, &channels) != 0 && rate > 0) format.rate = rate;
        if (length >= 16 && SDL_RWread(source, chunk + 8, 1, 16) == 16) why = wav_format_refusal(chunk + 8, 16, format);
        break;
      }
      if (length > (int64_t{1} << 30) || SDL_RWseek(source, static_cast<int>(length + (length & 1)), RW_SEEK_CUR) < 0) {
        break;
      }
    }
  }
  SDL_RWseek(source, 0, RW_SEEK_SET);
  return why;
}

// The music of a name the resolver answered: a member it unpacked plays
// from the block (which the music takes over), a file on disk streams from
// the file. The mixer knows either by what its bytes are, whatever the
// name's extension. Null, with the mixer's error set, when it is refused.
Mix_Music* open_music(const char* resolved) {
  const int32_t size = music_resolver ? music_resolver->kept_size : 0;
  uint8_t* block = resolver_take_kept_buffer(music_resolver);
  if (block) {
    unregister_memory_block(block);
    music_block = block;
    music_source = SDL_RWFromConstMem(block, size);
  } else {
    music_source = SDL_RWFromFile(resolved, "rb");
  }
  if (!music_source) return nullptr;
  if (const char* why = music_refusal(music_source)) {
    Mix_SetError("%s", why);
    return nullptr;
  }
  // The mixer reads the source but leaves it to its owner.
  return Mix_LoadMUS_RW(music_source);
}

}  // namespace

void PLAYMUSIC(const String& name, int32_t loop) {
  remembered_music_volume = -1.0f;
  free_current_music();
  {
    const LoadScope scope(MUSIC_LOAD_RULE);
    char resolved[kPathSize];
    if (resolve_resource(music_resolver, name.data, resolved, 1) == 0) return;
    current_music = open_music(resolved);
  }
  if (current_music == nullptr) {
    const char* why = SDL_GetError();
    char shown[4 * 256 + 8];
    show_text(why, std::strlen(why), 256, shown, sizeof shown);
    report_load_failure(ShownName(name.data).text, shown);
    free_current_music();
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
