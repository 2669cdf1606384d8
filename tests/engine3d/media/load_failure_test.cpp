// No command ends the program when memory is refused, and a refused load
// stops once: for every command that takes memory in proportion to its
// input or on its first use (the readers as a program reaches them, a
// member of the program's archive kept in memory, a channel's reads, the
// first model compiled, a world, sounds), the k-th allocation of a run is
// refused, for k = 1, 2, ... until the command completes without meeting a
// refusal; once counting the charges to the load's budget (load_faults),
// once counting the allocations of the process itself. Those are every
// block the C library hands out in the plain build (the heap meter's
// allocation functions); under a sanitizer, whose allocator cannot be
// replaced, the program's own operator new and the runtime's realloc
// (counting_allocator.h). Each run answers failure in one line, which names
// the name the program asked for and memory as its cause, or succeeds
// without a line, never a signal; and what it took is given back once its
// object is let go (the heap meter here; the sanitizer's leak check in the
// sanitizer build).
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "engine3d/core/rainbows3d.h"
#include "engine3d/media/cmd3d_commands.h"
#include "heap_meter.h"
#include "load_fixture.h"
#include "load_shapes.h"
#include "render/pipeline/render_state.h"
#include "runtime/files/file_channels.h"
#include "runtime/files/file_names.h"
#include "runtime/files/ini_document.h"
#include "runtime/files/line_file.h"
#include "runtime/files/memory_files.h"
#include "runtime/media/audio_device.h"
#include "runtime/media/image16.h"
#include "runtime/media/media_loading.h"
#include "runtime/media/sound_commands.h"
#include "tests/runtime/core/counting_allocator.h"
#include "tests/runtime/files/resolver_fixture.h"
#include "tests/runtime/media/backend_fixture.h"

namespace {

// A command as a program gives it: whether it had its effect, the line a
// failure of it begins with, and how to let go of what it kept.
struct Command {
  const char* what;
  std::vector<std::string> line_starts;
  std::function<bool()> run;
  std::function<void()> release;
};

std::vector<std::string> load_line(const char* name) { return {"can't load \"" + std::string(name) + "\": "}; }

// Which allocation a run refuses: the k-th charge to the budget, or the
// k-th allocation of the process.
enum class Refused { charge, allocation };

void refuse(Refused refused, int64_t k) {
  if (refused == Refused::charge) load_faults = {0, k};
  else if (heap_refusals_supported()) heap_refuse_allocation(k);
  else allocation_log.fail_in = k;
}

// Stops refusing; whether the k-th came (false: the run completed first).
bool stop_refusing(Refused refused, int64_t k) {
  bool came;
  if (refused == Refused::charge) came = load_faults.charges >= k;
  else if (heap_refusals_supported()) came = heap_allocations_before_refusal() == 0;
  else came = allocation_log.fail_in == 0;
  load_faults = {};
  heap_refuse_allocation(0);
  allocation_log.fail_in = 0;
  allocation_log.fail_next = false;
  return came;
}

// Lets go of what the command left with the resolver: the block it last
// handed out lives until the next name is resolved.
void release_resolved() {
  char none[kPathSize];
  look_up_resource(asset_resolver, "", none, 1);
}

// What a refused run may print: nothing when it succeeded; else one line,
// for the name the program asked for, that says memory was refused.
std::string judge(const Command& command, bool done, const std::string& printed) {
  if (done) return printed.empty() ? "" : "it succeeded and still printed something";
  std::istringstream lines(printed);
  int count = 0;
  for (std::string line; std::getline(lines, line);) {
    if (++count > 1) return "a refused command says so once, in one line";
    bool named = false;
    for (const std::string& start : command.line_starts) named = named || line.rfind(start, 0) == 0;
    if (!named) return "the line does not name the name asked for";
    if (line.find(": out of memory") == std::string::npos &&
        line.find(": it needs more memory than its size allows") == std::string::npos) {
      return "the line does not say that memory was refused";
    }
  }
  return count == 1 ? "" : "a command that failed says so";
}

class LoadFailure : public LoadTest {
 protected:
  void SetUp() override {
    LoadTest::SetUp();
    reset_render_state(nullptr, nullptr, 0, 0);
    scene_3d = new Rainbows3D(graphics_backend);
  }
  void TearDown() override {
    stop_refusing(Refused::charge, 0);
    delete scene_3d;
    scene_3d = nullptr;
    LoadTest::TearDown();
  }

