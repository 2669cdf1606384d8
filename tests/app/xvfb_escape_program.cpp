// A small program on the whole runtime for the real-window test: it starts
// the runtime in an X11 window, draws frames until Escape ends it through the
// end sequence (status 0), and gives up with status 3 after 20 seconds.
#include <cstdlib>

#include "app/frame_step.h"
#include "app/program_entry.h"
#include "app/runtime_startup.h"
#include "runtime/core/error_record.h"
#include "runtime/core/project_settings.h"
#include "runtime/media/graphics_backend.h"

namespace {

void application_entry(const char*) {
  project_settings = {320, 240, 60, 1, 1, 0, 0};
  runtime_startup("vesk");
  error_record.error_line = error_record.current_line = error_record.error_code = 0.0f;
  for (int frame = 0; frame < 20 * 60; ++frame) {
    graphics_backend->fill_rect(frame % 300, 100, 20, 20, 0x00C0FF);
    show_screen();
  }
  std::_Exit(3);
}

}  // namespace

int main(int argc, char** argv) { return runtime_main(argc, argv, application_entry); }
