#include "game/profile_file.h"

#include <cstdio>

#include "game/game_state.h"
#include "game/short_file.h"
#include "app/shell_command.h"
#include "runtime/files/file_channels.h"

namespace {

constexpr int32_t profile_channel = 2;
constexpr int32_t record_count = static_cast<int32_t>(profile_record_count);
constexpr int32_t profile_size = 2 * record_count + 4;
constexpr int32_t config_size = 3;

void set_profile_name() { game.file_name = "media/data/profile.cfg"; }

// The option bytes in file order.
float* const option_fields[4] = {&game.language, &game.control_type, &game.background_scroll, &game.cursor_speed};

// Option values that the screens can show and that keep the key repeat
// positive: an unknown language or switch becomes 0, the cursor speed stays
// within 1..10.
void check_options() {
  if (game.language != 0 && game.language != 1) game.language = 0;
  if (game.control_type > 1) game.control_type = 0;
  if (game.background_scroll > 1) game.background_scroll = 0;
  if (game.cursor_speed < 1) game.cursor_speed = 1;
  if (game.cursor_speed > 10) game.cursor_speed = 10;
}

// Writes the profile with the records as they stand; false when the card
// does not hold it.
bool write_profile() {
  set_profile_name();
  if (file_open(profile_channel, game.file_name, 0) == 0) return false;
  for (float i = 0; i < record_count; ++i) file_write_word(profile_channel, whole(at(game.records, i)));
  for (float* option : option_fields) file_write_byte(profile_channel, whole(*option));
  return file_close(profile_channel) == 1;
}

// Reads `count` option bytes from the channel's position on, as far as the
// file of `size` bytes holds them from `offset` on.
void read_options(int32_t count, int32_t offset, int32_t size) {
  for (int32_t n = 0; n < count && offset + n < size; ++n) {
    file_read_byte(profile_channel, game.byte_value);
    *option_fields[n] = static_cast<float>(game.byte_value);
  }
  check_options();
}

}  // namespace

bool save_profile() {
  if (!write_profile()) return false;
  String command("sync");
  run_shell_command(command, 1, 0, &game.shell_status);
  return true;
}

void report_unsaved_profile() { std::printf("records and options not saved\n"); }

void load_profile() {
  set_profile_name();
  game.file_found = file_exists(game.file_name);
  if (game.file_found == 1) {
    game.profile_found = 1;
    const int32_t size = file_size(game.file_name);
    if (size < profile_size) report_short_file(game.file_name, size, profile_size);
    if (file_open(profile_channel, game.file_name, 1) != 0) {
      for (int32_t i = 0; i < record_count && 2 * i + 2 <= size; ++i) {
        file_read_short(profile_channel, game.word_value);
        at(game.records, static_cast<float>(i)) = static_cast<float>(game.word_value);
      }
      read_options(4, 2 * record_count, size);
      file_close(profile_channel);
    }
  } else if (!save_profile()) {
    report_unsaved_profile();
  }
  game.file_found = 0;
}

bool clear_records() {
  for (float i = 0; i < record_count; ++i) at(game.records, i) = 0;
  game.key_delay = 30;
  return write_profile();
}

void load_config() {
  game.file_name = "media/data/config.cfg";
  game.file_found = file_exists(game.file_name);
  game.profile_found = game.file_found;
  if (game.file_found == 1) {
    const int32_t size = file_size(game.file_name);
    if (size < config_size) report_short_file(game.file_name, size, config_size);
    if (file_open(profile_channel, game.file_name, 1) != 0) {
      read_options(config_size, 0, size);
      file_close(profile_channel);
    }
  } else if (!save_profile()) {
    report_unsaved_profile();
  }
  game.file_found = 0;
}
