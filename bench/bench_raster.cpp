// The rasterizer through the whole pipeline (draw_vertex_array into a
// 320 x 240 RGB565 canvas with a 16-bit depth buffer), per shader
// configuration, beside the same scenes drawn by OSMesa in the same run:
// llvmpipe single-threaded (LP_NUM_THREADS=0) and softpipe. Each peer runs in
// a child process of its own, since a process keeps the first driver it
// loads. Same vertices, viewport and projection, flat or smooth colour,
// nearest texels, depth test, no blending.
//
// Scenes: fill (two triangles over the screen, ten times over; affine and
// subdivided fill), small triangles (10000 of 2 to 16 pixels), and turned and
// zoomed 32 x 32 keyed sprite frames through the 2D commands beside SDL_gfx's
// rotozoomSurface with a keyed blit and OSMesa textured quads. Our runs end
// with a CRC of the colour and depth buffers in their label, so a faster
// build that changes a pixel shows. Peer runs carry vesk/peer: how many times
// faster ours is.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "render/pipeline/render_state.h"
#include "runtime/media/canvas.h"
#include "runtime/media/draw_commands.h"
#include "runtime/media/graphics_backend.h"
#include "runtime/media/rgba_buffer.h"

#ifdef VESK_HAVE_OSMESA
#include <GL/gl.h>
#include <GL/osmesa.h>
#endif
#ifdef VESK_HAVE_SDL_GFX
#include <SDL_rotozoom.h>
#endif

namespace {

constexpr int W = 320;
constexpr int H = 240;
constexpr uint16_t KEY = 0xF810;

const char* const CONFIG_NAMES[ShaderConfig::COUNT] = {"plain", "z",  "l",  "lz",  "c",  "cz",  "cl",  "clz",
                                                       "t",     "tz", "tl", "tlz", "tc", "tcz", "tcl", "tclz"};

// One vertex as draw_vertex_array reads it with z, normal, texture
// coordinates and colour: x, y, z, nx, ny, nz, u, v, r, g, b, a.
struct Vertex {
  float x, y, z, nx, ny, nz, u, v, r, g, b, a;
};

enum Scene { FILL, SMALL };

// The triangles of a scene, counter-clockwise on the screen.
const std::vector<Vertex>& scene_vertices(Scene scene) {
  static std::map<Scene, std::vector<Vertex>> made;
  auto it = made.find(scene);
  if (it != made.end()) return it->second;
  std::vector<Vertex> v;
  std::mt19937 rng(12345);
  auto real = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  auto vertex = [&](float x, float y) {
    const float nx = real(-1, 1), ny = real(-1, 1), nz = real(0.2f, 1);
    const float n = std::sqrt(nx * nx + ny * ny + nz * nz);
    return Vertex{x, y, real(-0.5f, 0.5f), nx / n, ny / n, nz / n, real(-1, 2), real(-1, 2),
                  real(0, 1), real(0, 1), real(0, 1), 1.0f};
  };
  if (scene == FILL) {
    for (int layer = 0; layer < 10; ++layer) {
      const Vertex a = vertex(0, 0), b = vertex(0, H), c = vertex(W, H), d = vertex(W, 0);
      for (const Vertex& p : {a, b, c, a, c, d}) v.push_back(p);
    }
  } else {
    for (int i = 0; i < 10000; ++i) {
      const float x = real(0, W - 16), y = real(0, H - 16), s = real(2, 16);
      Vertex a = vertex(x, y), b = vertex(x + real(0, s), y + s), c = vertex(x + s, y + real(0, s));
      if ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x) < 0) std::swap(b, c);
      for (const Vertex& p : {a, b, c}) v.push_back(p);
    }
  }
  return made.emplace(scene, std::move(v)).first->second;
}

// A 64 x 64 texture of coloured squares with a few key-coloured ones.
std::vector<uint16_t> texture_texels() {
  std::vector<uint16_t> t(64 * 64);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      const int square = (y / 8) * 8 + x / 8;
      t[y * 64 + x] = square % 7 == 3 ? KEY : static_cast<uint16_t>(square * 0x0841 + x * 33 + y);
    }
  }
  return t;
}

// The floats of one draw for configuration `key`: the layout with z,
// normals, texture coordinates and colours, as the configuration needs.
struct Layout {
  int32_t has_normal, has_uv, has_color;
  int floats;
};
Layout layout(unsigned key) {
  const ShaderConfig cfg{key};
  Layout l{cfg.light() ? 1 : 0, cfg.texture() ? 1 : 0, cfg.color() ? 1 : 0, 0};
  l.floats = 3 + (l.has_normal ? 3 : 0) + 2 + (l.has_color ? 4 : 0);
  return l;
}

