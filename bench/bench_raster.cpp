// The rasterizer through the whole pipeline (draw_vertex_array into a
// 320 x 240 RGB565 canvas with a 16-bit depth buffer), per shader
// configuration, beside the same scenes drawn by OSMesa in the same run
// (llvmpipe single-threaded and softpipe), and 32 x 32 turned sprite frames
// beside SDL_gfx and OSMesa: the scenes of raster_scenes.h.
//
// Our runs end with a CRC of the colour and depth buffers in their label, so
// a faster build that changes a pixel shows. A peer's run reports its
// process's CPU time per frame as its time, its wall time (wall_s) and page
// faults per frame beside it, the share of pixels that differ from ours
// (differ) and its brightness over ours (brightness); its ratio line gives a
// value only when its picture agrees with ours by the rules of raster_scenes.h.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "raster_scenes.h"
#include "ratio_lines.h"

namespace {

// Our runs' last pictures by name, for the peers' lines.
std::map<std::string, Picture> our_pictures;

std::string crc_label(uint32_t crc) {
  char text[32];
  std::snprintf(text, sizeof text, "crc %08x", crc);
  return text;
}

// Each layer of the fill leaves the first row and column.
int64_t fill_pixels() { return int64_t{10} * (kSceneWidth - 1) * (kSceneHeight - 1); }

void ours_scene(benchmark::State& state, Scene scene, unsigned key, uint8_t subdivide, const std::string& name) {
  OurScene ours(scene, key, subdivide);
  for (auto _ : state) {
    ours.draw();
    benchmark::ClobberMemory();
  }
  our_pictures[name] = ours.picture();
  if (scene == FILL) {
    state.counters["pixels"] =
        benchmark::Counter(static_cast<double>(fill_pixels()), benchmark::Counter::kIsIterationInvariantRate);
  } else {
    state.counters["triangles"] =
        benchmark::Counter(scene_triangles(scene), benchmark::Counter::kIsIterationInvariantRate);
  }
  state.SetLabel(crc_label(ours.crc()));
}

void ours_sprites(benchmark::State& state) {
  OurSprites ours;
  if (!ours.open()) {
    state.SkipWithError("no video");
    return;
  }
  for (auto _ : state) ours.draw();
  our_pictures["sprites"] = ours.picture();
  state.counters["frames"] = benchmark::Counter(kSpriteFrames, benchmark::Counter::kIsIterationInvariantRate);
  state.SetLabel(crc_label(ours.crc()));
}

// The peer's picture against ours: the ratio line's verdict, and beside the
// peer's time the share that differs and its brightness over ours.
void judge(benchmark::State& state, const std::string& ratio_name, const std::string& ours_name, const Picture& drawn,
           const PictureTolerance& tolerance) {
  const auto mine = our_pictures.find(ours_name);
  if (mine == our_pictures.end()) return;
  const PictureVerdict verdict = judge_pictures(ratio_name, mine->second, drawn, kSceneWidth, tolerance);
  state.counters["differ"] = verdict.share;
  state.counters["brightness"] = verdict.brightness;
}

void sdl_gfx_sprites(benchmark::State& state) {
  SdlGfxSprites sdl_gfx;
  for (auto _ : state) sdl_gfx.draw();
  state.counters["frames"] = benchmark::Counter(kSpriteFrames, benchmark::Counter::kIsIterationInvariantRate);
  judge(state, "raster_sprites_sdl_gfx", "sprites", sdl_gfx.picture(), kSameSprites);
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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

// A peer's frames in its child process: at least three, for at least a
// tenth of a second of the child's CPU time, after a tenth of a second of
// warm-up. Counted in CPU time, as ours is, so a busy machine, which gives
// the child less of each second, does not cut the frames measured.
PeerRun time_frames(const std::function<void()>& frame, const Picture& picture) {
  for (const double warm = process_cpu_seconds(); process_cpu_seconds() - warm < 0.1;) frame();
  int64_t frames = 0;
  const long faults = minor_faults();
  const double cpu = process_cpu_seconds();
  const auto start = std::chrono::steady_clock::now();
  do {
    frame();
    ++frames;
  } while (frames < 3 || process_cpu_seconds() - cpu < 0.1);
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
                 const std::string& ours_name, double items, const char* unit, const PictureTolerance& tolerance) {
  if (run.seconds <= 0) {
    state.SkipWithError("the peer did not run");
    return;
  }
  for (auto _ : state) state.SetIterationTime(run.cpu_seconds);
  state.counters[unit] = items / run.cpu_seconds;
  state.counters["wall_s"] = run.seconds;
  state.counters["faults"] = run.faults;
  judge(state, ratio_name, ours_name, run.picture, tolerance);
}

void mesa(benchmark::State& state, const char* driver, Scene scene, unsigned key, const std::string& ratio_name,
          const std::string& ours_name) {
  const PeerRun run = mesa_scene(driver, scene, key, time_frames);
  if (scene == FILL) {
    report_peer(state, run, ratio_name, ours_name, static_cast<double>(fill_pixels()), "pixels/s", kSamePicture);
  } else {
    report_peer(state, run, ratio_name, ours_name, scene_triangles(scene), "triangles/s", kSameSmallTriangles);
  }
}

void mesa_sprite_frames(benchmark::State& state, const char* driver) {
  report_peer(state, mesa_sprites(driver, time_frames), std::string("raster_sprites_") + driver, "sprites",
              kSpriteFrames, "frames/s", kSameSprites);
}

int register_all() {
  using benchmark::RegisterBenchmark;
  using benchmark::internal::Benchmark;
  const auto ours_timed = [](Benchmark* b) { return b->Unit(benchmark::kMillisecond)->MinTime(0.1); };
  const auto peer_timed = [](Benchmark* b) { return b->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1); };
  const char* const drivers[] = {"llvmpipe", "softpipe"};
  for (unsigned key = 0; key < ShaderConfig::COUNT; ++key) {
    const std::string cfg = kConfigNames[key];
    // Each scene with its peers in rounds; the subdivided fill has none.
    for (const Scene scene : {FILL, SMALL}) {
      const std::string ours = (scene == FILL ? "fill_affine/" : "small_triangles/") + cfg;
      std::vector<Registration> group = {[=] {
        return ours_timed(RegisterBenchmark(("vesk/" + ours).c_str(), ours_scene, scene, key, uint8_t{0}, ours));
      }};
      for (const char* driver : drivers) {
        if (!have_mesa()) break;
        const std::string peer = std::string(driver) + (scene == FILL ? "/fill/" : "/small_triangles/") + cfg;
        const std::string ratio_name =
            std::string("raster_") + (scene == FILL ? "fill_" : "small_") + driver + "_" + cfg;
        group.push_back([=] { return peer_timed(RegisterBenchmark(peer.c_str(), mesa, driver, scene, key, ratio_name, ours)); });
        compare_with_peer(ratio_name, "vesk/" + ours, peer);
      }
      register_in_rounds(group);
    }
    const std::string subdivided = "fill_subdivided/" + cfg;
    ours_timed(RegisterBenchmark(("vesk/" + subdivided).c_str(), ours_scene, FILL, key, uint8_t{1}, subdivided));
  }
  std::vector<Registration> sprites = {[=] {
    return RegisterBenchmark("vesk/sprite_frames_32", ours_sprites)->Unit(benchmark::kMicrosecond)->MinTime(0.1);
  }};
  if (have_sdl_gfx()) {
    sprites.push_back([=] {
      return RegisterBenchmark("sdl_gfx/sprite_frames_32", sdl_gfx_sprites)->Unit(benchmark::kMicrosecond)->MinTime(0.1);
    });
    compare_with_peer("raster_sprites_sdl_gfx", "vesk/sprite_frames_32", "sdl_gfx/sprite_frames_32");
  }
  for (const char* driver : drivers) {
    if (!have_mesa()) break;
    const std::string peer = std::string(driver) + "/sprite_frames_32";
    sprites.push_back([=] {
      return peer_timed(RegisterBenchmark(peer.c_str(), mesa_sprite_frames, driver))->Unit(benchmark::kMicrosecond);
    });
    compare_with_peer(std::string("raster_sprites_") + driver, "vesk/sprite_frames_32", peer);
  }
  register_in_rounds(sprites);
  return 0;
}

const int registered = register_all();

}  // namespace
