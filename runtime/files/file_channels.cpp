#include "runtime/files/file_channels.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/core/error_record.h"
#include "runtime/core/load_rules.h"
#include "runtime/core/system_reason.h"
#include "runtime/files/file_names.h"
#include "runtime/files/memory_files.h"
#include "runtime/files/resource_resolver.h"
#include "runtime/files/write_file.h"

FileStream file_channels[8];

namespace {

// The archive member a reading channel took over from the resolver, freed
// when the channel closes.
uint8_t* owned_blocks[8] = {};

// The name an appending channel writes to, for its failure line, and the
// file's length before it, to which a failed append cuts it back.
char appended_names[8][kPathSize] = {};
off_t appended_from[8] = {};
int append_errors[8] = {};  // the system's reason for an append's first failed write, 0 for none

// Defined after the channels, so it runs before their own destructors.
struct CloseChannelsAtExit {
  ~CloseChannelsAtExit() { file_close_all_at_exit(); }
} close_channels_at_exit;

// 0 when what the channel wrote is not on the disk: a new file that did not
// take the old one's place, or appended bytes that did not leave stdio's
// buffer.
int32_t close_channel(int32_t channel) {
  FileStream& stream = file_channels[channel];
  int32_t held = 1;
  if (stream.pending) {
    held = close_write_file(stream);
  } else if (stream.file && appended_names[channel][0]) {  // appended: stdio's buffer goes now
    int& error = append_errors[channel];
    if (std::fflush(stream.file) != 0 && !error) error = errno;
    held = !error && !std::ferror(stream.file);
    if (held && fsync(fileno(stream.file)) != 0) {
      error = errno;
      held = 0;
    }
    // What a failed append wrote of its bytes goes, so the file ends where it did.
    if (!held && ftruncate(fileno(stream.file), appended_from[channel]) == 0) fsync(fileno(stream.file));
    if (std::fclose(stream.file) != 0 && held) {
      error = errno;
      held = 0;
    }
    stream.file = nullptr;
    if (!held) report_write_failure(appended_names[channel], system_reason(error, "a write failed"));
    appended_names[channel][0] = '\0';
    error = 0;
  }
  stream_close(stream);
  if (owned_blocks[channel]) {
    unregister_memory_block(owned_blocks[channel]);
    std::free(owned_blocks[channel]);
    owned_blocks[channel] = nullptr;
  }
  return held;
}

int32_t open_for_reading(int32_t channel, const char* name) {
  // A member of the program's archive is unpacked inside a load of its own.
  const LoadScope scope(CHANNEL_LOAD_RULE);
  // A program opens a file to learn whether it is there: a miss is its answer.
  char resolved[kPathSize];
  if (!look_up_resource(asset_resolver, name, resolved, 1)) return 0;
  uint8_t* block = resolver_take_kept_buffer(asset_resolver);
  if (!stream_open(file_channels[channel], resolved)) {
    if (block) {
      unregister_memory_block(block);
      std::free(block);
    }
    return 0;
  }
  owned_blocks[channel] = block;
  return 1;
}

int32_t open_for_appending(int32_t channel, const char* name) {
  if (is_memory_name(name)) return 0;
  ignore_file_size_signal();
  FILE* file = fopen_case(name, "ab");
  if (!file) return 0;
  struct stat info;
  appended_from[channel] = fstat(fileno(file), &info) == 0 ? info.st_size : 0;
  file_channels[channel].file = file;
  std::snprintf(appended_names[channel], kPathSize, "%s", name);
  return 1;
}

// Opens a name that a program asks about (is it there, how large): a
// question, not a load, so a name that is not there answers false silently.
bool open_to_ask(FileStream& stream, const char* name) {
  char match[kPathSize];
  if (!is_memory_name(name)) {
    if (!find_file_case_insensitive(name, match)) return false;
    name = match;
  }
  return stream_open(stream, name) != 0;
}

// True when both names lead to the same file on disk.
bool same_file(const FileStream& source, const char* destination) {
  char match[kPathSize];
  struct stat a, b;
  return source.file && find_file_case_insensitive(destination, match) && fstat(fileno(source.file), &a) == 0 &&
         stat(match, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

void note_append_failure(int32_t channel, int error) {
  if (!append_errors[channel]) append_errors[channel] = error;
}

FileStream& checked_channel(int32_t channel) {
  if (channel < 0 || channel > 7) end_with_error(7);
  return file_channels[channel];
}

int32_t file_open(int32_t channel, const String& name, int32_t mode) {
  checked_channel(channel);
  close_channel(channel);
  if (mode >= 1) return open_for_reading(channel, name.data);
  if (mode == 0) return open_write_file(file_channels[channel], name.data);
  return open_for_appending(channel, name.data);
}

int32_t file_close(int32_t channel) {
  checked_channel(channel);
  return close_channel(channel);
}

void file_close_all() {
  for (int32_t channel = 0; channel < 8; ++channel) close_channel(channel);
}

void file_close_all_at_exit() {
  for (int32_t channel = 7; channel >= 0; --channel) close_channel(channel);
}

int32_t file_size(const String& name) {
  FileStream stream;
  return open_to_ask(stream, name.data) ? stream.size : 0;
}

float file_exists(const String& name) {
  FileStream stream;
  return open_to_ask(stream, name.data) ? 1.0f : 0.0f;
}

int32_t file_is_at_end(int32_t channel) {
  const FileStream& stream = checked_channel(channel);
  return stream.size <= stream.position ? 1 : 0;
}

int32_t file_get_position(int32_t channel) { return checked_channel(channel).position; }

void file_seek(int32_t channel, int32_t offset, int32_t mode) {
  FileStream& stream = checked_channel(channel);
  const int64_t from = mode < 0 ? stream.size : mode > 0 ? stream.position : 0;
  stream_seek(stream, from + offset);
}

int32_t file_copy(const String& source, const String& destination) {
  FileStream from;
  if (!open_to_ask(from, source.data)) {
    char why[sizeof(ShownName) + 32];
    std::snprintf(why, sizeof why, "its source %s cannot be read", ShownName(source.data).text);
    report_write_failure(destination.data, why);
    return 0;
  }
  if (same_file(from, destination.data)) return 1;
  FileStream to;
  if (!open_write_file(to, destination.data)) return 0;
  static uint8_t chunk[4096];
  for (int32_t left = from.size; left > 0;) {
    const int32_t n = left < 4096 ? left : 4096;
    if (!stream_read(from, chunk, n)) {
      fail_write_file(to, "its source could not be read whole");
      return 0;
    }
    if (!stream_write(to, chunk, n)) {
      fail_write_file(to, "a write failed");
      return 0;
    }
    left -= n;
  }
  return close_write_file(to);
}
