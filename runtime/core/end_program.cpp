#include "runtime/core/end_program.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "runtime/core/error_record.h"
#include "runtime/core/project_settings.h"
#include "runtime/platform/platform_process.h"
#include "runtime/platform/shown_text.h"

void (*shutdown_handler)() = nullptr;

namespace {

enum class EndState { idle, running, done };
EndState end_state = EndState::idle;

void run_shutdown() {
  if (shutdown_handler) shutdown_handler();
}

void print_debug_report() {
  std::printf("-End On Line\n");
  std::printf("%d\n", static_cast<int>(error_record.error_code));
  std::printf("%d\n", static_cast<int>(error_record.error_line - 1.0f));
  std::printf("%d\n", static_cast<int>(error_record.current_line));
  std::printf("%d\n", static_cast<int>(error_record.current_aux));
}

void start_menu_program() {
  if (platform_exec("gp2xmenu.pge", "gp2xmenu.gpe") == 0) return;
  if (platform_exec("gp2xmenu.pgu", "gp2xmenu.gpu") == 0) return;
  if (platform_exec("gp2xmenu", "gp2xmenu") == 0) return;
  if (chdir("/usr/gp2x") != 0) { /* the exec below fails on its own */ }
  platform_exec("gp2xmenu", "gp2xmenu");
}

// Returns only when called from the exit-time list.
void end_sequence(bool at_exit) {
  if (end_state != EndState::idle) {
    // Re-entered: through the exit-time list after our own exit, or a fatal
    // error inside the shutdown. Release what is left, never a second sync,
    // exec or exit.
    run_shutdown();
    if (at_exit) return;
    std::fflush(stdout);
    std::_Exit(0);
  }
  end_state = EndState::running;
  if (project_settings.debug_mode != 0) print_debug_report();
  run_shutdown();
  platform_shell("sync");
  String folder;
  find_program_path(folder);
  cut_to_folder(folder);
  if (chdir(folder.data) != 0) { /* stays where it is */ }
  start_menu_program();
  std::fflush(stdout);
  end_state = EndState::done;
  if (at_exit) return;
  std::exit(0);
}

}  // namespace

void end_program() {
  end_sequence(false);
  std::_Exit(0);  // not reached: end_sequence(false) always exits
}

void end_program_at_exit() { end_sequence(true); }

void end_and_run_program(const String& path) {
  run_shutdown();
  std::printf("end with: %s\n", shown_text({path.data, static_cast<size_t>(path.length)}).c_str());
  platform_exec(path.data, path.data);
  std::printf("failed to call: %s\n", shown_text({path.data, static_cast<size_t>(path.length)}).c_str());
  std::fflush(stdout);
  std::exit(0);
}

void find_program_path(String& path) {
  char* buffer = path.get_buffer(1024);
  buffer[0] = '\0';
  char link[64];
  std::snprintf(link, sizeof link, "/proc/%d/exe", static_cast<int>(getpid()));
  const ssize_t n = readlink(link, buffer, 512);
  if (n > 0 && n < 512) {
    buffer[n] = '\0';
  } else {
    // Failed, or possibly cut at the limit: take the fallback.
    const char* underscore = std::getenv("_");
    char* resolved = underscore ? realpath(underscore, nullptr) : nullptr;
    if (resolved && underscore[0] != '\0' && std::strlen(resolved) <= 1023) {
      std::strcpy(buffer, resolved);
    } else {
      std::strcpy(buffer, "./");
    }
    std::free(resolved);
  }
  path.recompute_length();
}

void cut_to_folder(String& path) {
  for (int32_t i = static_cast<int32_t>(path.length); i >= 1; --i) {
    if (path.data[i] == '/' || path.data[i] == '\\') {
      path.truncate(i);
      return;
    }
  }
}
