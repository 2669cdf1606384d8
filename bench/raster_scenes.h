// The scenes bench_raster draws, by ours and by the peers, and the rule by
// which a peer's picture counts as ours: what the benchmark times, and what
// the test of that rule draws once to judge.
//
// Every scene is drawn into a 320 x 240 RGB565 picture (row 0 on top) cleared
// to kSceneEmpty, a colour none of them draws, so a pixel of another colour is
// covered. Scenes per shader configuration: fill (two triangles over the
// screen but its first row and column, ten times over) and small triangles
// (10000 of 2 to 16 pixels, about a texel a pixel, the last and largest alone
// in the bottom right corner); and 200 turned and zoomed 32 x 32 keyed sprite
// frames through the 2D commands. Each vertex has a random normal turned
// towards the viewer and a light strong enough that lit pictures span their
// channels' range, a random colour, and texture coordinates.
//
// Ours draws through draw_vertex_array and the 2D commands. OSMesa (llvmpipe
// single-threaded, LP_NUM_THREADS=0, and softpipe) draws the same scenes, each
// run a child process of its own on the parent's cores, since a process keeps
// the first driver it loads: same vertices, viewport, projection and sample
// points, flat or smooth colour, the texels ours samples, nearest texels, our
// light scale, depth test, no blending but where a key-coloured texel must
// keep its depth. SDL_gfx draws the sprite frames with rotozoomSurface and a
// keyed blit.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "picture_agreement.h"
#include "render/pipeline/shader_config.h"

struct SDL_Surface;

constexpr int kSceneWidth = 320;
constexpr int kSceneHeight = 240;
constexpr uint16_t kSceneKey = 0xF810;    // the texels and sprite pixels that are not drawn
constexpr uint16_t kSceneEmpty = 0xF81F;  // what every scene clears to

extern const char* const kConfigNames[ShaderConfig::COUNT];

enum Scene { FILL, SMALL };
int32_t scene_triangles(Scene scene);
constexpr int kSpriteFrames = 200;

// A peer drew our picture when it agrees with ours by these rules
// (picture_agreement.h): at most 10 % of the pixels either side drew differ,
// each channel within 4 of its 32 steps (or of green's 64) scaled to the
// range that channel takes in ours, and at least a step, within a pixel; the
// peer's picture lies where ours does (it matches ours no better moved by a
// pixel); and neither picture is twice as bright as the other. The fill and
// the small triangles may differ in place (beyond 1 % of the pixels) in at
// most 0.5 and 0.36 times the share ours differs from itself moved by a
// pixel: the peers' own pictures reach 0.41 (the textured fill) and 0.32. The
// small triangles are held to one rule more: no square of 4 x 4 pixels
// differs throughout. The sprite frames are held to neither: SDL_gfx samples
// its turned frames otherwise, and differs in place in 0.88 times that share.
// No square of 16 x 16 pixels may differ in 60 % of its pixels or more in the
// fill, 50 % among the small triangles, 70 % in the sprite frames: the peers'
// own pictures reach 36 % (where two layers of the lit, coloured, depth-tested
// fill cross at a shallow angle), 20 % and 48 % (SDL_gfx), and a patch of 24
// pixels a side or more in one colour, where it changes ours visibly, leaves
// 67 % or more (grey over the lit small triangles) and mostly all of it.
//
// Edges, texel boundaries and depths round a little differently (among small
// overlapping triangles an edge pixel then shows another triangle; where two
// layers of the fill cross at a shallow angle, a patch takes the other
// layer), and so do the colour and light products: lines and patches of a few
// pixels. Each scene is built so that the pictures a user would call wrong
// differ beyond that: every layer and triangle has colours, light and texels
// of its own, so red and blue swapped, the fill's top layer missing or half
// the brightness change most pixels beyond their tolerance; a picture moved
// by a pixel or more leaves a strip empty and matches better moved back; the
// largest small triangle, left out, leaves a square of nothing drawn; each
// pixel taken from a neighbour, or the picture drawn at half the resolution,
// scatters its differences wider than a peer does. What the rules miss: a
// change within the channels' tolerance (a tint of up to 4 of 32 steps where
// a channel spans its whole range, fewer where it spans less); a change of a
// step, or in under 1 % of the pixels, or in under 10 % that leaves no moved
// picture and no square of 16 pixels a side differing beyond its share (a
// patch under some 13 x 13 pixels in the fill, 12 x 12 among the small
// triangles, 14 x 14 in the sprite frames; a lower layer's triangle drawn
// wrong where the top hides most of it), and in the small triangles, one that
// also leaves no 4 x 4 square and no wider scatter; in the textured fill, a part of the picture
// moved by a pixel (a column or row dropped or drawn twice: the peers' texels
// round a pixel apart along whole boundaries as well); in the textured small
// triangles, texture coordinates a texel over (with a texel a pixel, that
// differs in place less than the peers do); in the sprite frames, any copy
// that scatters no more than SDL_gfx does (each pixel from a neighbour, half
// or a third of the resolution); red and blue swapped where they are equal
// (the white and grey pictures of plain, z, l and lz), and a layer missing
// where all layers look alike (plain and z).
extern const PictureTolerance kSamePicture;
extern const PictureTolerance kSameSprites;
extern const PictureTolerance kSameSmallTriangles;