  // The same for a command's first use in the process: each run in a
  // child of its own, where nothing was used before (the pools and tables
  // that later runs find made), so a refusal there is met too; the child
  // reports what it printed and whether the k-th came, and a signal that
  // ends it is a failure.
  static void sweep_first_use(const Command& command) {
    SCOPED_TRACE(testing::Message() << command.what << ", first use");
    std::fflush(stdout);
    for (int64_t k = 1; k < 100000; ++k) {
      int output[2];
      ASSERT_EQ(pipe(output), 0);
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        close(output[0]);
        dup2(output[1], STDOUT_FILENO);
        refuse(Refused::allocation, k);
        bool done = false;
        try {
          done = command.run();
        } catch (...) {
          std::abort();  // as a program would end: nothing catches it
        }
        const bool came = stop_refusing(Refused::allocation, k);
        std::printf("%c%c", done ? 'd' : '-', came ? 'c' : '-');
        std::fflush(stdout);
        _exit(0);
      }
      close(output[1]);
      std::string printed;
      char piece[256];
      for (ssize_t n; (n = ::read(output[0], piece, sizeof piece)) > 0;) printed.append(piece, static_cast<size_t>(n));
      close(output[0]);
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      SCOPED_TRACE(testing::Message() << "number " << k << " refused; it printed:\n" << printed);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
          << "a refused allocation ends no program, and this one ended with "
          << (WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status)) : "its own exit");
      ASSERT_GE(printed.size(), 2u);
      const bool done = printed[printed.size() - 2] == 'd';
      const bool came = printed[printed.size() - 1] == 'c';
      EXPECT_EQ(judge(command, done, printed.substr(0, printed.size() - 2)), "");
      if (!came) {
        EXPECT_TRUE(done);
        std::printf("%s: %lld allocations of its first use, each refused in turn\n", command.what,
                    static_cast<long long>(k - 1));
        return;
      }
    }
    ADD_FAILURE() << "the command never completed";
  }

  // Refuses allocation 1, 2, ... of the command in turn.
  static void sweep(const Command& command, Refused refused) {
    const char* what = refused == Refused::charge ? "charges" : "allocations";
    SCOPED_TRACE(testing::Message() << command.what << ", " << what);
    // A first run fills what stays for later runs (the resolver's tables,
    // the pools, the C library's buffers).
    testing::internal::CaptureStdout();
    const bool first = command.run();
    command.release();
    release_resolved();
    const std::string first_printed = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(first) << first_printed;
    ASSERT_EQ(first_printed, "");
    for (int64_t k = 1;; ++k) {
      testing::internal::CaptureStdout();
      bool done;
      bool came;
      int64_t held;
      {
        const HeapMeter meter;
        refuse(refused, k);
        done = command.run();
        came = stop_refusing(refused, k);
        command.release();
        release_resolved();
        held = meter.held();
      }
      const std::string printed = testing::internal::GetCapturedStdout();
      SCOPED_TRACE(testing::Message() << "number " << k << " refused; it printed:\n" << printed);
      EXPECT_LE(held, 0) << "what a refused command took is given back";
      EXPECT_EQ(judge(command, done, printed), "");
      if (!came) {
        EXPECT_TRUE(done);
        std::printf("%s: %lld %s, each refused in turn\n", command.what, static_cast<long long>(k - 1), what);
        return;
      }
    }
  }
};

