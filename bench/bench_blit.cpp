// Sprite drawing into the 320 x 240 RGB565 canvas, and the same sprite blits
// done by SDL 1.2's own SDL_BlitSurface with a colour key on RGB565 surfaces
// in the same run.
//
// A frame of the game's kind: the background copied whole, 192 keyed tiles of
// 20 x 20 (the 16 x 12 board) and 40 keyed glyphs of 8 x 16. Then single
// modes over the board's tiles (opaque, keyed, blended, added; ns per pixel;
// SDL's blend is its RLE-accelerated blit with per-surface alpha 128 and a
// colour key) and rotation of 16, 32 and 64 pixel sprites. Every benchmark
// ends with a checksum of the canvas, so no drawing can be left out.
//
// Each SDL benchmark compares the screen it drew with our canvas of the same
// work: equal pixel for pixel, but for the blend, whose halves round
// otherwise than ours (at most one step a channel). Then its ratio line.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "picture_agreement.h"
#include "ratio_lines.h"
#include "runtime/media/canvas.h"
#include "runtime/media/image16.h"

namespace {

constexpr uint16_t KEY = 0xF810;
constexpr int TILE = 20;
constexpr int TILES = 16 * 12;
constexpr int GLYPHS = 40;

// A round tile: key colour outside a circle, so most rows hold key pixels.
std::vector<uint16_t> tile_pixels(int side, uint16_t shade) {
  std::vector<uint16_t> p(static_cast<size_t>(side * side));
  const float r = side / 2.0f;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const float dx = x + 0.5f - r, dy = y + 0.5f - r;
      p[static_cast<size_t>(y * side + x)] =
          dx * dx + dy * dy <= r * r ? static_cast<uint16_t>(shade + x * 33 + y * 2049) : KEY;
    }
  }
  return p;
}

// An 8 x 16 glyph: a few strokes, the rest key.
std::vector<uint16_t> glyph_pixels() {
  std::vector<uint16_t> p(8 * 16, KEY);
  for (int y = 2; y < 14; ++y) p[static_cast<size_t>(y * 8 + 1)] = p[static_cast<size_t>(y * 8 + 6)] = 0xFFFF;
  for (int x = 1; x < 7; ++x) p[static_cast<size_t>(2 * 8 + x)] = p[static_cast<size_t>(8 * 8 + x)] = 0xFFFF;
  return p;
}

std::vector<uint16_t> background_pixels() {
  std::vector<uint16_t> p(320 * 240);
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint16_t>(i * 2654435761u >> 16);
  return p;
}

void fill_image(Image16& image, int w, int h, const std::vector<uint16_t>& pixels, bool keyed) {
  image.allocate(w, h);
  image.key_color = keyed ? KEY : 0xFFFF;
  image.has_key = 0;
  for (int y = 0; y < h; ++y) {
    image.row_flags[y] = 0;
    for (int x = 0; x < w; ++x) {
      const uint16_t v = pixels[static_cast<size_t>(y * w + x)];
      image.pixels[y * w + x] = keyed || v != KEY ? v : 0x0842;
      if (keyed && v == KEY) image.row_flags[y] = image.has_key = 1;
    }
  }
}

struct Position { int x, y; };

std::vector<Position> tile_positions() {
  std::vector<Position> at;
  for (int row = 0; row < 12; ++row) {
    for (int col = 0; col < 16; ++col) at.push_back({col * TILE, row * TILE});
  }
  return at;
}

std::vector<Position> glyph_positions() {
  std::vector<Position> at;
  for (int i = 0; i < GLYPHS; ++i) at.push_back({4 + (i % 20) * 7 + (i / 20) * 160, 2 + (i / 20) * 220});
  return at;
}

uint64_t checksum(const uint16_t* pixels, size_t count) {
  uint64_t sum = 1469598103934665603ull;
  for (size_t i = 0; i < count; ++i) sum = (sum ^ pixels[i]) * 1099511628211ull;
  return sum;
}

void report(benchmark::State& state, uint64_t sum, int64_t pixels_per_iteration) {
  state.counters["checksum"] = static_cast<double>(sum % 1000000);
  state.counters["ns/pixel"] =
      benchmark::Counter(static_cast<double>(pixels_per_iteration), benchmark::Counter::kIsIterationInvariantRate |
                                                                         benchmark::Counter::kInvert);
}

// Our last canvas of each benchmark, for the SDL benchmark of the same work.
std::map<std::string, Picture> our_pictures;

// The project's sprites on the global canvas.
struct Scene {
  Image16 background, tile, opaque_tile, glyph;
  std::vector<Position> tiles = tile_positions();
  std::vector<Position> glyphs = glyph_positions();