std::vector<float> packed(const std::vector<Vertex>& vertices, unsigned key) {
  const Layout l = layout(key);
  std::vector<float> out;
  for (const Vertex& p : vertices) {
    for (float f : {p.x, p.y, p.z}) out.push_back(f);
    if (l.has_normal) {
      for (float f : {p.nx, p.ny, p.nz}) out.push_back(f);
    }
    out.push_back(p.u);
    out.push_back(p.v);
    if (l.has_color) {
      for (float f : {p.r, p.g, p.b, p.a}) out.push_back(f);
    }
  }
  return out;
}

// ---------------------------------------------------------------- ours

struct Canvas565 {
  std::vector<uint16_t> color = std::vector<uint16_t>(W * H);
  std::vector<int16_t> depth = std::vector<int16_t>(W * H);
  std::vector<uint16_t> texels = texture_texels();

  void bind(unsigned key, uint8_t subdivide) {
    reset_render_state(color.data(), depth.data(), W, H);
    set_viewport(0, 0, W, H);
    set_ortho(0, W, H, 0, -1.0f, 1.0f);
    load_identity();
    set_cull_face(0);
    const ShaderConfig cfg{key};
    set_depth_test(cfg.depth());
    render_state.lighting = cfg.light();
    render_state.light_direction[0] = 0;
    render_state.light_direction[1] = 0;
    render_state.light_direction[2] = 0x10000;
    if (cfg.texture()) {
      bind_texture(texels.data(), 64, 64);
      set_color_key(KEY, 1);
    } else {
      bind_texture(nullptr, 0, 0);
    }
    render_state.rasterizer.subdivide = subdivide;
  }
  void clear() {
    std::fill(color.begin(), color.end(), 0);
    std::fill(depth.begin(), depth.end(), 0x7FFF);
  }
  uint32_t crc() const {
    uLong c = crc32(0, reinterpret_cast<const Bytef*>(color.data()), static_cast<uInt>(color.size() * 2));
    return static_cast<uint32_t>(crc32(c, reinterpret_cast<const Bytef*>(depth.data()), static_cast<uInt>(depth.size() * 2)));
  }
};

// Seconds per iteration of our runs, for the peers' ratios.
std::map<std::string, double> our_seconds;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string crc_label(uint32_t crc) {
  char text[32];
  std::snprintf(text, sizeof text, "crc %08x", crc);
  return text;
}

int64_t scene_pixels(Scene scene) { return scene == FILL ? int64_t{10} * W * H : 0; }

void ours(benchmark::State& state, Scene scene, unsigned key, uint8_t subdivide, const std::string& name) {
  static Canvas565 canvas;
  const std::vector<Vertex>& vertices = scene_vertices(scene);
  const std::vector<float> data = packed(vertices, key);
  const Layout l = layout(key);
  const auto count = static_cast<int32_t>(vertices.size());
  canvas.bind(key, subdivide);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    canvas.clear();
    draw_vertex_array(4, count, data.data(), 1, l.has_normal, l.has_uv, l.has_color, 0);
    benchmark::DoNotOptimize(canvas.color.data());
  }
  our_seconds[name] = seconds_since(start) / static_cast<double>(state.iterations());
  if (scene == FILL) {
    state.counters["pixels"] =
        benchmark::Counter(static_cast<double>(scene_pixels(scene)), benchmark::Counter::kIsIterationInvariantRate);
  } else {
    state.counters["triangles"] =
        benchmark::Counter(static_cast<double>(count / 3), benchmark::Counter::kIsIterationInvariantRate);
  }
  state.SetLabel(crc_label(canvas.crc()));
  reset_render_state(nullptr, nullptr, 0, 0);
}

// ---------------------------------------------------------------- peers

// Runs `work` in a child process with `driver` as Mesa's driver and answers
// the seconds per iteration it measured, or a negative number.
template <class Work>
double in_child(const char* driver, Work work) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    close(fds[0]);
    setenv("GALLIUM_DRIVER", driver, 1);
    setenv("LP_NUM_THREADS", "0", 1);
    const double seconds = work();
    const ssize_t written = write(fds[1], &seconds, sizeof seconds);
    _exit(written == sizeof seconds ? 0 : 1);
  }
  close(fds[1]);
  double seconds = -1;
  if (read(fds[0], &seconds, sizeof seconds) != sizeof seconds) seconds = -1;
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return seconds;
}