TEST_F(LoadFailure, NoRefusedAllocationEndsACommandOrKeepsAnything) {
  write("doc.ini", "[screen]\r\nwidth=320\r\nheight=240\r\n[player]\nname=Ann\nscore=12\n; a comment\n");
  write("lines.txt", "first\nsecond\r\nthird");
  write("picture.png", png_bytes(24, 16, PNG_COLOR_TYPE_GRAY_ALPHA, 90));
  write("palette.png", png_bytes(24, 16, PNG_COLOR_TYPE_PALETTE, 90, 0));
  write("picture.bmp", bmp_picture(20, 10));
  write("gem.ddd", text_model(8, 3));
  write("tri.ddd", binary_model(3, 20));
  write("ting.wav", silent_wav(2205));
  write("level", ";DDW\n[textures]\ncount=2\n1=picture.png\n2=picture.bmp\n"
                 "[objects]\ncount=4\n1=gem.ddd\n2=tri.ddd\n3=gem.ddd\n4=./TRI.ddd\n");
  // A file of 16 MB that takes no room on the disk.
  {
    std::FILE* sparse = std::fopen("sparse.bin", "wb");
    ASSERT_NE(sparse, nullptr);
    ASSERT_EQ(ftruncate(fileno(sparse), 16 << 20), 0);
    std::fclose(sparse);
  }
  use_program_archive({{"packed.ddd", pack_member(text_model(6, 2))},
                       {"packed.ddw", pack_member(";DDW\n[objects]\ncount=3\n1=packed.ddd\n2=tri.ddd\n3=PACKED.DDD\n")},
                       {"packed.bin", pack_member(std::string(300, 'b'))},
                       {"packed.wav", pack_member(silent_wav(2205))}},
                      false);
  static const std::string block_bytes = bmp_picture(12, 12);
  const MemoryFile block(reinterpret_cast<const uint8_t*>(block_bytes.data()), static_cast<int32_t>(block_bytes.size()));
  static std::string block_name;
  block_name = block.name();

  // The names as a program holds them, made before any allocation is
  // refused: a command's own allocations are the ones refused.
  IniDocument document;
  static const String doc_ini("doc.ini");
  const auto sprite = [](const char* name) -> std::function<bool()> {
    return [asked = std::make_shared<String>(name)] {
      load_sprite(*asked, 3);
      int32_t w = 0, h = 0;
      get_sprite_size_int(3, w, h);
      return w > 0;
    };
  };
  const auto release_sprite = [] { graphics_backend->free_sprite(3); };
  const auto object = [](const char* name, int32_t objects) -> std::function<bool()> {
    return [asked = std::make_shared<String>(name), objects] {
      cmd3d_load_object(*asked, 1);
      const ObjectSlot& slot = *scene_3d->slot(1);
      if (slot.objects.count != objects) return false;
      for (int32_t k = 0; k < objects; ++k) {
        if (slot.objects.data[k].frames.count == 0) return false;
      }
      return true;
    };
  };
  // The pipeline keeps the display lists a mesh gives back for the next
  // one, in whatever order the meshes went: a reset lets go of them.
  const auto release_slot = [] {
    scene_3d->slot(1)->empty_with_freeing();
    reset_render_state(nullptr, nullptr, 0, 0);
  };
  const auto sound = [](const char* name) -> std::function<bool()> {
    return [asked = std::make_shared<String>(name)] {
      load_sound(*asked, 1, 0);
      return sound_slots[1].effect != nullptr;
    };
  };
  const auto release_sound = [] { sound_slots[1].free_effect(); };
  const auto channel_read = [](const char* name, int32_t n) -> std::function<bool()> {
    return [asked = std::make_shared<String>(name), n] {
      static String text;
      text.clear();
      if (!file_open(1, *asked, 1)) return false;
      file_read_string(1, text, n);
      const bool read = text.length > 0 || (n > 1000 && text.capacity > 0);  // the sparse file reads as zeros
      text.clear();
      return read;
    };
  };
  const auto release_channel = [] { file_close(1); };
  const Command commands[] = {
      {"INI document", load_line("doc.ini"), [&document] { return ini_load(document, doc_ini); },
       [&document] { document = IniDocument{}; }},
      {"line file", load_line("lines.txt"), [] { return linefile_open(line_file, "lines.txt") == 0; },
       [] { linefile_open(line_file, nullptr); }},
      {"BMP sprite", load_line("picture.bmp"), sprite("picture.bmp"), release_sprite},
      {"BMP memory block", load_line(block_name.c_str()), sprite(block_name.c_str()), release_sprite},
      {"PNG sprite, grey with alpha", load_line("picture.png"), sprite("picture.png"), release_sprite},
      {"PNG sprite, palette", load_line("palette.png"), sprite("palette.png"), release_sprite},
      {"text model", load_line("gem.ddd"), object("gem.ddd", 1), release_slot},
      {"binary model", load_line("tri.ddd"), object("tri.ddd", 1), release_slot},
      {"model kept in memory from the archive", load_line("packed.ddd"), object("packed.ddd", 1), release_slot},
      // A world answers 1 whatever it left out: its one line says what.
      {"world", load_line("level"), object("level", 4), release_slot},
      {"world from the archive", load_line("packed.ddw"), object("packed.ddw", 3), release_slot},
      {"sound", load_line("ting.wav"), sound("ting.wav"), release_sound},
      {"sound from the archive", load_line("packed.wav"), sound("packed.wav"), release_sound},
      {"channel read of a member kept in memory", {"can't load \"packed.bin\": ", "can't read "},
       channel_read("packed.bin", 100), release_channel},
      {"channel read of 16 MB", {"can't load \"sparse.bin\": ", "can't read "}, channel_read("sparse.bin", 16 << 20),
       release_channel},
  };
  for (const Command& command : commands) {
    sweep(command, Refused::charge);
    sweep(command, Refused::allocation);
  }
}

