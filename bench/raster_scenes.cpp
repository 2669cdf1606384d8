#include "raster_scenes.h"

#include <SDL.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <random>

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

const char* const kConfigNames[ShaderConfig::COUNT] = {"plain", "z",  "l",  "lz",  "c",  "cz",  "cl",  "clz",
                                                       "t",     "tz", "tl", "tlz", "tc", "tcz", "tcl", "tclz"};

const PictureTolerance kSamePicture{kSceneEmpty, 4, 1, 0.10, 2.0, 0, 0.5, 16, 0.6};
const PictureTolerance kSameSprites{kSceneEmpty, 4, 1, 0.10, 2.0, 0, INFINITY, 16, 0.7};
const PictureTolerance kSameSmallTriangles{kSceneEmpty, 4, 1, 0.10, 2.0, 4, 0.36, 16, 0.5};

namespace {

constexpr int W = kSceneWidth;
constexpr int H = kSceneHeight;
constexpr uint16_t KEY = kSceneKey;

// The light comes from the viewer, its direction 15 units long: our light,
// 31 x (0.5 + 0.5 N.D), then reaches 15.5 x (1 + 15 nz) of 255, and a normal
// turned towards the viewer (nz from 0.12 to 1) gets from 17 % to 97 % of
// full light, so a lit picture spans its channels' range.
constexpr int kLightStrength = 15;

// One vertex as draw_vertex_array reads it with z, normal, texture
// coordinates and colour: x, y, z, nx, ny, nz, u, v, r, g, b, a.
struct Vertex {
  float x, y, z, nx, ny, nz, u, v, r, g, b, a;
};

constexpr int kSmallTriangles = 10000;
constexpr int kCorner = 20;  // the side of the small scene's corner of its own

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
    // Corners a quarter of a pixel inside the screen, so no edge runs near a
    // sample point, where the peers' fill rules and our 16.16 projection
    // (which puts x = 320 half a pixel to the left) may part: every pixel but
    // the first row's and the first column's.
    for (int layer = 0; layer < 10; ++layer) {
      const float l = 0.25f, t = 0.25f, r = W - 0.25f, b = H - 0.25f;
      const Vertex va = vertex(l, t), vb = vertex(l, b), vc = vertex(r, b), vd = vertex(r, t);
      for (const Vertex& p : {va, vb, vc, va, vc, vd}) v.push_back(p);
    }
  } else {
    // About one texel a pixel, from a random place in the texture. None of
    // them reaches into the bottom right corner, where the largest, drawn
    // last, stands alone.
    const auto small = [&](float x, float y, float s, float b, float c) {
      const float du = real(0, 1), dv = real(0, 1);
      const auto textured = [&](float px, float py) {
        Vertex p = vertex(px, py);
        p.u = du + (px - x) / 64;
        p.v = dv + (py - y) / 64;
        return p;
      };
      Vertex va = textured(x, y), vb = textured(x + b, y + s), vc = textured(x + s, y + c);
      if ((vb.x - va.x) * (vc.y - va.y) - (vb.y - va.y) * (vc.x - va.x) < 0) std::swap(vb, vc);
      for (const Vertex& p : {va, vb, vc}) v.push_back(p);
    };
    for (int i = 0; i < kSmallTriangles - 1;) {
      const float x = real(0, W - 16), y = real(0, H - 16), s = real(2, 16);
      if (x + s > W - kCorner && y + s > H - kCorner) continue;
      const float b = real(0, s), c = real(0, s);
      small(x, y, s, b, c);
      ++i;
    }
    small(W - kCorner + 2, H - kCorner + 2, 16, 0, 0);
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

struct FramePlacement {
  int x, y;
  float angle, zoom;
};

const std::vector<FramePlacement>& placements() {
  static const std::vector<FramePlacement> all = [] {
    std::vector<FramePlacement> p;
    std::mt19937 rng(99);
    auto real = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    for (int i = 0; i < kSpriteFrames; ++i) {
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

uint32_t crc_of(const void* data, size_t bytes, uLong crc = 0) {
  return static_cast<uint32_t>(crc32(crc, static_cast<const Bytef*>(data), static_cast<uInt>(bytes)));
}

}  // namespace

int32_t scene_triangles(Scene scene) { return static_cast<int32_t>(scene_vertices(scene).size() / 3); }

// ---------------------------------------------------------------- ours

OurScene::OurScene(Scene scene, unsigned key, uint8_t subdivide, int32_t omitted, float u_moved) {
  const ShaderConfig cfg{key};
  has_normal = cfg.light() ? 1 : 0;
  has_uv = cfg.texture() ? 1 : 0;
  has_color = cfg.color() ? 1 : 0;
  const std::vector<Vertex>& vertices = scene_vertices(scene);
  count = static_cast<int32_t>(vertices.size()) - 3 * omitted;
  // The floats of one draw: the layout with z, normals, texture coordinates
  // and colours, as the configuration needs.
  for (const Vertex& p : vertices) {
    for (float f : {p.x, p.y, p.z}) data.push_back(f);
    if (has_normal) {
      for (float f : {p.nx, p.ny, p.nz}) data.push_back(f);
    }
    data.push_back(p.u + u_moved);
    data.push_back(p.v);
    if (has_color) {
      for (float f : {p.r, p.g, p.b, p.a}) data.push_back(f);
    }
  }
  texels = texture_texels();

  reset_render_state(color.data(), depth.data(), W, H);
  set_viewport(0, 0, W, H);
  set_ortho(0, W, H, 0, -1.0f, 1.0f);
  load_identity();
  set_cull_face(0);
  set_depth_test(cfg.depth());
  render_state.lighting = cfg.light();
  render_state.light_direction[0] = 0;
  render_state.light_direction[1] = 0;
  render_state.light_direction[2] = kLightStrength << 16;
  if (cfg.texture()) {
    bind_texture(texels.data(), 64, 64);
    set_color_key(KEY, 1);
  } else {
    bind_texture(nullptr, 0, 0);
  }
  render_state.rasterizer.subdivide = subdivide;
}

OurScene::~OurScene() { reset_render_state(nullptr, nullptr, 0, 0); }

void OurScene::draw() {
  std::fill(color.begin(), color.end(), kSceneEmpty);
  std::fill(depth.begin(), depth.end(), 0x7FFF);
  draw_vertex_array(4, count, data.data(), 1, has_normal, has_uv, has_color, 0);
}

uint32_t OurScene::crc() const {
  return crc_of(depth.data(), depth.size() * 2, crc_of(color.data(), color.size() * 2));
}

bool OurSprites::open() {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  if (graphics_backend == nullptr) {
    graphics_backend = new OpenGLRainbows;
    if (graphics_backend->init_video(nullptr, W, H, 0, 60, 0) != 1) return false;
  }
  OpenGLRainbows& b = *graphics_backend;
  // A scene drawn since binds its own buffers and unbinds them at its end:
  // every open binds the canvas and its 2D projection again.
  reset_render_state(canvas.color_buffer, canvas.depth_buffer, canvas.width, canvas.height);
  b.apply_viewport(0, 0, 0, 0);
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
  return true;
}

void OurSprites::draw() {
  std::fill_n(canvas.color_buffer, W * H, kSceneEmpty);
  for (const FramePlacement& f : placements()) draw_anim_frame_rotozoom(1, 0, f.x, f.y, f.angle, f.zoom);
}

Picture OurSprites::picture() const { return Picture(canvas.color_buffer, canvas.color_buffer + W * H); }

uint32_t OurSprites::crc() const { return crc_of(canvas.color_buffer, W * H * 2); }

// ---------------------------------------------------------------- peers

PeerRun one_frame(const std::function<void()>& frame, const Picture& picture) {
  frame();
  PeerRun run;
  run.seconds = 0;
  run.picture = picture;
  return run;
}

bool have_mesa() {
#ifdef VESK_HAVE_OSMESA
  return true;
#else
  return false;
#endif
}

bool have_sdl_gfx() {
#ifdef VESK_HAVE_SDL_GFX
  return true;
#else
  return false;
#endif
}

#ifdef VESK_HAVE_OSMESA
namespace {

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

// Runs `work` (answering PeerRuns) in a child process with `driver` as
// Mesa's driver, and answers what it sent back: as many runs as it made, or
// none when it did not finish.
template <class Work>
std::vector<PeerRun> in_child(const char* driver, Work work) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return {};
  }
  if (pid == 0) {
    close(fds[0]);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    setenv("GALLIUM_DRIVER", driver, 1);
    setenv("LP_NUM_THREADS", "0", 1);
    const std::vector<PeerRun> measured = work();
    const uint32_t count = static_cast<uint32_t>(measured.size());
    bool sent = write_all(fds[1], &count, sizeof count);
    for (const PeerRun& run : measured) {
      const double numbers[3] = {run.seconds, run.cpu_seconds, run.faults};
      sent = sent && write_all(fds[1], numbers, sizeof numbers) &&
             write_all(fds[1], run.picture.data(), run.picture.size() * 2);
    }
    _exit(sent ? 0 : 1);
  }
  close(fds[1]);
  std::vector<PeerRun> runs;
  uint32_t count = 0;
  bool whole = read_all(fds[0], &count, sizeof count);
  for (uint32_t i = 0; whole && i < count; ++i) {
    PeerRun run;
    double numbers[3];
    whole = read_all(fds[0], numbers, sizeof numbers) && read_all(fds[0], run.picture.data(), run.picture.size() * 2);
    run.seconds = numbers[0];
    run.cpu_seconds = numbers[1];
    run.faults = numbers[2];
    runs.push_back(std::move(run));
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!whole) runs.clear();
  return runs;
}

// The first of a child's runs, or a run that did not happen.
PeerRun first_of(const std::vector<PeerRun>& runs) { return runs.empty() ? PeerRun{} : runs.front(); }

// An OSMesa context on a 320 x 240 RGB565 buffer with a 16-bit depth
// buffer, projected as our 2D set-up: x right, y down, one unit a pixel.
struct MesaCanvas {
  Picture color = Picture(W * H);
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
PeerRun draw_mesa_scene(Scene scene, unsigned key, const FrameLoop& loop) {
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
    // Our light scale: a vertex gets 15.5 + 15.5 k N·L of light where 255
    // is full, k the strength of our light direction: 15.5/255 from the
    // light's ambient part and 15.5 k/255 from its diffuse part. The vertex
    // colour (white without one) is the material; nothing else adds light.
    const GLfloat direction[4] = {0, 0, 1, 0}, none[4] = {0, 0, 0, 1};
    const GLfloat ambient = 15.5f / 255, diffuse = 15.5f * kLightStrength / 255;
    const GLfloat ambient_part[4] = {ambient, ambient, ambient, 1}, diffuse_part[4] = {diffuse, diffuse, diffuse, 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
    glLightfv(GL_LIGHT0, GL_POSITION, direction);
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient_part);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse_part);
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
  return loop(
      [&] {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDrawArrays(GL_TRIANGLES, 0, count);
        glFinish();
      },
      canvas.color);
}

// The sprite frames as textured quads.
PeerRun draw_mesa_sprites(const FrameLoop& loop) {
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
  return loop(
      [&] {
        glClear(GL_COLOR_BUFFER_BIT);
        glDrawArrays(GL_TRIANGLES, 0, count);
        glFinish();
      },
      canvas.color);
}

}  // namespace

PeerRun mesa_scene(const char* driver, Scene scene, unsigned key, const FrameLoop& loop) {
  return first_of(in_child(driver, [&] { return std::vector{draw_mesa_scene(scene, key, loop)}; }));
}

PeerRun mesa_sprites(const char* driver, const FrameLoop& loop) {
  return first_of(in_child(driver, [&] { return std::vector{draw_mesa_sprites(loop)}; }));
}

std::vector<Picture> mesa_pictures(const char* driver) {
  const std::vector<PeerRun> runs = in_child(driver, [] {
    std::vector<PeerRun> drawn;
    for (unsigned key = 0; key < ShaderConfig::COUNT; ++key) {
      for (const Scene scene : {FILL, SMALL}) drawn.push_back(draw_mesa_scene(scene, key, one_frame));
    }
    drawn.push_back(draw_mesa_sprites(one_frame));
    return drawn;
  });
  std::vector<Picture> pictures;
  for (const PeerRun& run : runs) {
    if (run.seconds < 0) return {};
    pictures.push_back(run.picture);
  }
  return pictures;
}
#else
PeerRun mesa_scene(const char*, Scene, unsigned, const FrameLoop&) { return {}; }
PeerRun mesa_sprites(const char*, const FrameLoop&) { return {}; }
std::vector<Picture> mesa_pictures(const char*) { return {}; }
#endif

#ifdef VESK_HAVE_SDL_GFX
namespace {

// The key colour as the 32-bit sprite holds it.
constexpr Uint32 kKey32 = ((KEY >> 11) << 19) | (((KEY >> 5) & 63) << 10) | ((KEY & 31) << 3);

}  // namespace

SdlGfxSprites::SdlGfxSprites() {
  screen = SDL_CreateRGBSurface(SDL_SWSURFACE, W, H, 16, 0xF800, 0x07E0, 0x001F, 0);
  sprite = SDL_CreateRGBSurface(SDL_SWSURFACE, 32, 32, 32, 0xFF0000, 0x00FF00, 0x0000FF, 0);
  if (screen == nullptr || sprite == nullptr) return;
  const std::vector<uint16_t> pixels = sprite_pixels();
  for (int i = 0; i < 32 * 32; ++i) {
    const uint16_t t = pixels[i];
    static_cast<Uint32*>(sprite->pixels)[i] = ((t >> 11) << 19) | (((t >> 5) & 63) << 10) | ((t & 31) << 3);
  }
  SDL_SetColorKey(sprite, SDL_SRCCOLORKEY, kKey32);
}

void SdlGfxSprites::draw() {
  if (screen == nullptr || sprite == nullptr) return;
  SDL_FillRect(screen, nullptr, kSceneEmpty);
  for (const FramePlacement& f : placements()) {
    SDL_Surface* turned = rotozoomSurface(sprite, f.angle, f.zoom, 0);
    SDL_SetAlpha(turned, 0, 255);
    SDL_SetColorKey(turned, SDL_SRCCOLORKEY, kKey32);
    SDL_Rect at{static_cast<Sint16>(f.x + 16 - turned->w / 2), static_cast<Sint16>(f.y + 16 - turned->h / 2), 0, 0};
    SDL_BlitSurface(turned, nullptr, screen, &at);
    SDL_FreeSurface(turned);
  }
}
#else
SdlGfxSprites::SdlGfxSprites() = default;
void SdlGfxSprites::draw() {}
#endif

SdlGfxSprites::~SdlGfxSprites() {
  if (sprite != nullptr) SDL_FreeSurface(sprite);
  if (screen != nullptr) SDL_FreeSurface(screen);
}

Picture SdlGfxSprites::picture() const {
  if (screen == nullptr) return Picture(W * H, kSceneEmpty);
  const auto* drawn = static_cast<const uint16_t*>(screen->pixels);
  return Picture(drawn, drawn + W * H);
}