// Times `frame` (warmed up once) for at least a quarter of a second.
template <class Frame>
double time_frames(Frame frame) {
  frame();
  int64_t frames = 0;
  const auto start = std::chrono::steady_clock::now();
  do {
    frame();
    ++frames;
  } while (frames < 3 || seconds_since(start) < 0.25);
  return seconds_since(start) / static_cast<double>(frames);
}

void report_peer(benchmark::State& state, double seconds, const std::string& ours_name, double items,
                 const char* unit) {
  if (seconds <= 0) {
    state.SkipWithError("the peer did not run");
    return;
  }
  for (auto _ : state) state.SetIterationTime(seconds);
  state.counters[unit] = items / seconds;
  const auto mine = our_seconds.find(ours_name);
  if (mine != our_seconds.end()) state.counters["vesk/peer"] = seconds / mine->second;
}

#ifdef VESK_HAVE_OSMESA
// An OSMesa context on a 320 x 240 RGB565 buffer with a 16-bit depth
// buffer, projected as our 2D set-up: x right, y down, one unit a pixel.
struct MesaCanvas {
  std::vector<uint16_t> color = std::vector<uint16_t>(W * H);
  OSMesaContext context = nullptr;

  bool open() {
    context = OSMesaCreateContextExt(OSMESA_RGB_565, 16, 0, 0, nullptr);
    if (context == nullptr || !OSMesaMakeCurrent(context, color.data(), GL_UNSIGNED_SHORT_5_6_5, W, H)) return false;
    OSMesaPixelStore(OSMESA_Y_UP, 0);
    glViewport(0, 0, W, H);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, W, H, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_CULL_FACE);
    glDisable(GL_DITHER);
    glDepthFunc(GL_LEQUAL);
    glClearDepth(1.0);
    return true;
  }
  ~MesaCanvas() {
    if (context != nullptr) OSMesaDestroyContext(context);
  }
};

// A texture for GL: the RGB565 texels as RGBA, key texels transparent and
// left out by the alpha test.
void load_texture(const std::vector<uint16_t>& texels, int w, int h) {
  std::vector<uint8_t> rgba;
  for (uint16_t t : texels) {
    rgba.push_back(static_cast<uint8_t>((t >> 11) << 3));
    rgba.push_back(static_cast<uint8_t>(((t >> 5) & 63) << 2));
    rgba.push_back(static_cast<uint8_t>((t & 31) << 3));
    rgba.push_back(t == KEY ? 0 : 255);
  }
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_ALPHA_TEST);
  glAlphaFunc(GL_GREATER, 0.5f);
}

// The scene in configuration `key`: texture (replaced, or modulated by the
// vertex colour or light), smooth vertex colours, per-vertex light from one
// directional light, depth test.
double mesa_scene(Scene scene, unsigned key) {
  MesaCanvas canvas;
  if (!canvas.open()) return -1;
  const ShaderConfig cfg{key};
  const std::vector<Vertex>& vertices = scene_vertices(scene);
  if (cfg.texture()) {
    load_texture(texture_texels(), 64, 64);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, cfg.color() || cfg.light() ? GL_MODULATE : GL_REPLACE);
  }
  if (cfg.depth()) glEnable(GL_DEPTH_TEST);
  if (cfg.light()) {
    const GLfloat direction[4] = {0, 0, 1, 0};
    glLightfv(GL_LIGHT0, GL_POSITION, direction);
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHTING);
    if (cfg.color()) glEnable(GL_COLOR_MATERIAL);
  }
  glShadeModel(cfg.color() || cfg.light() ? GL_SMOOTH : GL_FLAT);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, sizeof(Vertex), &vertices[0].x);
  glNormalPointer(GL_FLOAT, sizeof(Vertex), &vertices[0].nx);
  if (cfg.light()) glEnableClientState(GL_NORMAL_ARRAY);
  glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), &vertices[0].u);
  if (cfg.texture()) glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glColorPointer(4, GL_FLOAT, sizeof(Vertex), &vertices[0].r);
  if (cfg.color()) glEnableClientState(GL_COLOR_ARRAY);
  glColor4f(1, 1, 1, 1);
  const auto count = static_cast<GLsizei>(vertices.size());
  return time_frames([&] {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDrawArrays(GL_TRIANGLES, 0, count);
    glFinish();
  });
}

