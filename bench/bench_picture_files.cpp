// Decoding a 320 x 240 picture of the game's kind (a shaded background with a
// board of round tiles) from a memory block: the project's PNG reader against
// libpng's own simplified reader, and its BMP reader against SDL 1.2's
// SDL_LoadBMP_RW, in the same run. Only the decoding is timed, the making
// and freeing of its result included; a checksum of the last picture decoded
// is reported after the timed loop. A peer's picture must equal ours in every
// byte of every pixel (R, G, B, A) before its ratio line gives a value.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "ratio_lines.h"
#include "runtime/files/memory_files.h"
#include "runtime/media/bmp_writer.h"
#include "runtime/media/png_writer.h"
#include "runtime/media/rgba_buffer.h"

namespace {

constexpr int W = 320;
constexpr int H = 240;

// B, G, R, A pixels: a vertical gradient behind 16 x 12 round tiles of 20.
std::vector<uint8_t> game_picture() {
  std::vector<uint8_t> p(static_cast<size_t>(W * H * 4));
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      uint8_t* q = &p[static_cast<size_t>((y * W + x) * 4)];
      int tx = x % 20 - 10, ty = y % 20 - 10;
      bool tile = tx * tx + ty * ty < 81;
      int kind = (x / 20 * 7 + y / 20 * 3) % 5;
      q[0] = static_cast<uint8_t>(tile ? 60 * kind : 128 + y / 4);
      q[1] = static_cast<uint8_t>(tile ? 200 - 30 * kind + ty * 4 : 40 + y / 2);
      q[2] = static_cast<uint8_t>(tile ? 90 + 30 * kind + tx * 4 : 20);
      q[3] = 255;
    }
  }
  return p;
}

// The picture written by the project's writers, read back as file bytes.
std::vector<uint8_t> picture_file(bool png) {
  std::vector<uint8_t> bgra = game_picture();
  std::string name = "/tmp/bench_picture_files." + std::to_string(getpid()) + (png ? ".png" : ".bmp");
  int32_t written;
  if (png) {
    written = save_png_file(name.c_str(), bgra.data(), W, H);
  } else {
    std::vector<uint8_t> bgr;
    for (size_t i = 0; i < bgra.size(); i += 4) bgr.insert(bgr.end(), {bgra[i], bgra[i + 1], bgra[i + 2]});
    written = save_bmp_file(name.c_str(), bgr.data(), W, H, W * 3);
  }
  std::ifstream in(name, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  std::remove(name.c_str());
  if (!written) bytes.clear();
  return bytes;
}

uint32_t checksum(const uint8_t* bytes, size_t n) {
  uint32_t sum = 0;
  for (size_t i = 0; i < n; ++i) sum = sum * 31 + bytes[i];
  return sum;
}

// Our last decoded picture of each kind, R, G, B, A bytes.
std::vector<uint8_t> our_pixels[2];

// The peer's decoded picture against ours, byte for byte.
void judge(const char* ratio_name, bool png, const std::vector<uint8_t>& peer) {
  const std::vector<uint8_t>& ours = our_pixels[png];
  size_t differing = 0;
  for (size_t i = 0; i < ours.size() && i < peer.size(); i += 4) differing += std::memcmp(&ours[i], &peer[i], 4) != 0;
  const bool same = ours.size() == peer.size() && differing == 0;
  outputs_agree(ratio_name, same,
                ours.size() != peer.size() ? "the pictures are not of one size"
                                           : std::to_string(differing) + " of the decoded pixels differ");
}

void decode_with_reader(benchmark::State& state, bool png) {
  std::vector<uint8_t> file = picture_file(png);
  MemoryFile memory(file.data(), static_cast<int32_t>(file.size()));
  RgbaBuffer picture;
  for (auto _ : state) {
    int32_t ok = png ? picture.load_png(memory.name(), kNoKeyColour) : picture.load_bmp(memory.name(), kNoKeyColour);
    if (!ok) {
      state.SkipWithError("the picture did not decode");
      break;
    }
    benchmark::DoNotOptimize(picture.bytes);
  }
  const size_t n = static_cast<size_t>(picture.width * picture.height * 4);
  our_pixels[png].assign(picture.bytes, picture.bytes + n);
  state.counters["checksum"] = checksum(picture.bytes, n);
  state.SetItemsProcessed(state.iterations() * W * H);
}

void png_reader(benchmark::State& state) { decode_with_reader(state, true); }
void bmp_reader(benchmark::State& state) { decode_with_reader(state, false); }

void png_libpng_simplified(benchmark::State& state) {
  std::vector<uint8_t> file = picture_file(true);
  std::vector<uint8_t> rgba(static_cast<size_t>(W * H * 4));
  for (auto _ : state) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) {
      state.SkipWithError("libpng did not read the picture");
      break;
    }
    image.format = PNG_FORMAT_RGBA;
    png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr);
    benchmark::DoNotOptimize(rgba.data());
  }
  judge("picture_png_decode", true, rgba);
  state.counters["checksum"] = checksum(rgba.data(), rgba.size());
  state.SetItemsProcessed(state.iterations() * W * H);
}

void bmp_sdl_load(benchmark::State& state) {
  std::vector<uint8_t> file = picture_file(false);
  SDL_Surface* surface = nullptr;
  for (auto _ : state) {
    if (surface) SDL_FreeSurface(surface);
    surface = SDL_LoadBMP_RW(SDL_RWFromMem(file.data(), static_cast<int>(file.size())), 1);
    if (!surface) {
      state.SkipWithError("SDL did not read the picture");
      break;
    }
  }
  if (surface) {
    // SDL's surface, in whatever layout it chose, as R, G, B, A bytes.
    std::vector<uint8_t> rgba;
    const SDL_PixelFormat* format = surface->format;
    for (int y = 0; y < surface->h; ++y) {
      for (int x = 0; x < surface->w; ++x) {
        const uint8_t* at = static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch + x * format->BytesPerPixel;
        Uint32 value = 0;
        std::memcpy(&value, at, format->BytesPerPixel);
        Uint8 r, g, b;
        SDL_GetRGB(value, surface->format, &r, &g, &b);
        rgba.insert(rgba.end(), {r, g, b, 255});
      }
    }
    judge("picture_bmp_decode", false, rgba);
    state.counters["checksum"] =
        checksum(static_cast<const uint8_t*>(surface->pixels), static_cast<size_t>(surface->pitch * surface->h));
    SDL_FreeSurface(surface);
  }
  state.SetItemsProcessed(state.iterations() * W * H);
}

int register_all() {
  using benchmark::RegisterBenchmark;
  const auto timed = [](const char* name, void (*function)(benchmark::State&)) -> Registration {
    return [=] { return RegisterBenchmark(name, function)->Unit(benchmark::kMicrosecond)->MinTime(0.2); };
  };
  // A decode takes well under a millisecond: eleven rounds cost little.
  constexpr int rounds = 11;
  register_in_rounds({timed("vesk/png_decode", png_reader), timed("libpng/png_decode_simplified", png_libpng_simplified)},
                     rounds);
  compare_with_peer("picture_png_decode", "vesk/png_decode", "libpng/png_decode_simplified");
  register_in_rounds({timed("vesk/bmp_decode", bmp_reader), timed("sdl/bmp_decode", bmp_sdl_load)}, rounds);
  compare_with_peer("picture_bmp_decode", "vesk/bmp_decode", "sdl/bmp_decode");
  return 0;
}
const int registered = register_all();

}  // namespace
