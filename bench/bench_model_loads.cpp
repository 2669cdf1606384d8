// Loading a model file from disk as a program's loads do (MeshObject::
// load_ddd): a binary model of some 220 KB and a text model of some 190 KB
// (bench_models.h), ours against the same loads as the code stood before
// the load budget. Both sides are one small program (model_load_worker.cpp)
// built against each tree, run as two worker processes that time their own
// loads in processor time; the rounds run one of ours and then one of the
// peer's, back to back, and a round's ratio is the peer's time over ours
// (ratio_lines.h):
//
//   ratio model_load_binary VALUE LOW HIGH
//   ratio model_load_text VALUE LOW HIGH
//
// Both sides must load the same mesh: every attribute of every vertex of
// every list, the materials and each frame's bounds (model_agreement.h),
// asked of each worker once a comparison after its timed loads. Without the tree before the budget (a clone without
// that history), the lines say so: ratio NAME none: <why>.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "bench_models.h"
#include "model_agreement.h"
#include "ratio_lines.h"

extern char** environ;

namespace {

// A worker process: loads are asked for on its standard input and answered
// on its standard output.
class Worker {
 public:
  explicit Worker(const std::string& program) {
    int to[2], from[2];
    if (program.empty() || access(program.c_str(), X_OK) != 0 || pipe(to) != 0) return;
    if (pipe(from) != 0) {
      close(to[0]);
      close(to[1]);
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, from[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, to[1]);
    posix_spawn_file_actions_addclose(&actions, from[0]);
    char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
    const bool started = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(to[0]);
    close(from[1]);
    if (!started) {
      close(to[1]);
      close(from[0]);
      pid_ = -1;
      return;
    }
    ask_ = fdopen(to[1], "w");
    answer_ = fdopen(from[0], "r");
  }
  ~Worker() {
    if (ask_) std::fclose(ask_);
    if (answer_) std::fclose(answer_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  bool running() const { return ask_ && answer_; }

 private:
  bool ask(long count, const std::string& path) {
    return running() && std::fprintf(ask_, "%ld %s\n", count, path.c_str()) >= 0 && std::fflush(ask_) == 0;
  }

 public:

  // `count` loads of `path`: the processor seconds they took, and whether
  // every one loaded; false when the worker did not answer.
  bool load(const std::string& path, long count, double& seconds, bool& loaded) {
    int all = 0;
    if (!ask(count, path) || std::fscanf(answer_, "%lf %d", &seconds, &all) != 2) return false;
    loaded = all == 1;
    return true;
  }

  // One load of `path` and the whole mesh it gave (mesh_description.h);
  // false when the worker did not answer or the load failed.
  bool describe(const std::string& path, std::string& described) {
    int loaded = 0;
    size_t bytes = 0;
    if (!ask(0, path) || std::fscanf(answer_, "%d %zu", &loaded, &bytes) != 2 || std::fgetc(answer_) != '\n') return false;
    described.resize(bytes);
    return std::fread(described.data(), 1, bytes, answer_) == bytes && loaded == 1;
  }

 private:
  pid_t pid_ = -1;
  std::FILE* ask_ = nullptr;
  std::FILE* answer_ = nullptr;
};

// The model files, written once into a folder of their own.
struct Models {
  std::filesystem::path folder;
  std::string binary, text;
  Models() {
    char pattern[] = "/tmp/vesk-model-loads-XXXXXX";
    folder = mkdtemp(pattern) ? pattern : "/tmp";
    binary = (folder / "model.ddd").string();
    text = (folder / "model.dda").string();
    std::ofstream(binary, std::ios::binary) << bench_binary_model();
    std::ofstream(text, std::ios::binary) << bench_text_model();
  }
  ~Models() { std::filesystem::remove_all(folder); }
};

Models& models() {
  static Models made;
  return made;
}

Worker& ours() {
  static Worker worker(VESK_MODEL_LOAD_OURS);
  return worker;
}

Worker& peer() {
  static Worker worker(VESK_MODEL_LOAD_PEER);
  return worker;
}

// The mesh our side loaded, by comparison.
std::map<std::string, std::string>& loaded_by_ours() {
  static std::map<std::string, std::string> loaded;
  return loaded;
}

void run_loads(benchmark::State& state, Worker& worker, const std::string& comparison, const std::string& path,
               long count, bool is_peer) {
  if (is_peer && !worker.running()) {
    state.SkipWithError(*VESK_MODEL_LOAD_PEER ? "the worker built before the load budget did not start"
                                              : VESK_MODEL_LOAD_PEER_MISSING);
    return;
  }
  bool loaded = true;
  for (auto _ : state) {
    double seconds = 0.0;
    if (!worker.load(path, count, seconds, loaded)) {
      state.SkipWithError("the worker did not answer");
      return;
    }
    state.SetIterationTime(seconds / static_cast<double>(count));
  }
  std::string described;
  if (!loaded || !worker.describe(path, described)) {
    state.SkipWithError("the model did not load");
    outputs_agree(comparison, false, std::string(is_peer ? "the peer's" : "our") + " load of the model failed");
    return;
  }
  if (!is_peer) {
    loaded_by_ours()[comparison] = described;
    return;
  }
  std::string why;
  const bool agree = meshes_agree(loaded_by_ours()[comparison], described, why);
  outputs_agree(comparison, agree, why);
}

// One comparison: ours and the peer's in rounds.
void register_comparison(const std::string& name, std::string Models::*path, long count) {
  const std::string ours_name = "vesk/" + name, peer_name = "before_budget/" + name;
  const auto timed = [&](const std::string& label, bool is_peer) -> Registration {
    return [label, is_peer, name, path, count] {
      return benchmark::RegisterBenchmark(label.c_str(), [is_peer, name, path, count](benchmark::State& state) {
               run_loads(state, is_peer ? peer() : ours(), name, models().*path, count, is_peer);
             })
          ->UseManualTime()
          ->Iterations(10)
          ->Unit(benchmark::kMicrosecond);
    };
  };
  register_in_rounds({timed(ours_name, false), timed(peer_name, true)}, 11);
  compare_with_peer(name, ours_name, peer_name);
}

const bool registered = [] {
  register_comparison("model_load_binary", &Models::binary, 200);
  register_comparison("model_load_text", &Models::text, 20);
  return true;
}();

}  // namespace
