// Makes the example's media with the runtime's own writers:
//   make_example_media OUTPUT_DIR
// writes OUTPUT_DIR/media/gem.ddd, a model in the text form, and
// OUTPUT_DIR/media/crate.png, a 32 x 32 texture whose holes are transparent
// (they become key pixels when the sprite is loaded).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/media/png_writer.h"

namespace {

// A gem of eight triangles around six corners, each face its own colour.
// Culling is off in 3D, so the corners' order does not matter.
const char* const GEM_TEXT =
    "DDDA 1.0\n"
    "1  0 0                      # one texture coordinate pair, unused\n"
    "8                           # faces: r g b, corner count, (corner, pair) each\n"
    "250 200 40 3  0 0  2 0  3 0\n"
    "230 90 30 3  0 0  3 0  4 0\n"
    "250 200 40 3  0 0  4 0  5 0\n"
    "230 90 30 3  0 0  5 0  2 0\n"
    "60 200 230 3  1 0  3 0  2 0\n"
    "40 110 220 3  1 0  4 0  3 0\n"
    "60 200 230 3  1 0  5 0  4 0\n"
    "40 110 220 3  1 0  2 0  5 0\n"
    "1                           # frames\n"
    "6  0 1.4 0  0 -1.4 0  1 0 0  0 0 1  -1 0 0  0 0 -1\n";

// A crate side: a frame and two diagonal planks, transparent between them.
std::vector<uint8_t> crate_pixels() {
  std::vector<uint8_t> bgra(32 * 32 * 4, 0);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const bool frame = x < 4 || x >= 28 || y < 4 || y >= 28;
      const bool plank = std::abs(x - y) < 3 || std::abs(x + y - 31) < 3;
      if (!frame && !plank) continue;  // alpha 0: a hole
      const int grain = (x * 7 + y * 3) % 5 == 0 ? 30 : 0;
      uint8_t* p = &bgra[(y * 32 + x) * 4];
      p[0] = static_cast<uint8_t>((frame ? 30 : 50) + grain / 2);
      p[1] = static_cast<uint8_t>((frame ? 90 : 140) + grain);
      p[2] = static_cast<uint8_t>((frame ? 160 : 210) + grain);
      p[3] = 255;
    }
  }
  return bgra;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_example_media OUTPUT_DIR\n");
    return 2;
  }
  const std::filesystem::path media = std::filesystem::path(argv[1]) / "media";
  std::filesystem::create_directories(media);
  FILE* model = std::fopen((media / "gem.ddd").c_str(), "w");
  if (model == nullptr || std::fputs(GEM_TEXT, model) < 0 || std::fclose(model) != 0) {
    std::fprintf(stderr, "cannot write %s\n", (media / "gem.ddd").c_str());
    return 1;
  }
  if (save_png_file((media / "crate.png").c_str(), crate_pixels().data(), 32, 32) != 1) {
    std::fprintf(stderr, "cannot write %s\n", (media / "crate.png").c_str());
    return 1;
  }
  return 0;
}
