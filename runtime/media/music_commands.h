// Music: one stream at a time through the mixer, with a remembered volume so
// that setting the same volume again costs nothing.
//
// Music files are resolved through the music context of the resource
// resolver, inside a load held to MUSIC_LOAD_RULE (load_rules.h): a file on
// disk streams from the disk; a member of the program's archive is
// unpacked into memory, charged to the load and funded by its stored bytes,
// and plays from there while it plays (until the next PLAYMUSIC, stop_music
// or the shutdown). Nothing is written out. Main thread only.
#pragma once

#include <SDL_mixer.h>

#include <cstdint>

#include "runtime/core/string_type.h"

// The music loaded, and the volume set_music_volume last set (-1.0 when none).
extern Mix_Music* current_music;
extern float remembered_music_volume;

// Frees the current music and plays the file once (loop 0) or endlessly, at
// full volume. A name that does not resolve, or a member past its budget,
// plays nothing and says so in the resolver's line; a file the mixer
// refuses plays nothing and says so in one line, can't load "<name>": <the
// mixer's words>, the name and the words with their control bytes escaped.
void PLAYMUSIC(const String& name, int32_t loop);
// volume 0..1 of full; the value set last is not set again.
void set_music_volume(float volume);
int32_t is_music_playing();
// Forgets the volume and frees the music (which stops it).
void stop_music();

// Movies are not played on this platform: each prints
// "PLAYMOVIE + LOOPMOVIE only on Win32 so far..."; the stub answers 0.
int32_t movie_command_stub();
template <class... Args>
void PLAYMOVIE(Args&&...) {
  movie_command_stub();
}
template <class... Args>
void LOOPMOVIE(Args&&...) {
  movie_command_stub();
}
