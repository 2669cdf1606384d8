// Building and loading meshes: a whole build vertex by vertex (begin_object,
// every add_vertex, end_object), which prints for each size the CPU time it took
// and the most memory the process held above what it held before, end_object
// alone against the vertex count for each smoothing mode, loading a model of
// 10,000 stream vertices in the binary and the text form, the memory a
// program holds after rebuilding one mesh 1,000 times, and world files of
// many objects, keys and missing names at growing sizes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "bench_models.h"
#include "engine3d/core/rainbows3d.h"
#include "engine3d/media/world_file.h"
#include "render/pipeline/render_state.h"
#include "runtime/files/memory_files.h"
#include "runtime/files/resource_resolver.h"

namespace {

// The process's CPU time so far, the kernel's included, in seconds.
double process_cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// A strip over a grid (rows of 100 vertices): every inner position is met
// by several triangles, so merged normals have something to merge.
void add_grid(Rainbows3D& scene, int64_t vertices) {
  for (int64_t i = 0; i < vertices; ++i) {
    const float x = static_cast<float>(i % 100) * 0.25f;
    const float y = static_cast<float>((i / 100) % 100) * 0.25f;
    const float z = static_cast<float>(i / 10000) * 0.25f + 0.01f * static_cast<float>(i % 7);
    const uint32_t colour = i % 3 == 0 ? 0x0000FF : 0x00FF00;
    scene.add_vertex(x, y, z, x, y, colour);
    if (i % 100 == 99) scene.add_marker(1);
  }
}

// A line of /proc/self/status in kB ("VmRSS", "VmHWM"), 0 when not there.
int64_t status_kb(const char* field) {
  int64_t kb = 0;
  if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    const size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status)) {
      if (std::strncmp(line, field, length) == 0 && line[length] == ':') kb = std::atoll(line + length + 1);
    }
    std::fclose(status);
  }
  return kb;
}

// Starts the process's peak of resident memory again from what it holds now.
void reset_peak_memory() {
  if (std::FILE* refs = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", refs);
    std::fclose(refs);
  }
}