void mesa(benchmark::State& state, const char* driver, Scene scene, unsigned key, const std::string& ours_name) {
  const double seconds = in_child(driver, [&] { return mesa_scene(scene, key); });
  if (scene == FILL) {
    report_peer(state, seconds, ours_name, static_cast<double>(scene_pixels(scene)), "pixels/s");
  } else {
    report_peer(state, seconds, ours_name, static_cast<double>(scene_vertices(scene).size() / 3), "triangles/s");
  }
}
#endif

// ---------------------------------------------------------------- sprites

constexpr int SPRITE_FRAMES = 200;  // frames drawn per iteration

struct FramePlacement {
  int x, y;
  float angle, zoom;
};

const std::vector<FramePlacement>& placements() {
  static const std::vector<FramePlacement> all = [] {
    std::vector<FramePlacement> p;
    std::mt19937 rng(99);
    auto real = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    for (int i = 0; i < SPRITE_FRAMES; ++i) {
      p.push_back({static_cast<int>(real(0, W - 32)), static_cast<int>(real(0, H - 32)), real(0, 360), real(0.5f, 2.0f)});
    }
    return p;
  }();
  return all;
}

// A 32 x 32 sprite frame: a disc of colours with key colour around it.
std::vector<uint16_t> sprite_pixels() {
  std::vector<uint16_t> p(32 * 32);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const int dx = 2 * x - 31, dy = 2 * y - 31;
      p[y * 32 + x] = dx * dx + dy * dy > 31 * 31 ? KEY : static_cast<uint16_t>(0x1000 + x * 0x0841 + y * 97);
    }
  }
  return p;
}

void ours_sprites(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  if (graphics_backend == nullptr) {
    graphics_backend = new OpenGLRainbows;
    if (graphics_backend->init_video(nullptr, W, H, 0, 60, 0) != 1) {
      state.SkipWithError("no video");
      return;
    }
  }
  OpenGLRainbows& b = *graphics_backend;
  RgbaBuffer picture;
  picture.resize(32, 32);
  const std::vector<uint16_t> pixels = sprite_pixels();
  for (int i = 0; i < 32 * 32; ++i) {
    const uint16_t t = pixels[i];
    uint8_t* p = picture.bytes + 4 * i;
    p[0] = static_cast<uint8_t>((t >> 11) << 3);
    p[1] = static_cast<uint8_t>(((t >> 5) & 63) << 2);
    p[2] = static_cast<uint8_t>((t & 31) << 3);
    p[3] = t == KEY ? 0 : 255;
  }
  b.sprites[1].convert_from_rgba(picture, 0x8000FF, nullptr);
  SpriteInfo& info = b.sprite_infos[1];
  info.texture_width = info.width = 32;
  info.texture_height = info.height = 32;
  b.set_anim_frame_size(1, 32, 32);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    canvas.clear();
    for (const FramePlacement& f : placements()) draw_anim_frame_rotozoom(1, 0, f.x, f.y, f.angle, f.zoom);
  }
  our_seconds["sprites"] = seconds_since(start) / static_cast<double>(state.iterations());
  state.counters["frames"] = benchmark::Counter(SPRITE_FRAMES, benchmark::Counter::kIsIterationInvariantRate);
  uLong c = crc32(0, reinterpret_cast<const Bytef*>(canvas.color_buffer), W * H * 2);
  state.SetLabel(crc_label(static_cast<uint32_t>(c)));
}

#ifdef VESK_HAVE_SDL_GFX
void sdl_gfx_sprites(benchmark::State& state) {
  SDL_Surface* screen = SDL_CreateRGBSurface(SDL_SWSURFACE, W, H, 16, 0xF800, 0x07E0, 0x001F, 0);
  std::vector<uint16_t> pixels = sprite_pixels();
  SDL_Surface* sprite =
      SDL_CreateRGBSurfaceFrom(pixels.data(), 32, 32, 16, 64, 0xF800, 0x07E0, 0x001F, 0);
  SDL_SetColorKey(sprite, SDL_SRCCOLORKEY, KEY);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    SDL_FillRect(screen, nullptr, 0);
    for (const FramePlacement& f : placements()) {
      SDL_Surface* turned = rotozoomSurface(sprite, f.angle, f.zoom, 0);
      SDL_Rect at{static_cast<Sint16>(f.x + 16 - turned->w / 2), static_cast<Sint16>(f.y + 16 - turned->h / 2), 0, 0};
      SDL_BlitSurface(turned, nullptr, screen, &at);
      SDL_FreeSurface(turned);
    }
  }
  const double seconds = seconds_since(start) / static_cast<double>(state.iterations());
  state.counters["frames"] = benchmark::Counter(SPRITE_FRAMES, benchmark::Counter::kIsIterationInvariantRate);
  const auto mine = our_seconds.find("sprites");
  if (mine != our_seconds.end()) state.counters["vesk/peer"] = seconds / mine->second;
  SDL_FreeSurface(sprite);
  SDL_FreeSurface(screen);
}
#endif

