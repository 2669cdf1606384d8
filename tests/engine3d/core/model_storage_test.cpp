// What a loaded model's storage costs: blocks of the lists' sizes, none for
// an empty list, and a budget funded by the bytes read.
#include "engine3d/core/model_storage.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine3d/core/rainbows3d.h"
#include "model_bytes.h"
#include "runtime/files/memory_files.h"
#include "tests/runtime/core/counting_allocator.h"

namespace {

int32_t load(MeshObject& mesh, const std::string& bytes, std::string* printed = nullptr) {
  MemoryFile block(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
  testing::internal::CaptureStdout();
  const int32_t answer = mesh.load_ddd(block.name());
  const std::string out = testing::internal::GetCapturedStdout();
  if (printed) *printed = out;
  return answer;
}

// One triangle, then `empty` frames of no vertices.
std::string binary_frames(int32_t empty) {
  Bytes b;
  b.header(2.0, 1 + empty, 2, 0).u32(MATERIAL_TRIANGLES).u32(0x0000FF);
  b.u32(4).f32(0).f32(0).f32(0).u8(0).u8(0);
  b.f32(0).f32(0).f32(0).u8(0).u8(1).f32(1).f32(0).f32(0).u8(0).u8(1).f32(0).f32(1).f32(0).u8(0).u8(1);
  for (int32_t f = 0; f < empty; ++f) b.u32(0);
  return b.data;
}

// One polygon of `corners` corners over `frames` frames of three vertices.
std::string text_frames(int32_t corners, int32_t frames) {
  std::string text = "DDDA 1.0 0 1 255 0 0 " + std::to_string(corners);
  for (int32_t c = 0; c < corners; ++c) text += " " + std::to_string(c % 3) + " 0";
  text += " " + std::to_string(frames);
  for (int32_t f = 0; f < frames; ++f) text += " 3 0 0 0 1 0 0 0 1 0";
  return text;
}

template <class T>
void expect_fitted(const GrowableArray<T>& list, const char* what, int32_t frame) {
  if (list.count == 0) {
    EXPECT_EQ(list.data, nullptr) << what << " of frame " << frame;
  } else {
    EXPECT_LE(list.capacity, list.count + 1) << what << " of frame " << frame;
  }
}

TEST(ModelStorage, EveryListOfALoadedMeshFitsWhatItHolds) {
  struct Case {
    const char* what;
    std::string bytes;
    int32_t frames;
    int32_t first_triangles;
  };
  const Case cases[] = {
      {"binary, one triangle and empty frames", binary_frames(3000), 3001, 3},
      {"old binary, no vertices", Bytes().header(1.5, 40, 0, 0).data + std::string(40 * 28, '\0'), 40, 0},
      {"text, one triangle in every frame", text_frames(3, 3000), 3000, 3},
      {"text, a polygon without corners", text_frames(0, 500), 500, 0},
  };
  for (const Case& c : cases) {
    auto mesh = std::make_unique<MeshObjectX>();
    ASSERT_EQ(load(*mesh, c.bytes), 1) << c.what;
    ASSERT_EQ(mesh->try_compile(), 1) << c.what;
    ASSERT_EQ(mesh->frames.count, c.frames) << c.what;
    expect_fitted(mesh->frames, "frame list", -1);
    expect_fitted(mesh->collision_triangles, "collision list", -1);
    for (int32_t f = 0; f < mesh->frames.count; ++f) {
      expect_fitted(mesh->frames.data[f].stream, c.what, f);
      expect_fitted(mesh->frames.data[f].triangles, c.what, f);
    }
    EXPECT_EQ(mesh->frames.data[0].triangles.count, c.first_triangles) << c.what;
  }
}

// A text model repeats its polygons in every frame: one that would hold
// more than its budget allows is refused as it is built, with one line
// naming the file, and keeps nothing.
TEST(ModelStorage, TextModelsPastTheirBudgetAreRefusedAsOverIt) {
  struct Case {
    int32_t corners, frames;
    int32_t answer;
  };
  // A frame's stream holds corners + 1 vertices of 76 bytes.
  for (const Case c : {Case{2000, 2, 1}, Case{2000, 40, 0}, Case{3, 3000, 1}, Case{500, 300, 0}}) {
    const std::string text = text_frames(c.corners, c.frames);
    auto mesh = std::make_unique<MeshObjectX>();
    MemoryFile block(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
    testing::internal::CaptureStdout();
    EXPECT_EQ(mesh->load_ddd(block.name()), c.answer) << c.corners << " x " << c.frames;
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, c.answer ? ""
                                : "can't load \"" + std::string(block.name()) +
                                      "\": it needs more memory than its size allows\n");
    if (c.answer == 0) {
      EXPECT_EQ(mesh->frames.count, 0);
    }
  }
}

// A binary model's frames are taken as they are read: a file that declares
// a million frames and fails in its first costs blocks the size of what was
// read, not room for every frame its bytes could hold.
TEST(ModelStorage, FramesAreTakenAsTheyAreRead) {
  Bytes b;
  b.header(2.0, 1 << 20, 1, 0).u32(0x0000FF);
  b.u32(1).f32(0).f32(0).f32(0).u8(0).u8(7);  // material 7: the list holds one
  const std::string bytes = b.data + std::string(4 << 20, '\0');  // then empty frames
  MemoryFile block(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
  auto mesh = std::make_unique<MeshObjectX>();
  testing::internal::CaptureStdout();
  allocation_log.largest_size = 0;
  EXPECT_EQ(mesh->load_ddd(block.name()), 0);
  const size_t largest = allocation_log.largest_size;
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "can't load \"" + std::string(block.name()) + "\": a vertex names a material its list does not hold\n");
  EXPECT_LT(largest, size_t{64} << 10);
}

// Storage refused at any point of a load, as when another thread takes the
// memory first, fails that load alone: one line saying so, the mesh left
// empty, and the program goes on.
TEST(ModelStorage, StorageRefusedAnywhereFailsTheLoadAlone) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"binary", binary_frames(3)},
      {"old binary", Bytes().header(1.5, 2, 1, 0).u32(0x0000FF).data + std::string(2 * 28, '\0')},
      {"text", text_frames(4, 3)},
  };
  for (const Case& c : cases) {
    MemoryFile block(reinterpret_cast<const uint8_t*>(c.bytes.data()), static_cast<int32_t>(c.bytes.size()));
    const std::string failure = "can't load \"" + std::string(block.name()) + "\": out of memory\n";
    auto mesh = std::make_unique<MeshObjectX>();
    const int64_t before = allocation_log.count;
    ASSERT_EQ(mesh->load_ddd(block.name()), 1) << c.what;
    const int64_t taken = allocation_log.count - before;
    ASSERT_GT(taken, 0) << c.what;
    for (int64_t refused = 1; refused <= taken; ++refused) {
      testing::internal::CaptureStdout();
      allocation_log.fail_in = refused;
      const int32_t answer = mesh->load_ddd(block.name());
      allocation_log.fail_in = 0;
      allocation_log.fail_next = false;
      EXPECT_EQ(testing::internal::GetCapturedStdout(), failure) << c.what << ", allocation " << refused;
      EXPECT_EQ(answer, 0) << c.what << ", allocation " << refused;
      EXPECT_EQ(mesh->frames.count, 0) << c.what << ", allocation " << refused;
    }
  }
}

}  // namespace