  Scene() {
    canvas.resize(0, 320, 240, 0);
    canvas.set_alpha(0);
    fill_image(background, 320, 240, background_pixels(), false);
    fill_image(tile, TILE, TILE, tile_pixels(TILE, 0x1082), true);
    fill_image(opaque_tile, TILE, TILE, tile_pixels(TILE, 0x1082), false);
    fill_image(glyph, 8, 16, glyph_pixels(), true);
  }
  uint64_t sum() const { return checksum(canvas.color_buffer, static_cast<size_t>(canvas.pixel_count)); }
  static Picture picture() { return Picture(canvas.color_buffer, canvas.color_buffer + canvas.pixel_count); }
};

void BM_Frame(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) {
    scene.background.copy_to_canvas();
    for (const Position& p : scene.tiles) scene.tile.blit(p.x, p.y, 0, 0, TILE, TILE);
    for (const Position& p : scene.glyphs) scene.glyph.blit(p.x, p.y, 0, 0, 8, 16);
    benchmark::ClobberMemory();
  }
  our_pictures["frame"] = Scene::picture();
  report(state, scene.sum(), 320 * 240 + TILES * TILE * TILE + GLYPHS * 8 * 16);
}

void BM_Tiles(benchmark::State& state, const std::string& name, bool keyed, int16_t alpha) {
  Scene scene;
  scene.background.copy_to_canvas();
  canvas.set_alpha(alpha);
  const Image16& tile = keyed ? scene.tile : scene.opaque_tile;
  for (auto _ : state) {
    for (const Position& p : scene.tiles) tile.blit(p.x, p.y, 0, 0, TILE, TILE);
    benchmark::ClobberMemory();
  }
  // The picture compared is one pass over the background: blends drawn over
  // and over approach the tile each by its own rounding.
  scene.background.copy_to_canvas();
  for (const Position& p : scene.tiles) tile.blit(p.x, p.y, 0, 0, TILE, TILE);
  canvas.set_alpha(0);
  our_pictures[name] = Scene::picture();
  report(state, scene.sum(), TILES * TILE * TILE);
}

void BM_Rotate(benchmark::State& state) {
  Scene scene;
  const int side = static_cast<int>(state.range(0));
  Image16 sprite, turned;
  fill_image(sprite, side, side, tile_pixels(side, 0x2104), true);
  float angle = 0;
  for (auto _ : state) {
    sprite.rotate_into(angle, turned);
    turned.blit(100, 60, 0, 0, turned.width, turned.height);
    angle += 7.5f;
    benchmark::ClobberMemory();
  }
  report(state, scene.sum(), int64_t{turned.width} * turned.height);
}

// The same blits through SDL_BlitSurface on RGB565 surfaces.
struct SdlScene {
  SDL_Surface* screen = rgb565(320, 240);
  SDL_Surface* background = rgb565(320, 240);
  SDL_Surface* tile = rgb565(TILE, TILE);
  SDL_Surface* opaque_tile = rgb565(TILE, TILE);
  SDL_Surface* glyph = rgb565(8, 16);
  std::vector<Position> tiles = tile_positions();
  std::vector<Position> glyphs = glyph_positions();

  static SDL_Surface* rgb565(int w, int h) {
    return SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 16, 0xF800, 0x07E0, 0x001F, 0);
  }
  static void load(SDL_Surface* s, const Image16& image) {
    for (int y = 0; y < image.height; ++y) {
      std::memcpy(static_cast<uint8_t*>(s->pixels) + y * s->pitch, image.pixels + y * image.width,
                  static_cast<size_t>(image.width) * 2);
    }
  }
  SdlScene(const Scene& scene, Uint32 key_flags, Uint32 alpha_flags = 0, Uint8 alpha = SDL_ALPHA_OPAQUE) {
    load(background, scene.background);
    load(tile, scene.tile);
    load(opaque_tile, scene.opaque_tile);
    load(glyph, scene.glyph);
    SDL_SetColorKey(tile, key_flags, KEY);
    SDL_SetColorKey(glyph, key_flags, KEY);
    SDL_SetAlpha(tile, alpha_flags, alpha);
  }
  ~SdlScene() {
    for (SDL_Surface* s : {screen, background, tile, opaque_tile, glyph}) SDL_FreeSurface(s);
  }
  void draw(SDL_Surface* source, const Position& p) {
    SDL_Rect at{static_cast<Sint16>(p.x), static_cast<Sint16>(p.y), 0, 0};
    SDL_BlitSurface(source, nullptr, screen, &at);
  }
  Picture picture() const {
    Picture rows(320 * 240);
    for (int y = 0; y < 240; ++y) std::memcpy(&rows[static_cast<size_t>(y * 320)], static_cast<uint8_t*>(screen->pixels) + y * screen->pitch, 640);
    return rows;
  }
  uint64_t sum() const {
    const Picture rows = picture();
    return checksum(rows.data(), rows.size());
  }
  // Our canvas of the same work against this screen: every pixel within
  // `steps` of ours at the same place.
  void judge(const std::string& ratio_name, const std::string& ours, int steps) const {
    judge_pictures(ratio_name, our_pictures[ours], picture(), 320, PictureTolerance{std::nullopt, steps, 0, 0.0});
  }
};