// Scene `scene` in configuration `key` through our pipeline into a canvas of
// its own, bound from construction to destruction. All but the last `omitted`
// triangles are drawn, their texture coordinates moved by `u_moved` across:
// the test of the picture rule draws wrong copies so.
class OurScene {
 public:
  OurScene(Scene scene, unsigned key, uint8_t subdivide, int32_t omitted = 0, float u_moved = 0);
  ~OurScene();
  OurScene(const OurScene&) = delete;
  OurScene& operator=(const OurScene&) = delete;

  void draw();  // clears the canvas and draws the scene once
  Picture picture() const { return color; }
  uint32_t crc() const;  // of the colour and depth buffers

 private:
  std::vector<uint16_t> color = std::vector<uint16_t>(kSceneWidth * kSceneHeight);
  std::vector<int16_t> depth = std::vector<int16_t>(kSceneWidth * kSceneHeight);
  std::vector<uint16_t> texels;
  std::vector<float> data;
  int32_t count = 0;
  int32_t has_normal = 0, has_uv = 0, has_color = 0;
};

// Our sprite frames through draw_anim_frame_rotozoom into the video back-end's
// canvas, which the first `open` starts (SDL's video must be there: the
// dummy driver will do) and every `open` binds, with its 2D projection, in
// place of whatever scene was drawn before.
class OurSprites {
 public:
  bool open();  // false without video
  void draw();  // clears the canvas and draws every frame
  Picture picture() const;
  uint32_t crc() const;  // of the colour buffer
};

// What a peer measured in its steady state, per frame: wall and process CPU
// seconds and minor page faults; and its last picture. seconds < 0: the peer
// did not run.
struct PeerRun {
  double seconds = -1, cpu_seconds = 0, faults = 0;
  Picture picture = Picture(kSceneWidth * kSceneHeight);
};

// How a peer's frames are run: given the frame (one drawing, finished) and the
// picture it draws into, answers the run. The benchmark times frames; a test
// draws one.
using FrameLoop = std::function<PeerRun(const std::function<void()>& frame, const Picture& picture)>;
PeerRun one_frame(const std::function<void()>& frame, const Picture& picture);

// Whether the peers were there when this was built.
bool have_mesa();
bool have_sdl_gfx();

// OSMesa with `driver` ("llvmpipe" or "softpipe"), in a child process whose
// allocator keeps its memory, as a long-running program's does (a fresh
// process hands each frame's memory back and takes it again: hundreds of page
// faults a frame). Without OSMesa the run did not happen.
PeerRun mesa_scene(const char* driver, Scene scene, unsigned key, const FrameLoop& loop);
PeerRun mesa_sprites(const char* driver, const FrameLoop& loop);
// Every scene drawn once in one child process: the fill and the small
// triangles of each configuration in key order, then the sprite frames; none
// when the peer did not run.
std::vector<Picture> mesa_pictures(const char* driver);

// SDL_gfx's frames on a 16-bit surface of its own. SDL_gfx turns 32-bit
// surfaces only (any other it converts on every call), and its result carries
// no colour key. So the sprite is converted once, at construction, and every
// turned frame gets the key back and goes through a keyed blit: the same
// picture as ours. Without SDL_gfx, `draw` draws nothing.
class SdlGfxSprites {
 public:
  SdlGfxSprites();
  ~SdlGfxSprites();
  SdlGfxSprites(const SdlGfxSprites&) = delete;
  SdlGfxSprites& operator=(const SdlGfxSprites&) = delete;

  void draw();  // clears the surface and draws every frame
  Picture picture() const;

 private:
  SDL_Surface* screen = nullptr;
  SDL_Surface* sprite = nullptr;
};
