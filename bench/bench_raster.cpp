// The rasterizer through the whole pipeline (draw_vertex_array into a
// 320 x 240 RGB565 canvas with a 16-bit depth buffer), per shader
// configuration, beside the same scenes drawn by OSMesa in the same run:
// llvmpipe single-threaded (LP_NUM_THREADS=0) and softpipe. Each peer run is
// a child process of its own, on the same core, since a process keeps the
// first driver it loads. Same vertices, viewport, projection and sample
// points, flat or smooth colour, the texels ours samples, nearest texels, our
// light scale, depth test, no blending but where a key-coloured texel must
// keep its depth.
//
// Scenes: fill (two triangles over the screen, ten times over; affine and
// subdivided fill), small triangles (10000 of 2 to 16 pixels, about a texel
// a pixel), and turned and zoomed 32 x 32 keyed sprite frames through the 2D
// commands beside SDL_gfx's rotozoomSurface with a keyed blit and OSMesa
// textured quads. Our runs end with a CRC of the colour and depth buffers in
// their label, so a faster build that changes a pixel shows. A peer's run
// reports its process's CPU time per frame as its time, its wall time
// (wall_s) and page faults per frame beside it, and the share of pixels that
// differ from ours (differ); its ratio line gives a value only when that
// share is within the tolerance below.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "picture_agreement.h"
#include "ratio_lines.h"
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
// What every scene clears to, a colour none of them draws: a pixel of
// another colour is covered.
constexpr uint16_t EMPTY = 0xF81F;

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
    // About one texel a pixel, from a random place in the texture.
    for (int i = 0; i < 10000; ++i) {
      const float x = real(0, W - 16), y = real(0, H - 16), s = real(2, 16), du = real(0, 1), dv = real(0, 1);
      const auto textured = [&](float px, float py) {
        Vertex p = vertex(px, py);
        p.u = du + (px - x) / 64;
        p.v = dv + (py - y) / 64;
        return p;
      };
      Vertex a = textured(x, y), b = textured(x + real(0, s), y + s), c = textured(x + s, y + real(0, s));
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
    std::fill(color.begin(), color.end(), EMPTY);
    std::fill(depth.begin(), depth.end(), 0x7FFF);
  }
  uint32_t crc() const {
    uLong c = crc32(0, reinterpret_cast<const Bytef*>(color.data()), static_cast<uInt>(color.size() * 2));
    return static_cast<uint32_t>(crc32(c, reinterpret_cast<const Bytef*>(depth.data()), static_cast<uInt>(depth.size() * 2)));
  }
};

// Our runs' last pictures (320 x 240, row 0 on top) by name, for the peers'
// lines.
std::map<std::string, Picture> our_pictures;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string crc_label(uint32_t crc) {
  char text[32];
  std::snprintf(text, sizeof text, "crc %08x", crc);
  return text;
}

int64_t scene_pixels(Scene scene) { return scene == FILL ? int64_t{10} * W * H : 0; }

