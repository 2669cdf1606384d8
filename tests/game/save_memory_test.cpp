// The game's saves when memory is refused: the k-th allocation fails for
// k = 1, 2, ... until the save goes through. Each refused save answers
// failure with the write line naming its file and "out of memory", leaves
// the old file as it was, and the program goes on; the profile's failure is
// then told on screen as any failed save.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <string>

#include "game/damaged_file.h"
#include "game/game_notice.h"
#include "game/game_state.h"
#include "game/profile_file.h"
#include "game/puzzle_files.h"
#include "runtime/platform/platform_process.h"
#include "tests/game/game_fixture.h"
#include "tests/runtime/files/temp_folder.h"

namespace {

// Allocations left before one is refused; negative: none is.
long allocations_left = -1;

void* allocate(std::size_t n) {
  if (allocations_left == 0) throw std::bad_alloc();
  if (allocations_left > 0) --allocations_left;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
// The runtime's own nothrow allocations are not refused here; they are
// replaced so that every delete meets the allocator of its block.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return std::malloc(n ? n : 1); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return std::malloc(n ? n : 1); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

class SaveMemoryTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    std::filesystem::create_directories("media/data");
    fresh_game_state();
    game.editor_mode = 1;
    platform_set_dry_run(true);
    forget_reported_damaged_files();
    clear_notices();
  }
  void TearDown() override {
    allocations_left = -1;
    TempFolderTest::TearDown();
  }
};

TEST_F(SaveMemoryTest, ASaveRefusedMemoryFailsWithItsLineAndKeepsTheOldFile) {
  struct Case {
    const char* what;
    const char* file;
    std::function<bool()> save;
  };
  const Case cases[] = {
      {"save_puzzle", "media/data/7.dat", [] { return save_puzzle(); }},
      {"save_profile", "media/data/profile.cfg", [] { return save_profile(); }},
      {"clear_records", "media/data/profile.cfg", [] { return clear_records(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    game.puzzle_number = 7;
    const std::string old_bytes = "the old file";
    write(c.file, old_bytes);
    at(game.records, 1) = 5;
    bool saved = false;
    int refused = 0;
    for (long k = 0; k < 100 && !saved; ++k) {
      testing::internal::CaptureStdout();
      allocations_left = k;
      bool escaped = false;
      try {
        saved = c.save();
      } catch (const std::bad_alloc&) {
        escaped = true;
      }
      allocations_left = -1;
      const std::string out = testing::internal::GetCapturedStdout();
      if (escaped) {
        ADD_FAILURE() << "memory refused at allocation " << k + 1 << " ended the save with an exception";
        break;
      }
      if (saved) break;
      ++refused;
      EXPECT_EQ(out, std::string("can't write to file: ") + c.file + ": out of memory\n") << "allocation " << k + 1;
      EXPECT_EQ(read(c.file), old_bytes) << "allocation " << k + 1;
    }
    EXPECT_TRUE(saved) << "the save never went through";
    EXPECT_GT(refused, 0) << "no allocation of the save was refused";
    EXPECT_EQ(read(c.file).size(), std::string(c.file).ends_with(".dat") ? 192u : 204u);
  }
}

}  // namespace
