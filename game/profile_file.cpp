#include "game/profile_file.h"

#include <cstdint>
#include <cstdio>

#include "game/damaged_file.h"
#include "game/game_notice.h"
#include "game/game_state.h"
#include "game/save_memory.h"
#include "runtime/files/file_channels.h"

namespace {

constexpr int32_t profile_channel = 2;
constexpr int32_t record_count = static_cast<int32_t>(profile_record_count);
constexpr int32_t profile_size = 2 * record_count + 4;
constexpr int32_t config_size = 3;

constexpr const char* profile_name = "media/data/profile.cfg";
void set_profile_name() { game.file_name = profile_name; }

// The profile of this session was there but could not be read: it is never
// written over.
bool profile_unreadable = false;

// The option bytes in file order, with the values the game writes and the
// value each starts with.
struct OptionField {
  float* field;
  float lowest, highest, start;
};
const OptionField option_fields[4] = {{&game.language, 0, 1, 0},
                                      {&game.control_type, 0, 1, 0},
                                      {&game.background_scroll, 0, 1, 0},
                                      {&game.cursor_speed, 1, 10, 3}};

// An option byte read outside its range, kept to be written back while
// the option plays as its start value.
struct KeptByte {
  bool kept = false;
  uint8_t byte = 0;
};
KeptByte kept_bytes[4];

// The byte a save writes for option n.
int32_t option_byte(int32_t n) {
  const OptionField& option = option_fields[n];
  const KeptByte& kept = kept_bytes[n];
  return kept.kept && *option.field == option.start ? kept.byte : whole(*option.field);
}

// Writes the profile with the records as they stand; false when the card
// does not hold it, or the profile could not be read.
bool write_profile() {
  if (profile_unreadable) return false;
  if (!build_for_save(profile_name, set_profile_name)) return false;
  if (file_open(profile_channel, game.file_name, 0) == 0) return false;
  for (float i = 0; i < record_count; ++i) file_write_word(profile_channel, whole(at(game.records, i)));
  for (int32_t n = 0; n < 4; ++n) file_write_byte(profile_channel, option_byte(n));
  return file_close(profile_channel) == 1;
}

// Reads `count` option bytes from the channel's position on, as far as the
// file of `size` bytes holds them from `offset` on; an option the game
// cannot have written takes its start value. False when one was such.
bool read_options(int32_t count, int32_t offset, int32_t size) {
  bool as_written = true;
  for (int32_t n = 0; n < count && offset + n < size; ++n) {
    file_read_byte(profile_channel, game.byte_value);
    const OptionField& option = option_fields[n];
    const auto value = static_cast<float>(game.byte_value);
    const bool valid = value >= option.lowest && value <= option.highest;
    *option.field = valid ? value : option.start;
    kept_bytes[n] = {!valid, static_cast<uint8_t>(game.byte_value)};
    as_written = as_written && valid;
  }
  return as_written;
}

// A file that is not as the game writes it: the console line once, and the
// player is told.
void report_damaged_profile(int32_t size, int32_t expected) {
  report_damaged_file(game.file_name, size, expected);
  post_notice(notice_profile_damaged);
}

}  // namespace

String shown_record(float record) { return record > max_shown_record ? String("999+") : String(record); }

bool save_profile() {
  String sync;
  if (!build_for_save(profile_name, [&] { sync = "sync"; })) return false;
  if (!write_profile()) return false;
  sync_saved_file(sync, &game.shell_status);
  return true;
}

void report_unsaved_profile() {
  if (profile_unreadable) {
    std::printf("records and options not saved: the profile cannot be read\n");
    post_notice(notice_profile_unreadable_not_saved);
    return;
  }
  std::printf("records and options not saved\n");
  post_notice(notice_profile_not_saved);
}

void load_profile() {
  set_profile_name();
  const GameFile state = game_file_state(game.file_name);
  profile_unreadable = state == GameFile::unreadable;
  game.file_found = state == GameFile::readable ? 1 : 0;
  if (profile_unreadable) {
    game.profile_found = 1;
    report_unreadable_file(game.file_name);
    post_notice(notice_profile_unreadable);
  } else if (game.file_found == 1) {
    game.profile_found = 1;
    const int32_t size = file_size(game.file_name);
    bool as_written = size == profile_size;
    if (file_open(profile_channel, game.file_name, 1) != 0) {
      for (int32_t i = 0; i < record_count && 2 * i + 2 <= size; ++i) {
        file_read_short(profile_channel, game.word_value);
        // The word as stored: its 16 bits unsigned.
        at(game.records, static_cast<float>(i)) = static_cast<float>(static_cast<uint16_t>(game.word_value));
      }
      as_written = read_options(4, 2 * record_count, size) && as_written;
      file_close(profile_channel);
    }
    if (!as_written) report_damaged_profile(size, profile_size);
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
  const GameFile state = game_file_state(game.file_name);
  game.file_found = state == GameFile::readable ? 1 : 0;
  game.profile_found = state == GameFile::missing ? 0 : 1;
  if (state == GameFile::unreadable) {
    report_unreadable_file(game.file_name);
    post_notice(notice_profile_damaged);
  } else if (game.file_found == 1) {
    const int32_t size = file_size(game.file_name);
    bool as_written = size == config_size;
    if (file_open(profile_channel, game.file_name, 1) != 0) {
      as_written = read_options(config_size, 0, size) && as_written;
      file_close(profile_channel);
    }
    if (!as_written) report_damaged_profile(size, config_size);
  } else if (!save_profile()) {
    report_unsaved_profile();
  }
  game.file_found = 0;
}