void ours_scene(benchmark::State& state, Scene scene, unsigned key, uint8_t subdivide, const std::string& name) {
  static Canvas565 canvas;
  const std::vector<Vertex>& vertices = scene_vertices(scene);
  const std::vector<float> data = packed(vertices, key);
  const Layout l = layout(key);
  const auto count = static_cast<int32_t>(vertices.size());
  canvas.bind(key, subdivide);
  for (auto _ : state) {
    canvas.clear();
    draw_vertex_array(4, count, data.data(), 1, l.has_normal, l.has_uv, l.has_color, 0);
    benchmark::DoNotOptimize(canvas.color.data());
  }
  our_pictures[name] = canvas.color;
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

#if defined(VESK_HAVE_OSMESA) || defined(VESK_HAVE_SDL_GFX)
// A peer drew our picture when at most 10 % of the pixels either side drew
// differ: neither drawn alike nor of a colour within 4 steps a channel by a
// pixel of the other side's at most one pixel away. Edges, texel boundaries
// and depths round a little differently (among small overlapping triangles
// an edge pixel then shows another triangle), and so do the colour and light
// products. The same scene differs in at most 8 % (the peers' `differ`); a
// scene drawn in another configuration (without its depth test, without its
// texture's tint, with another light scale) differs in most of the picture.
const PictureTolerance kSamePicture{EMPTY, 4, 1, 0.10};

// The peer's picture against ours: the ratio line's verdict and the share
// that differs beside the peer's time.
void judge(benchmark::State& state, const std::string& ratio_name, const std::string& ours_name, const Picture& drawn) {
  const auto mine = our_pictures.find(ours_name);
  if (mine == our_pictures.end()) return;
  state.counters["differ"] = judge_pictures(ratio_name, mine->second, drawn, W, kSamePicture);
}
#endif

#ifdef VESK_HAVE_OSMESA
// What a peer measured in its steady state, per iteration: wall and process
// CPU seconds and minor page faults; and its last picture.
struct PeerRun {
  double seconds = -1, cpu_seconds = 0, faults = 0;
  Picture picture = Picture(W * H);
};

bool write_all(int fd, const void* data, size_t size) {
  for (auto* p = static_cast<const char*>(data); size > 0;) {
    const ssize_t n = write(fd, p, size);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool read_all(int fd, void* data, size_t size) {
  for (auto* p = static_cast<char*>(data); size > 0;) {
    const ssize_t n = read(fd, p, size);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Runs `work` (answering a PeerRun) in a child process with `driver` as
// Mesa's driver, on the parent's cores. A fresh process hands the memory of
// every frame back to the system and takes it again in the next (hundreds
// of page faults a frame), so its time would depend on what ran before it:
// the allocator keeps its memory here, as a long-running program's does.
template <class Work>
PeerRun in_child(const char* driver, Work work) {
  PeerRun run;
  int fds[2];
  if (pipe(fds) != 0) return run;
  const pid_t pid = fork();
  if (pid < 0) return run;
  if (pid == 0) {
    close(fds[0]);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    setenv("GALLIUM_DRIVER", driver, 1);
    setenv("LP_NUM_THREADS", "0", 1);
    const PeerRun measured = work();
    const double numbers[3] = {measured.seconds, measured.cpu_seconds, measured.faults};
    const bool sent = write_all(fds[1], numbers, sizeof numbers) &&
                      write_all(fds[1], measured.picture.data(), measured.picture.size() * 2);
    _exit(sent ? 0 : 1);
  }
  close(fds[1]);
  double numbers[3];
  if (read_all(fds[0], numbers, sizeof numbers) && read_all(fds[0], run.picture.data(), run.picture.size() * 2)) {
    run.seconds = numbers[0];
    run.cpu_seconds = numbers[1];
    run.faults = numbers[2];
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return run;
}

double process_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

long minor_faults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// Times `frame`, which draws into `picture`, for at least a tenth of a
// second after a tenth of a second of warm-up.
template <class Frame>
PeerRun time_frames(Frame frame, const Picture& picture) {
  for (const auto warm = std::chrono::steady_clock::now(); seconds_since(warm) < 0.1;) frame();
  int64_t frames = 0;
  const long faults = minor_faults();
  const double cpu = process_cpu_seconds();
  const auto start = std::chrono::steady_clock::now();
  do {
    frame();
    ++frames;
  } while (frames < 3 || seconds_since(start) < 0.1);
  PeerRun run;
  const auto n = static_cast<double>(frames);
  run.seconds = seconds_since(start) / n;
  run.cpu_seconds = (process_cpu_seconds() - cpu) / n;
  run.faults = static_cast<double>(minor_faults() - faults) / n;
  run.picture = picture;
  return run;
}

// The child's CPU time per frame is the line's time.
void report_peer(benchmark::State& state, const PeerRun& run, const std::string& ratio_name,
                 const std::string& ours_name, double items, const char* unit) {
  if (run.seconds <= 0) {
    state.SkipWithError("the peer did not run");
    return;
  }
  for (auto _ : state) state.SetIterationTime(run.cpu_seconds);
  state.counters[unit] = items / run.cpu_seconds;
  state.counters["wall_s"] = run.seconds;
  state.counters["faults"] = run.faults;
  judge(state, ratio_name, ours_name, run.picture);
}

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
    // GL samples pixel centres, ours the pixel's corner point.
    glTranslatef(0.5f, 0.5f, 0);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DITHER);
    glDepthFunc(GL_LEQUAL);
    glClearDepth(1.0);
    glClearColor(1, 0, 1, 1);
    return true;
  }
  ~MesaCanvas() {
    if (context != nullptr) OSMesaDestroyContext(context);
  }
};

// A texture for GL: the RGB565 texels as RGBA, key texels transparent and
// left out by the alpha test. GL samples column floor(w u) and row floor(h v)
// from the first row up; ours samples column floor((w - 1) u) and row
// h - 1 - floor((h - 1) v) of the stored rows. So GL gets the texels ours can
// reach in its order: w - 1 columns of h - 1 rows, the last row first.
void load_texture(const std::vector<uint16_t>& texels, int w, int h) {
  std::vector<uint8_t> rgba;
  for (int row = h - 1; row >= 1; --row) {
    for (int column = 0; column < w - 1; ++column) {
      const uint16_t t = texels[static_cast<size_t>(row * w + column)];
      rgba.push_back(static_cast<uint8_t>((t >> 11) << 3));
      rgba.push_back(static_cast<uint8_t>(((t >> 5) & 63) << 2));
      rgba.push_back(static_cast<uint8_t>((t & 31) << 3));
      rgba.push_back(t == KEY ? 0 : 255);
    }
  }
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w - 1, h - 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_ALPHA_TEST);
  glAlphaFunc(GL_GREATER, 0.5f);
}

// The scene in configuration `key`: texture (replaced, or modulated by the
// vertex colour or light), smooth vertex colours, per-vertex light from one
// directional light, depth test.
PeerRun mesa_scene(Scene scene, unsigned key) {
  MesaCanvas canvas;
  if (!canvas.open()) return {};
  const ShaderConfig cfg{key};
  const std::vector<Vertex>& vertices = scene_vertices(scene);
  if (cfg.texture()) {
    load_texture(texture_texels(), 64, 64);
    // Ours tints a texel by the vertex colour (and its light with it) but
    // never by the light alone.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, cfg.color() ? GL_MODULATE : GL_REPLACE);
  }
  if (cfg.depth()) glEnable(GL_DEPTH_TEST);
  if (cfg.texture() && cfg.depth()) {
    // Ours stores the depth of a key-coloured texel, as GL does only when
    // it blends the texel (alpha 0) in place of dropping it.
    glDisable(GL_ALPHA_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }
  if (cfg.light()) {
    // Our light scale: a vertex gets 31 × (0.5 + 0.5 N·L) of light where 255
    // is full, so at most 31/255 of its colour: half from the light's
    // ambient part and half from its diffuse part. The vertex colour (white
    // without one) is the material; nothing else adds light.
    const GLfloat direction[4] = {0, 0, 1, 0}, none[4] = {0, 0, 0, 1};
    const GLfloat half = 0.5f * 31 / 255, part[4] = {half, half, half, 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
    glLightfv(GL_LIGHT0, GL_POSITION, direction);
    glLightfv(GL_LIGHT0, GL_AMBIENT, part);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, part);
    glLightfv(GL_LIGHT0, GL_SPECULAR, none);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHTING);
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
  return time_frames(
      [&] {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDrawArrays(GL_TRIANGLES, 0, count);
        glFinish();
      },
      canvas.color);
}

void mesa(benchmark::State& state, const char* driver, Scene scene, unsigned key, const std::string& ratio_name,
          const std::string& ours_name) {
  const PeerRun run = in_child(driver, [&] { return mesa_scene(scene, key); });
  if (scene == FILL) {
    report_peer(state, run, ratio_name, ours_name, static_cast<double>(scene_pixels(scene)), "pixels/s");
  } else {
    report_peer(state, run, ratio_name, ours_name, static_cast<double>(scene_vertices(scene).size() / 3), "triangles/s");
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
  for (auto _ : state) {
    std::fill_n(canvas.color_buffer, W * H, EMPTY);
    for (const FramePlacement& f : placements()) draw_anim_frame_rotozoom(1, 0, f.x, f.y, f.angle, f.zoom);
  }
  our_pictures["sprites"] = Picture(canvas.color_buffer, canvas.color_buffer + W * H);
  state.counters["frames"] = benchmark::Counter(SPRITE_FRAMES, benchmark::Counter::kIsIterationInvariantRate);
  uLong c = crc32(0, reinterpret_cast<const Bytef*>(canvas.color_buffer), W * H * 2);
  state.SetLabel(crc_label(static_cast<uint32_t>(c)));
}

#ifdef VESK_HAVE_SDL_GFX
// SDL_gfx turns 32-bit surfaces only (any other it converts on every call),
// and its result carries no colour key. So the sprite is converted once,
// outside the timing, and every turned frame gets the key back and goes
// through a keyed blit: the same picture as ours.
void sdl_gfx_sprites(benchmark::State& state) {
  SDL_Surface* screen = SDL_CreateRGBSurface(SDL_SWSURFACE, W, H, 16, 0xF800, 0x07E0, 0x001F, 0);
  SDL_Surface* sprite = SDL_CreateRGBSurface(SDL_SWSURFACE, 32, 32, 32, 0xFF0000, 0x00FF00, 0x0000FF, 0);
  const std::vector<uint16_t> pixels = sprite_pixels();
  for (int i = 0; i < 32 * 32; ++i) {
    const uint16_t t = pixels[i];
    static_cast<Uint32*>(sprite->pixels)[i] = ((t >> 11) << 19) | (((t >> 5) & 63) << 10) | ((t & 31) << 3);
  }
  const Uint32 key = ((KEY >> 11) << 19) | (((KEY >> 5) & 63) << 10) | ((KEY & 31) << 3);
  SDL_SetColorKey(sprite, SDL_SRCCOLORKEY, key);
  for (auto _ : state) {
    SDL_FillRect(screen, nullptr, EMPTY);
    for (const FramePlacement& f : placements()) {
      SDL_Surface* turned = rotozoomSurface(sprite, f.angle, f.zoom, 0);
      SDL_SetAlpha(turned, 0, 255);
      SDL_SetColorKey(turned, SDL_SRCCOLORKEY, key);
      SDL_Rect at{static_cast<Sint16>(f.x + 16 - turned->w / 2), static_cast<Sint16>(f.y + 16 - turned->h / 2), 0, 0};
      SDL_BlitSurface(turned, nullptr, screen, &at);
      SDL_FreeSurface(turned);
    }
  }
  state.counters["frames"] = benchmark::Counter(SPRITE_FRAMES, benchmark::Counter::kIsIterationInvariantRate);
  const auto* drawn = static_cast<const uint16_t*>(screen->pixels);
  judge(state, "raster_sprites_sdl_gfx", "sprites", Picture(drawn, drawn + W * H));
  SDL_FreeSurface(sprite);
  SDL_FreeSurface(screen);
}
#endif

#ifdef VESK_HAVE_OSMESA
PeerRun mesa_sprites() {
  MesaCanvas canvas;
  if (!canvas.open()) return {};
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
  return time_frames(
      [&] {
        glClear(GL_COLOR_BUFFER_BIT);
        glDrawArrays(GL_TRIANGLES, 0, count);
        glFinish();
      },
      canvas.color);
}

void mesa_sprite_frames(benchmark::State& state, const char* driver) {
  report_peer(state, in_child(driver, mesa_sprites), std::string("raster_sprites_") + driver, "sprites", SPRITE_FRAMES,
              "frames/s");
}
#endif

int register_all() {
  using benchmark::RegisterBenchmark;
  using benchmark::internal::Benchmark;
  const auto ours_timed = [](Benchmark* b) { return b->Unit(benchmark::kMillisecond)->MinTime(0.1); };
  [[maybe_unused]] const auto peer_timed = [](Benchmark* b) {
    return b->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
  };
  for (unsigned key = 0; key < ShaderConfig::COUNT; ++key) {
    const std::string cfg = CONFIG_NAMES[key];
    // Each scene with its peers in rounds; the subdivided fill has none.
    for (const Scene scene : {FILL, SMALL}) {
      const std::string ours = (scene == FILL ? "fill_affine/" : "small_triangles/") + cfg;
      std::vector<Registration> group = {[=] {
        return ours_timed(RegisterBenchmark(("vesk/" + ours).c_str(), ours_scene, scene, key, uint8_t{0}, ours));
      }};
#ifdef VESK_HAVE_OSMESA
      for (const char* driver : {"llvmpipe", "softpipe"}) {
        const std::string peer = std::string(driver) + (scene == FILL ? "/fill/" : "/small_triangles/") + cfg;
        const std::string ratio_name =
            std::string("raster_") + (scene == FILL ? "fill_" : "small_") + driver + "_" + cfg;
        group.push_back([=] { return peer_timed(RegisterBenchmark(peer.c_str(), mesa, driver, scene, key, ratio_name, ours)); });
        compare_with_peer(ratio_name, "vesk/" + ours, peer);
      }
#endif
      register_in_rounds(group);
    }
    const std::string subdivided = "fill_subdivided/" + cfg;
    ours_timed(RegisterBenchmark(("vesk/" + subdivided).c_str(), ours_scene, FILL, key, uint8_t{1}, subdivided));
  }
  std::vector<Registration> sprites = {[=] {
    return RegisterBenchmark("vesk/sprite_frames_32", ours_sprites)->Unit(benchmark::kMicrosecond)->MinTime(0.1);
  }};
#ifdef VESK_HAVE_SDL_GFX
  sprites.push_back([=] {
    return RegisterBenchmark("sdl_gfx/sprite_frames_32", sdl_gfx_sprites)->Unit(benchmark::kMicrosecond)->MinTime(0.1);
  });
  compare_with_peer("raster_sprites_sdl_gfx", "vesk/sprite_frames_32", "sdl_gfx/sprite_frames_32");
#endif
#ifdef VESK_HAVE_OSMESA
  for (const char* driver : {"llvmpipe", "softpipe"}) {
    const std::string peer = std::string(driver) + "/sprite_frames_32";
    sprites.push_back([=] {
      return peer_timed(RegisterBenchmark(peer.c_str(), mesa_sprite_frames, driver))->Unit(benchmark::kMicrosecond);
    });
    compare_with_peer(std::string("raster_sprites_") + driver, "vesk/sprite_frames_32", peer);
  }
#endif
  register_in_rounds(sprites);
  return 0;
}

const int registered = register_all();

}  // namespace
