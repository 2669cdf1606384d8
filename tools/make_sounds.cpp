// Makes the game's sound and music:
//   make_sounds OUTPUT_DIR
// writes OUTPUT_DIR/media/ting.wav (the stop ping) and the three music loops
// fishland.ogg (menu), frenchip.ogg (puzzle) and win.ogg (fanfare).
#include <cstdio>
#include <filesystem>

#include "tools/music_tracks.h"
#include "tools/sound_files.h"

using namespace content;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sounds OUTPUT_DIR\n");
    return 2;
  }
  const std::filesystem::path media = std::filesystem::path(argv[1]) / "media";
  std::error_code ec;
  std::filesystem::create_directories(media, ec);
  const bool ok = write_wav((media / "ting.wav").string(), make_ping()) &&
                  write_ogg((media / "fishland.ogg").string(), make_menu_music(), 0.3f) &&
                  write_ogg((media / "frenchip.ogg").string(), make_puzzle_music(), 0.3f) &&
                  write_ogg((media / "win.ogg").string(), make_fanfare(), 0.3f);
  return ok ? 0 : 1;
}
