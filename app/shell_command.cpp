/*
 * Runs a shell command with the full-screen flag cleared around it, and sets the flag again if it
 * was set before.
 */
#include "app/shell_command.h"

#include "runtime/core/string_append.h"
#include "runtime/media/graphics_backend.h"
#include "runtime/platform/platform_process.h"

float run_shell_command(String& command, float wait, int32_t, float* status) {
  const bool was_fullscreen = graphics_backend && graphics_backend->fullscreen;
  if (graphics_backend) graphics_backend->clear_fullscreen_flag();
  if (wait == 0.0f) string_append_text(command, " &");
  const int result = platform_shell(command.data);
  if (status) *status = static_cast<float>(result);
  // was_fullscreen is true only if a backend existed, so no null check is needed.
  if (was_fullscreen) graphics_backend->set_fullscreen_flag();
  return 1.0f;
}
