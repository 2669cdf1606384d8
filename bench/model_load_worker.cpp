// One side of bench_model_loads: loads a model file again and again as it
// is asked, and says how much processor time the loads took. The same
// source is built against this tree and against the tree as it stood
// before the load budget (bench/CMakeLists.txt), so both sides run the same
// loop over their own reader.
//
// Each line "<count> <path>" on standard input is answered with one line
// "<seconds> <loaded>": the process's processor time for `count` loads of
// the file (what its system calls cost included) and whether every load
// answered 1. A count of 0 asks for one load and the mesh it gave, answered
// as "<loaded> <bytes>" and that many bytes of its whole description
// (mesh_description.h), which both sides must agree on.
#include <cstdio>
#include <ctime>
#include <string>

#include "engine3d/core/mesh_object.h"
#include "mesh_description.h"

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
    if (count == 0) {
      const int loaded = mesh.load_ddd(path) == 1 ? 1 : 0;
      const std::string described = mesh_description(mesh);
      std::printf("%d %zu\n", loaded, described.size());
      std::fwrite(described.data(), 1, described.size(), stdout);
      std::fflush(stdout);
      continue;
    }
    int loaded = 1;
    const double start = processor_seconds();
    for (long i = 0; i < count; ++i) loaded &= mesh.load_ddd(path) == 1 ? 1 : 0;
    const double seconds = processor_seconds() - start;
    std::printf("%.9f %d\n", seconds, loaded);
    std::fflush(stdout);
  }
  return 0;
}
