// Every command a program loads a file through, in one table the load tests
// share: what it loads (a file it takes as it is, under a name of its kind),
// the rule it is held to, and how to run it and let go of what it loaded.
// A command that reads a file and is not here is a gap: the resolver
// refuses a member of the program's archive to a load without a budget
// (resource_resolver.h), and each test below runs every command here with a
// file on disk and as a packed member.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine3d/core/rainbows3d.h"
#include "engine3d/media/cmd3d_commands.h"
#include "load_shapes.h"
#include "runtime/core/load_rules.h"
#include "runtime/files/file_channels.h"
#include "runtime/files/ini_document.h"
#include "runtime/files/line_file.h"
#include "runtime/media/audio_device.h"
#include "runtime/media/graphics_backend.h"
#include "runtime/media/media_loading.h"
#include "runtime/media/music_commands.h"
#include "runtime/media/sound_commands.h"
#include "tools/sound_files.h"

struct LoadCommand {
  const char* what;
  LoadRule rule;
  std::string name;   // the name it is given
  std::string bytes;  // what the file holds
  std::function<void(const String& name)> run;  // loads and lets go again
};

// An Ogg Vorbis file of `seconds` of a quiet loop, made by the content tools.
inline std::string ogg_bytes(int seconds) {
  content::StereoLoop loop(seconds * content::sample_rate);
  if (!content::write_ogg("loop.ogg", loop, 0.1f)) return "";
  std::FILE* file = std::fopen("loop.ogg", "rb");
  std::string bytes;
  for (int c; file && (c = std::fgetc(file)) != EOF;) bytes += static_cast<char>(c);
  if (file) std::fclose(file);
  std::remove("loop.ogg");
  return bytes;
}

// Scene slot 1, sprite 3, sound slot 1 and file channel 1 are the
// commands' places; scene_3d must be there.
inline std::vector<LoadCommand> load_commands() {
  const std::string picture = bmp_picture(64, 32);
  std::string lines;
  for (int k = 0; k < 50; ++k) lines += "line " + std::to_string(k) + "\n";
  const auto free_slot = [] { scene_3d->slot(1)->empty_with_freeing(); };
  return {
      {"load_sprite", PICTURE_LOAD_RULE, "sprite.bmp", picture,
       [](const String& name) {
         load_sprite(name, 3);
         graphics_backend->free_sprite(3);
       }},
      {"load_sprite_from_string", PICTURE_LOAD_RULE, "sprite.png", png_bytes(40, 30, PNG_COLOR_TYPE_RGB, 9),
       [](const String& name) {
         load_sprite_from_string(name, 3);
         graphics_backend->free_sprite(3);
       }},
      {"load_animation", PICTURE_LOAD_RULE, "frames.bmp", picture,
       [](const String& name) {
         load_animation(name, 3, 16, 16);
         graphics_backend->free_sprite(3);
       }},
      {"load_font", PICTURE_LOAD_RULE, "font.png", png_bytes(128, 64, PNG_COLOR_TYPE_GRAY_ALPHA, 200),
       [](const String& name) { load_font(name, 1); }},
      {"load_background", PICTURE_LOAD_RULE, "back.bmp", picture, [](const String& name) { load_background(name); }},
      {"cmd3d_load_object, a model", MODEL_LOAD_RULE, "gem.ddd", text_model(40, 8),
       [free_slot](const String& name) {
         cmd3d_load_object(name, 1);
         free_slot();
       }},
      {"cmd3d_load_object, a world", WORLD_LOAD_RULE.constant > PICTURE_LOAD_RULE.constant
                                          ? WORLD_LOAD_RULE
                                          : LoadRule{WORLD_LOAD_RULE.per_byte_read, PICTURE_LOAD_RULE.constant},
       "level.ddw", ";DDW\n[objects]\ncount=2\n1=NO_DATA\n2=NO_DATA\n",
       [free_slot](const String& name) {
         cmd3d_load_object(name, 1);
         free_slot();
       }},
      {"ini_open", INI_LOAD_RULE, "doc.ini", "[a]\nk=v\nw=" + std::string(2000, 'x') + "\n",
       [](const String& name) {
         IniDocument document;
         ini_load(document, name);
       }},
      {"linefile_open", LINE_FILE_LOAD_RULE, "table.txt", lines,
       [](const String& name) {
         linefile_open(line_file, name.data);
         linefile_open(line_file, nullptr);
       }},
      {"load_sound", SOUND_LOAD_RULE, "ting.wav", silent_wav(4410),
       [](const String& name) {
         load_sound(name, 1, 0);
         sound_slots[1].free_effect();
       }},
      {"PLAYMUSIC", MUSIC_LOAD_RULE, "tune.ogg", ogg_bytes(2),
       [](const String& name) {
         PLAYMUSIC(name, 1);
         stop_music();
       }},
      {"file_open to read", CHANNEL_LOAD_RULE, "data.bin", std::string(3000, 'd'),
       [](const String& name) {
         file_open(1, name, 1);
         file_close(1);
       }},
  };
}
