// No allocation failure ends the process: for every reader, the k-th
// allocation of a load is refused, for k = 1, 2, ... until the load
// completes without meeting a refusal; once counting the charges to the
// load's budget (load_faults), once counting the program's own allocations
// (operator new and the growable lists' realloc, counting_allocator.h).
// Each run answers failure or success and never ends the program; a
// failure is said in lines of the form can't load "<name>": <why>, and the
// load holds nothing once its object is let go (the heap meter here; the
// sanitizer's leak check in the sanitizer build).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "engine3d/core/rainbows3d.h"
#include "heap_meter.h"
#include "load_shapes.h"
#include "render/pipeline/render_state.h"
#include "runtime/core/load_rules.h"
#include "runtime/files/ini_document.h"
#include "runtime/files/line_file.h"
#include "runtime/files/memory_files.h"
#include "runtime/media/image16.h"
#include "tests/runtime/core/counting_allocator.h"
#include "tests/runtime/files/resolver_fixture.h"

namespace {

constexpr uint32_t KEY = 0x8000FF;

// A reader's load: answers whether it succeeded; `release` lets go of what
// it kept.
struct Reader {
  const char* name;
  LoadRule rule;
  std::function<bool()> load;
  std::function<void()> release;
};

// Which allocation a run refuses: the k-th charge to the budget, or the
// k-th of the program's own.
enum class Refused { charge, allocation };

// Every printed line is a load's line, and one that speaks of memory says
// it as every load does, whichever allocation was refused.
bool lines_are_load_lines(const std::string& printed) {
  std::istringstream lines(printed);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("can't load \"", 0) != 0) return false;
    const auto ends_with = [&line](const std::string& tail) {
      return line.size() >= tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
    };
    const bool our_words =
        ends_with("\": out of memory") || ends_with("\": it needs more memory than its size allows");
    if (line.find("memory") != std::string::npos && !our_words) return false;
  }
  return true;
}

// One load with the k-th allocation refused: whether it answered success
// and whether it completed before reaching the k-th.
struct RefusedRun {
  bool loaded;
  bool completed;
};

RefusedRun run_refusing(const Reader& reader, Refused refused, int64_t k) {
  // The reader's own scope joins this one, so every charge counts.
  const LoadScope scope(reader.rule);
  if (refused == Refused::charge) load_faults = {0, k};
  else allocation_log.fail_in = k;
  RefusedRun run;
  run.loaded = reader.load();
  run.completed = refused == Refused::charge ? load_faults.charges < k : allocation_log.fail_in > 0;
  load_faults = {};
  allocation_log.fail_in = 0;
  allocation_log.fail_next = false;
  return run;
}

class LoadFailure : public ResolverFolderTest {
 protected:
  void SetUp() override {
    ResolverFolderTest::SetUp();
    reset_render_state(nullptr, nullptr, 0, 0);
  }
  void TearDown() override {
    load_faults = {};
    ResolverFolderTest::TearDown();
  }

  // Refuses allocation 1, 2, ... of the reader's load in turn.
  static void sweep(const Reader& reader, Refused refused) {
    const char* what = refused == Refused::charge ? "charges" : "allocations";
    SCOPED_TRACE(testing::Message() << reader.name << ", " << what);
    // A first load fills what stays for later loads (the resolver's
    // tables, the pools).
    testing::internal::CaptureStdout();
    ASSERT_TRUE(reader.load());
    reader.release();
    ASSERT_EQ(testing::internal::GetCapturedStdout(), "");
    for (int64_t k = 1;; ++k) {
      testing::internal::CaptureStdout();
      RefusedRun run;
      int64_t held;
      {
        const HeapMeter meter;
        run = run_refusing(reader, refused, k);
        reader.release();
        held = meter.held();
      }
      const std::string printed = testing::internal::GetCapturedStdout();
      SCOPED_TRACE(testing::Message() << "number " << k << " refused; it printed:\n" << printed);
      EXPECT_LE(held, 0);
      EXPECT_TRUE(lines_are_load_lines(printed));
      if (run.completed) {
        EXPECT_TRUE(run.loaded);
        EXPECT_EQ(printed, "");
        std::printf("%s: %lld %s, each refused in turn\n", reader.name, static_cast<long long>(k - 1), what);
        return;
      }
      if (!run.loaded) {
        EXPECT_NE(printed, "");
      }
    }
  }