void BM_SdlFrame(benchmark::State& state, const std::string& ratio_name, Uint32 key_flags) {
  Scene scene;
  SdlScene sdl(scene, key_flags);
  for (auto _ : state) {
    sdl.draw(sdl.background, {0, 0});
    for (const Position& p : sdl.tiles) sdl.draw(sdl.tile, p);
    for (const Position& p : sdl.glyphs) sdl.draw(sdl.glyph, p);
    benchmark::ClobberMemory();
  }
  sdl.judge(ratio_name, "frame", 0);
  report(state, sdl.sum(), 320 * 240 + TILES * TILE * TILE + GLYPHS * 8 * 16);
}

// SDL's tiles: the same work as our benchmark `ours`; `steps` as in judge.
void BM_SdlTiles(benchmark::State& state, const std::string& ratio_name, const std::string& ours, int steps,
                 bool keyed, Uint32 key_flags, Uint32 alpha_flags, Uint8 alpha) {
  Scene scene;
  SdlScene sdl(scene, key_flags, alpha_flags, alpha);
  sdl.draw(sdl.background, {0, 0});
  SDL_Surface* const tile = keyed ? sdl.tile : sdl.opaque_tile;
  for (auto _ : state) {
    for (const Position& p : sdl.tiles) sdl.draw(tile, p);
    benchmark::ClobberMemory();
  }
  sdl.draw(sdl.background, {0, 0});
  for (const Position& p : sdl.tiles) sdl.draw(tile, p);
  sdl.judge(ratio_name, ours, steps);
  report(state, sdl.sum(), TILES * TILE * TILE);
}

int register_all() {
  using benchmark::RegisterBenchmark;
  const auto at_least = [](benchmark::internal::Benchmark* b) { return b->MinTime(0.2); };
  // The frame, ours and SDL's with its two colour keys.
  std::vector<Registration> frame = {[=] { return at_least(RegisterBenchmark("vesk/frame", BM_Frame)); }};
  for (const char* ratio_name : {"blit_frame_colour_key", "blit_frame_colour_key_rle"}) {
    const std::string name = std::string("sdl/") + (ratio_name + 5);
    const Uint32 key_flags = std::strstr(ratio_name, "rle") ? SDL_SRCCOLORKEY | SDL_RLEACCEL : SDL_SRCCOLORKEY;
    frame.push_back([=] { return at_least(RegisterBenchmark(name.c_str(), BM_SdlFrame, ratio_name, key_flags)); });
    compare_with_peer(ratio_name, "vesk/frame", name);
  }
  register_in_rounds(frame);

  // Our tiles in each mode, with SDL's blits of the same work.
  struct SdlTiles {
    const char* ratio_name;
    int steps;
    Uint32 key_flags, alpha_flags;
    Uint8 alpha;
  };
  struct Tiles {
    const char* ours;
    bool keyed;
    int16_t alpha;
    std::vector<SdlTiles> sdl;
  };
  const Tiles modes[] = {
      {"opaque", false, 0, {{"blit_tiles_opaque", 0, 0, 0, SDL_ALPHA_OPAQUE}}},
      {"keyed", true, 0,
       {{"blit_tiles_colour_key", 0, SDL_SRCCOLORKEY, 0, SDL_ALPHA_OPAQUE},
        {"blit_tiles_colour_key_rle", 0, SDL_SRCCOLORKEY | SDL_RLEACCEL, 0, SDL_ALPHA_OPAQUE}}},
      {"blended", true, -128,
       {{"blit_tiles_blended_rle", 1, SDL_SRCCOLORKEY | SDL_RLEACCEL, SDL_SRCALPHA | SDL_RLEACCEL, 128}}},
      {"added", true, 128, {}},
  };
  for (const Tiles& t : modes) {
    const std::string ours = std::string("vesk/tiles_") + t.ours;
    std::vector<Registration> group = {[=] {
      return at_least(RegisterBenchmark(ours.c_str(), BM_Tiles, std::string(t.ours), t.keyed, t.alpha));
    }};
    for (const SdlTiles& p : t.sdl) {
      const std::string name = std::string("sdl/") + (p.ratio_name + 5);
      const std::string mode = t.ours;
      const bool keyed = t.keyed;
      group.push_back([=] {
        return at_least(RegisterBenchmark(name.c_str(), BM_SdlTiles, std::string(p.ratio_name), mode, p.steps, keyed,
                                          p.key_flags, p.alpha_flags, p.alpha));
      });
      compare_with_peer(p.ratio_name, ours, name);
    }
    if (t.sdl.empty()) {
      group.front()();  // no peer: once is enough
    } else {
      register_in_rounds(group);
    }
  }
  RegisterBenchmark("vesk/rotate", BM_Rotate)->Arg(16)->Arg(32)->Arg(64);
  return 0;
}
const int registered = register_all();

}  // namespace
