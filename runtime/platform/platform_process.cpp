#include "runtime/platform/platform_process.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

std::vector<std::string>& request_log() {
  static std::vector<std::string>* log = new std::vector<std::string>;  // outlives static destructors
  return *log;
}

bool dry_run = false;

void record(const std::string& line) {
  request_log().push_back(line);
  if (const char* path = std::getenv("VESK_PLATFORM_LOG"); path && *path) {
    if (FILE* f = std::fopen(path, "a")) {
      std::fprintf(f, "%s\n", line.c_str());
      std::fclose(f);
    }
  }
}

#ifndef VESK_HANDHELD
// Requests a PC must never carry out: stopping other processes, writing to
// the handheld's SD card, wiping the terminal the program was started from
// (and the build output in it) with "clear", and "sync", which writes back
// every file system of the machine and makes every program wait on a busy
// disk (the program's own saves are on the disk when they answer).
bool is_handheld_only(const char* command) {
  return std::strncmp(command, "killall", 7) == 0 || std::strstr(command, "/mnt/sd/") != nullptr ||
         std::strcmp(command, "clear") == 0 || std::strcmp(command, "sync") == 0;
}
#endif

}  // namespace

int platform_shell(const char* command) {
  record(std::string("shell: ") + command);
#ifndef VESK_HANDHELD
  if (dry_run || is_handheld_only(command)) return 0;
#else
  if (dry_run) return 0;
#endif
  std::fflush(stdout);
  return std::system(command);
}

int platform_exec(const char* file, const char* arg0) {
  record(std::string("exec: ") + file + " " + arg0);
#ifdef VESK_HANDHELD
  if (!dry_run) execl(file, arg0, static_cast<char*>(nullptr));
#endif
  return -1;
}

const std::vector<std::string>& platform_requests() { return request_log(); }

void platform_clear_requests() { request_log().clear(); }

void platform_record_request(const std::string& line) { record(line); }

void platform_set_dry_run(bool on) { dry_run = on; }