#ifdef VESK_HAVE_OSMESA
double mesa_sprites() {
  MesaCanvas canvas;
  if (!canvas.open()) return -1;
  load_texture(sprite_pixels(), 32, 32);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  std::vector<float> quads;
  for (const FramePlacement& f : placements()) {
    const float r = f.angle * 0.017453292f, s = std::sin(r), k = std::cos(r), h = 16 * f.zoom;
    const float cx = f.x + 16.0f, cy = f.y + 16.0f;
    const float corners[4][4] = {{-1, -1, 0, 1}, {-1, 1, 0, 0}, {1, 1, 1, 0}, {1, -1, 1, 1}};
    for (int i : {0, 1, 2, 0, 2, 3}) {
      const float* c = corners[i];
      quads.insert(quads.end(), {cx + h * (c[0] * k + c[1] * s), cy + h * (c[1] * k - c[0] * s), c[2], c[3]});
    }
  }
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glVertexPointer(2, GL_FLOAT, 4 * sizeof(float), quads.data());
  glTexCoordPointer(2, GL_FLOAT, 4 * sizeof(float), quads.data() + 2);
  const auto count = static_cast<GLsizei>(quads.size() / 4);
  return time_frames([&] {
    glClear(GL_COLOR_BUFFER_BIT);
    glDrawArrays(GL_TRIANGLES, 0, count);
    glFinish();
  });
}

void mesa_sprite_frames(benchmark::State& state, const char* driver) {
  report_peer(state, in_child(driver, mesa_sprites), "sprites", SPRITE_FRAMES, "frames/s");
}
#endif

int register_all() {
  for (unsigned key = 0; key < ShaderConfig::COUNT; ++key) {
    const std::string cfg = CONFIG_NAMES[key];
    for (uint8_t subdivide : {0, 1}) {
      const std::string name = std::string(subdivide ? "fill_subdivided/" : "fill_affine/") + cfg;
      benchmark::RegisterBenchmark(("vesk/" + name).c_str(), ours, FILL, key, subdivide, name)
          ->Unit(benchmark::kMillisecond)
          ->MinTime(0.2);
    }
    const std::string small = "small_triangles/" + cfg;
    benchmark::RegisterBenchmark(("vesk/" + small).c_str(), ours, SMALL, key, uint8_t{0}, small)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.2);
#ifdef VESK_HAVE_OSMESA
    for (const char* driver : {"llvmpipe", "softpipe"}) {
      benchmark::RegisterBenchmark((std::string(driver) + "/fill/" + cfg).c_str(), mesa, driver, FILL, key,
                                   "fill_affine/" + cfg)
          ->Unit(benchmark::kMillisecond)
          ->UseManualTime()
          ->Iterations(1);
      benchmark::RegisterBenchmark((std::string(driver) + "/" + small).c_str(), mesa, driver, SMALL, key, small)
          ->Unit(benchmark::kMillisecond)
          ->UseManualTime()
          ->Iterations(1);
    }
#endif
  }
  benchmark::RegisterBenchmark("vesk/sprite_frames_32", ours_sprites)->Unit(benchmark::kMicrosecond)->MinTime(0.2);
#ifdef VESK_HAVE_SDL_GFX
  benchmark::RegisterBenchmark("sdl_gfx/sprite_frames_32", sdl_gfx_sprites)->Unit(benchmark::kMicrosecond)->MinTime(0.2);
#endif
#ifdef VESK_HAVE_OSMESA
  for (const char* driver : {"llvmpipe", "softpipe"}) {
    benchmark::RegisterBenchmark((std::string(driver) + "/sprite_frames_32").c_str(), mesa_sprite_frames, driver)
        ->Unit(benchmark::kMicrosecond)
        ->UseManualTime()
        ->Iterations(1);
  }
#endif
  return 0;
}

const int registered = register_all();

}  // namespace
