// One side of bench_model_loads: loads a model file again and again as it
// is asked, and says how much processor time the loads took. The same
// source is built against this tree and against the tree as it stood
// before the load budget (bench/CMakeLists.txt), so both sides run the same
// loop over their own reader.
//
// Each line "<count> <path>" on standard input is answered with one line
// "<seconds> <loaded> <frames> <vertices> <sum>": the process's processor
// time for `count` loads of the file (what its system calls cost
// included), whether every load answered 1, and the last mesh's frame and
// stream vertex counts and the sum of its positions and texture
// coordinates, which both sides must agree on.
#include <cstdio>
#include <ctime>

#include "engine3d/core/mesh_object.h"

namespace {

double processor_seconds() {
  timespec now;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace

int main() {
  MeshObject mesh;
  long count = 0;
  char path[1024];
  while (std::scanf("%ld %1023s", &count, path) == 2) {
    int loaded = 1;
    const double start = processor_seconds();
    for (long i = 0; i < count; ++i) loaded &= mesh.load_ddd(path) == 1 ? 1 : 0;
    const double seconds = processor_seconds() - start;
    long vertices = 0;
    double sum = 0.0;
    for (int f = 0; f < mesh.frames.count; ++f) {
      const auto& stream = mesh.frames.data[f].stream;
      for (int k = 0; k < stream.count; ++k) {
        const auto& v = stream.data[k];
        sum += static_cast<double>(v.x) + v.y + v.z + v.u + v.v;
        ++vertices;
      }
    }
    std::printf("%.9f %d %d %ld %.9g\n", seconds, loaded, static_cast<int>(mesh.frames.count), vertices, sum);
    std::fflush(stdout);
  }
  return 0;
}