// A load that fails keeps nothing, whatever failed: a name that opens
// nothing, an empty file, a model or a member of the program's archive too
// large for its bytes. Each is loaded once to fill what stays for later
// loads, and another member after it, then again in every slot of a
// range, which it leaves as it found.
TEST_F(LoadFailure, ARefusedLoadKeepsNothing) {
  write("empty.ddd", "");
  write("big.ddd", text_model(64, 200));
  use_program_archive({{"large.ddd", pack_member(text_model(64, 200))}, {"other.ddd", pack_member(text_model(1, 1))}},
                      false);
  const std::pair<const char*, const char*> loads[] = {
      {"a name that opens nothing", "nothing.ddd"},
      {"an empty file", "empty.ddd"},
      {"a model too large for its bytes", "big.ddd"},
      {"a member too large for its bytes", "large.ddd"},
  };
  for (const auto& [what, name] : loads) {
    const String asked(name);
    testing::internal::CaptureStdout();
    cmd3d_load_object(asked, 1);
    cmd3d_load_object(String("other.ddd"), 0);
    int64_t held;
    {
      const HeapMeter meter;
      for (int32_t slot = 1; slot <= 64; ++slot) cmd3d_load_object(asked, static_cast<float>(slot));
      held = meter.held();
    }
    const std::string printed = testing::internal::GetCapturedStdout();
    std::printf("%s: 64 failed loads kept %lld bytes\n", what, static_cast<long long>(held));
    EXPECT_LE(held, 0) << what << ": a load that fails keeps nothing; it printed:\n" << printed.substr(0, 300);
    EXPECT_EQ(scene_3d->slot(1)->loaded, 0) << what;
  }
}

// The first member of the program's archive kept in memory, and the first
// model compiled, in a process where nothing was kept or compiled before.
TEST_F(LoadFailure, NoRefusedAllocationEndsAFirstUse) {
  use_program_archive({{"packed.ddd", pack_member(text_model(6, 2))}}, false);
  const String name("packed.ddd");
  const Command model{"model kept in memory from the archive", {"can't load \"packed.ddd\": "},
                      [&name] {
                        cmd3d_load_object(name, 1);
                        return scene_3d->slot(1)->objects.count == 1 &&
                               scene_3d->slot(1)->objects.data[0].frames.count > 0;
                      },
                      [] {}};
  sweep_first_use(model);
}

}  // namespace