  std::unique_ptr<Rainbows3D> scene_holder = std::make_unique<Rainbows3D>(nullptr);
};

TEST_F(LoadFailure, NoRefusedAllocationEndsALoadOrKeepsAnything) {
  write("doc.ini", "[screen]\r\nwidth=320\r\nheight=240\r\n[player]\nname=Ann\nscore=12\n; a comment\n");
  write("lines.txt", "first\nsecond\r\nthird");
  write("picture.png", png_bytes(24, 16, PNG_COLOR_TYPE_GRAY_ALPHA, 90));
  write("palette.png", png_bytes(24, 16, PNG_COLOR_TYPE_PALETTE, 90, 0));
  write("picture.bmp", bmp_picture(20, 10));
  write("gem.ddd", text_model(8, 3));
  write("tri.ddd", binary_model(3, 20));
  write("level", ";DDW\n[textures]\ncount=2\n1=picture.png\n2=picture.bmp\n"
                 "[objects]\ncount=4\n1=gem.ddd\n2=tri.ddd\n3=gem.ddd\n4=./TRI.ddd\n");
  static const std::string block_bytes = bmp_picture(12, 12);
  const MemoryFile block(reinterpret_cast<const uint8_t*>(block_bytes.data()), static_cast<int32_t>(block_bytes.size()));

  IniDocument document;
  const String ini_name("doc.ini");
  Image16 image;
  Rainbows3D& scene = *scene_holder;
  const auto image_loads = [&image](const char* name) -> std::function<bool()> {
    return [&image, name] {
      image.load_file(name, KEY, nullptr);
      return !image.empty();
    };
  };
  const auto release_image = [&image] { image.free_pixels(); };
  // The pipeline keeps the display lists a mesh gives back for the next
  // one, in whatever order the meshes went: a reset lets go of them.
  const auto release_slot = [&scene] {
    scene.slot(1)->empty_with_freeing();
    reset_render_state(nullptr, nullptr, 0, 0);
  };
  const Reader readers[] = {
      {"INI document", INI_LOAD_RULE, [&document, &ini_name] { return ini_load(document, ini_name); },
       [&document] { document = IniDocument{}; }},
      {"line file", LINE_FILE_LOAD_RULE, [] { return linefile_open(line_file, "lines.txt") == 0; },
       [] { linefile_open(line_file, nullptr); }},
      {"BMP file", PICTURE_LOAD_RULE, image_loads("picture.bmp"), release_image},
      {"BMP memory block", PICTURE_LOAD_RULE, image_loads(block.name()), release_image},
      {"PNG, grey with alpha", PICTURE_LOAD_RULE, image_loads("picture.png"), release_image},
      {"PNG, palette", PICTURE_LOAD_RULE, image_loads("palette.png"), release_image},
      {"text model", MODEL_LOAD_RULE, [&scene] { return scene.load_object("gem.ddd", 1) == 1; }, release_slot},
      {"binary model", MODEL_LOAD_RULE, [&scene] { return scene.load_object("tri.ddd", 1) == 1; }, release_slot},
      // A world answers 1 whatever it left out: its lines say what.
      {"world", WORLD_LOAD_RULE,
       [&scene] { return scene.load_object("level", 1) == 1 && scene.slot(1)->objects.count == 4; }, release_slot},
  };
  for (const Reader& reader : readers) {
    sweep(reader, Refused::charge);
    sweep(reader, Refused::allocation);
  }
}

}  // namespace