// The whole build as a program does it, once per size: the time it takes and
// the most memory it holds at once, which is where the vertex list's growth,
// the compile's lists and their first touch show.
void BM_BuildVertexByVertex(benchmark::State& state) {
  auto scene = std::make_unique<Rainbows3D>(nullptr);
  const int64_t vertices = state.range(0);
  for (auto _ : state) {
    reset_peak_memory();
    const int64_t before_kb = status_kb("VmRSS");
    const double start = process_cpu_seconds();
    scene->begin_object(0, 1);
    add_grid(*scene, vertices);
    const double added = process_cpu_seconds();
    scene->end_object();
    const double built = process_cpu_seconds();
    const int64_t peak_kb = status_kb("VmHWM") - before_kb;
    std::printf("build %lld vertices: %.2f s of CPU (add_vertex %.3f s), peak memory %lld MB\n",
                static_cast<long long>(vertices), built - start, added - start, static_cast<long long>(peak_kb / 1024));
    std::fflush(stdout);
  }
  state.SetItemsProcessed(state.iterations() * vertices);
  reset_render_state(nullptr, nullptr, 0, 0);
}
BENCHMARK(BM_BuildVertexByVertex)
    ->Arg(100000)
    ->Arg(400000)
    ->Arg(1000000)
    ->ArgName("vertices")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_EndObject(benchmark::State& state) {
  auto scene = std::make_unique<Rainbows3D>(nullptr);
  scene->smoothing_mode = static_cast<int32_t>(state.range(1));
  for (auto _ : state) {
    state.PauseTiming();
    scene->begin_object(0, 1);
    add_grid(*scene, state.range(0));
    state.ResumeTiming();
    scene->end_object();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  reset_render_state(nullptr, nullptr, 0, 0);
}
BENCHMARK(BM_EndObject)
    ->ArgsProduct({{1000, 10000, 100000}, {0, 1, 2}})
    ->ArgNames({"vertices", "smoothing"})
    ->Unit(benchmark::kMicrosecond);

void load_model(benchmark::State& state, const std::string& bytes) {
  MemoryFile block(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
  auto mesh = std::make_unique<MeshObjectX>();
  for (auto _ : state) {
    if (!mesh->load_ddd(block.name())) state.SkipWithError("model did not load");
    benchmark::DoNotOptimize(mesh->frames.data);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
  state.counters["vertices"] = mesh->frames.count ? mesh->frames.data[0].stream.count : 0;
}

void BM_LoadBinaryModel(benchmark::State& state) { load_model(state, bench_binary_model()); }
void BM_LoadTextModel(benchmark::State& state) { load_model(state, bench_text_model()); }
BENCHMARK(BM_LoadBinaryModel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadTextModel)->Unit(benchmark::kMicrosecond);

int64_t resident_kb() {
  long pages = 0, resident = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return static_cast<int64_t>(resident) * sysconf(_SC_PAGESIZE) / 1024;
}

// Rebuilding one mesh: resident memory and the pipeline's display lists
// after the first 10 rebuilds and after 1,000 more must be the same.
void BM_RebuildResidentMemory(benchmark::State& state) {
  auto scene = std::make_unique<Rainbows3D>(nullptr);
  auto rebuild = [&] {
    scene->begin_object(0, 1);
    add_grid(*scene, 2000);
    scene->end_object();
  };
  for (auto _ : state) {
    for (int i = 0; i < 10; ++i) rebuild();
    const int64_t before = resident_kb();
    const int32_t lists = render_state.list_count;
    for (int i = 0; i < 1000; ++i) rebuild();
    state.counters["resident_growth_kb"] = static_cast<double>(resident_kb() - before);
    state.counters["display_list_growth"] = render_state.list_count - lists;
  }
}
BENCHMARK(BM_RebuildResidentMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

// World files: a world of many objects (copies of one one-triangle model),
// one of many keys, and one of many names that open nothing in a folder of
// 2,000 files, each at three sizes. The time an object, key or name takes
// stays the same as the world grows: after the largest size each prints
//
//   scaling NAME VALUE LOW HIGH
//
// VALUE the median load's CPU time per item (the process's, the kernel's
// included: a load opens files) at the largest size over the median's at the
// smallest (1.0 is linear), LOW the quickest load at the largest over the
// slowest at the smallest, HIGH the slowest over the quickest. Each size runs
// an untimed load and then three timed loads in one call, so the line comes
// once.
namespace {

// A private folder of world files for the run, removed at its end.
class WorldFolder {
 public:
  WorldFolder() {
    char pattern[] = "/tmp/vesk-bench-world-XXXXXX";
    if (mkdtemp(pattern)) path_ = pattern;
  }
  ~WorldFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  WorldFolder(const WorldFolder&) = delete;
  WorldFolder& operator=(const WorldFolder&) = delete;
  // Writes `bytes` to `name` in the folder; answers the file's path.
  std::string write(const std::string& name, const std::string& bytes) const {
    const std::string file = path_ + "/" + name;
    if (std::FILE* out = std::fopen(file.c_str(), "wb")) {
      std::fwrite(bytes.data(), 1, bytes.size(), out);
      std::fclose(out);
    }
    return file;
  }
  bool ok() const { return !path_.empty(); }

 private:
  std::string path_;
};

// CPU seconds per item of each world benchmark's loads at its smallest size,
// sorted.
std::map<std::string, std::vector<double>>& smallest_loads() {
  static std::map<std::string, std::vector<double>> table;
  return table;
}

// Loads the world `world` (the runtime's messages silenced) while timing,
// then notes the time per item; at the largest size prints the scaling.
void load_world(benchmark::State& state, const std::string& world, const char* name, int64_t smallest,
                int64_t largest) {
  create_resource_resolvers();
  reset_render_state(nullptr, nullptr, 0, 0);
  auto slot = std::make_unique<ObjectSlot>();
  std::fflush(stdout);
  const int saved = dup(1);
  const int quiet = open("/dev/null", O_WRONLY);
  dup2(quiet, 1);
  // One load before the timing: every size is then timed on memory the
  // process already holds, as its later loads are, and not on what the
  // benchmarks before it happened to leave behind.
  load_world_file(world.c_str(), *slot, 0x8000FF);
  slot->empty_with_freeing();
  reset_render_state(nullptr, nullptr, 0, 0);
  const int64_t items = state.range(0);
  std::vector<double> loads;  // CPU seconds per item
  for (auto _ : state) {
    const double start = process_cpu_seconds();
    load_world_file(world.c_str(), *slot, 0x8000FF);
    loads.push_back((process_cpu_seconds() - start) / static_cast<double>(items));
    state.PauseTiming();
    slot->empty_with_freeing();
    reset_render_state(nullptr, nullptr, 0, 0);
    state.ResumeTiming();
  }
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  close(quiet);
  state.SetItemsProcessed(state.iterations() * items);
  std::sort(loads.begin(), loads.end());
  const auto median = [](const std::vector<double>& sorted) { return sorted[sorted.size() / 2]; };
  state.counters["cpu_ns_per_item"] = median(loads) * 1e9;
  std::vector<double>& first = smallest_loads()[name];
  if (items == smallest) first = loads;
  if (items == largest && !first.empty() && first.front() > 0.0) {
    std::printf("scaling %s_per_item_%lld_vs_%lld %.2f %.2f %.2f\n", name, static_cast<long long>(largest),
                static_cast<long long>(smallest), median(loads) / median(first), loads.front() / first.back(),
                loads.back() / first.front());
  }
}

// n objects, each a copy of one one-triangle text model (65,536 of them
// make a world of about 906 KB).
void BM_WorldOfObjects(benchmark::State& state) {
  const WorldFolder folder;
  if (!folder.ok()) return state.SkipWithError("no folder");
  folder.write("tri.ddd", "DDDA 1.0 0 1 255 0 0 3 0 0 1 0 2 0 1 3 0 0 0 1 0 0 0 1 0");
  std::string world = ";DDW\n[objects]\ncount=" + std::to_string(state.range(0)) + "\n";
  for (int64_t k = 1; k <= state.range(0); ++k) world += std::to_string(k) + "=tri.ddd\n";
  load_world(state, folder.write("objects.ddw", world), "world_objects", 16384, 65536);
}
BENCHMARK(BM_WorldOfObjects)
    ->Arg(16384)
    ->Arg(32768)
    ->Arg(65536)
    ->ArgName("objects")
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// n keys in the objects section that no object asks for (131,072 of them
// make a world of about 1.2 MB).
void BM_WorldOfKeys(benchmark::State& state) {
  const WorldFolder folder;
  if (!folder.ok()) return state.SkipWithError("no folder");
  std::string world = ";DDW\n[objects]\ncount=0\n";
  for (int64_t k = 1; k <= state.range(0); ++k) world += std::to_string(k) + "ta=1\n";
  load_world(state, folder.write("keys.ddw", world), "world_keys", 32768, 131072);
}
BENCHMARK(BM_WorldOfKeys)
    ->Arg(32768)
    ->Arg(65536)
    ->Arg(131072)
    ->ArgName("keys")
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// n different names that open nothing, in a folder of 2,000 files.
void BM_WorldOfMissingNames(benchmark::State& state) {
  const WorldFolder folder;
  if (!folder.ok()) return state.SkipWithError("no folder");
  for (int k = 0; k < 2000; ++k) folder.write("present" + std::to_string(k) + ".ddd", "");
  std::string world = ";DDW\n[objects]\ncount=" + std::to_string(state.range(0)) + "\n";
  for (int64_t k = 1; k <= state.range(0); ++k) world += std::to_string(k) + "=missing" + std::to_string(k) + ".ddd\n";
  load_world(state, folder.write("missing.ddw", world), "world_missing_names", 16384, 65536);
}
BENCHMARK(BM_WorldOfMissingNames)
    ->Arg(16384)
    ->Arg(32768)
    ->Arg(65536)
    ->ArgName("names")
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
