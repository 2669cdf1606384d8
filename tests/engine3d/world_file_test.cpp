/*
 * Tests load_world_file, which reads a text list of textures and models and fills one ObjectSlot
 * with them. The tests write small worlds and one-triangle models to disk, or pack them into an
 * archive, then check what the slot holds. A model's id is the x of its first corner, so id_of can
 * tell from a loaded mesh which file was found. The fixture's load does not empty the slot, so a
 * test that loads repeatedly does that first.
 */
#include "engine3d/world_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "render/pipeline/render_state.h"
#include "runtime/files/resource_resolver.h"
#include "runtime/media/bmp_writer.h"
#include "tests/runtime/files/resolver_fixture.h"

namespace {

constexpr uint32_t KEY = 0x8000FF;

// A one-triangle text model whose first corner lies at x = id.
std::string model(int id) {
  return "DDDA 1.0 0 1 255 0 0 3 0 0 1 0 2 0 1 3 " + std::to_string(id) + " 0 0 1 0 0 0 1 0";
}

std::string picture() {
  const uint8_t pixels[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 0, 255};
  save_bmp_file("picture.bmp", pixels, 2, 2, 6);
  std::string bytes = TempFolderTest::read("picture.bmp");
  std::filesystem::remove("picture.bmp");
  return bytes;
}

// The id of a mesh's model, 0 for an empty mesh.
int id_of(const MeshObjectX& mesh) {
  // The first corner sits at stream index 1, so a shorter stream counts as empty too.
  if (mesh.frames.count == 0 || mesh.frames.data[0].stream.count < 2) return 0;
  return static_cast<int>(mesh.frames.data[0].stream.data[1].x);
}

class WorldFile : public ResolverFolderTest {
 protected:
  void SetUp() override {
    ResolverFolderTest::SetUp();
    reset_render_state(nullptr, nullptr, 0, 0);
  }
  int32_t load(const char* path, const char* folder_name = nullptr) {
    testing::internal::CaptureStdout();
    const int32_t answer = load_world_file(path, slot, KEY, folder_name);
    testing::internal::GetCapturedStdout();
    return answer;
  }
  std::unique_ptr<ObjectSlot> holder = std::make_unique<ObjectSlot>();
  ObjectSlot& slot = *holder;
};

TEST_F(WorldFile, SectionsKeysAndTextureNumbers) {
  std::filesystem::create_directories("worlds/sub");
  write("worlds/tex.bmp", picture());
  write("worlds/cube.ddd", model(1));
  write("worlds/sub/tri.txt", model(3));
  write("worlds/level1",
        ";DDW a world\n[TEXTURES]\nCount=2\n1=tex.bmp\n2=missing.png\n"
        "[Objects]\nCOUNT=4\n1=cube.ddd\n2=missing.ddd\n3=sub/tri.txt\n4=CUBE.DDD\n"
        "1TA=1\n2ta=3\n3Tb=-1\n4ta=0\n[objects]\n4ta=9\n");
  slot.under_construction = 1;
  EXPECT_EQ(load("worlds/level1"), 1);
  EXPECT_EQ(slot.loaded, 1);
  EXPECT_EQ(slot.multi_object, 1);
  EXPECT_EQ(slot.under_construction, 0);
  EXPECT_EQ(slot.textures.count, 2);
  ASSERT_EQ(slot.objects.count, 4);
  const int ids[4] = {1, 0, 3, 1};  // the missing model keeps its index
  // Numbers in the file count from 1 and are stored from 0: 2ta=3 gives 2, although only two
  // textures are listed. 0 and -1 stay as they are, and a missing key leaves 0. The second
  // [objects] section is ignored, otherwise 4ta=9 would change the last entry.
  const int32_t texture_a[4] = {0, 2, 0, 0};
  const int32_t texture_b[4] = {0, 0, -1, 0};
  for (int k = 0; k < 4; ++k) {
    const MeshObjectX& mesh = slot.objects.data[k];
    EXPECT_EQ(id_of(mesh), ids[k]) << k;
    EXPECT_EQ(mesh.texture_a, texture_a[k]) << k;
    EXPECT_EQ(mesh.texture_b, texture_b[k]) << k;
    if (ids[k] == 0) continue;
    EXPECT_EQ(mesh.frames.data[0].triangles.count, 3) << k;  // compiled
    EXPECT_EQ(mesh.display_lists.count, 1);
    EXPECT_GT(mesh.frames.data[0].radius, 0.0f);
  }
}

TEST_F(WorldFile, ListedNamesJoinTheWorldsFolder) {
  struct Case {
    const char* world;
    const char* model;
  };
  std::filesystem::create_directories("worlds");
  std::filesystem::create_directories("a");
  // A decoy in the current folder: id 99 would show that the world's folder was not used. In the
  // last case the world itself lies here, and its model overwrites the decoy.
  write("cube.ddd", model(99));
  // The folder ends at the last slash or backslash, whichever comes later, so a/b\level1 looks for
  // a/b\cube.ddd.
  const Case cases[] = {{"worlds/level1", "worlds/cube.ddd"},
                        {"worlds\\level1", "worlds\\cube.ddd"},
                        {"a/b\\level1", "a/b\\cube.ddd"},
                        {"level1", "cube.ddd"}};
  int id = 1;
  for (const Case& c : cases) {
    write(c.world, ";DDW\n[objects]\ncount=1\n1=cube.ddd\n");
    write(c.model, model(id));
    slot.empty_with_freeing();
    load(c.world);
    ASSERT_EQ(slot.objects.count, 1);
    EXPECT_EQ(id_of(slot.objects.data[0]), id) << c.world;
    ++id;
  }
}

TEST_F(WorldFile, CountsAndNamesOutOfRangeLoadNothing) {
  write("cube.ddd", model(4));
  // A negative count gives no textures. The 1100-character name is too long and leaves its mesh
  // empty, but the entry keeps its index and the one after it still loads.
  write("level", ";DDW\n[textures]\ncount=-3\n[objects]\ncount=2\n1=" + std::string(1100, 'x') + "\n2=cube.ddd\n");
  load("level");
  EXPECT_EQ(slot.textures.count, 0);
  ASSERT_EQ(slot.objects.count, 2);
  EXPECT_EQ(id_of(slot.objects.data[0]), 0);
  EXPECT_EQ(id_of(slot.objects.data[1]), 4);

  // A world name too long to hold names no model beside it.
  slot.empty_with_freeing();
  load("level", (std::string(1100, 'd') + "/level").c_str());
  ASSERT_EQ(slot.objects.count, 2);
  EXPECT_EQ(id_of(slot.objects.data[1]), 0);

  slot.empty_with_freeing();
  // A world that cannot be found is answered with 1 too; the empty object list is what tells it
  // apart.
  EXPECT_EQ(load("nothing-here"), 1);
  EXPECT_EQ(slot.objects.count, 0);
  EXPECT_EQ(slot.multi_object, 1);
}

// The world, its models and its picture packed into the program's archive;
// one model lies on disk beside where the world's name points.
TEST_F(WorldFile, WorldInTheProgramsArchiveLoadsCompletely) {
  const std::string world = ";DDW\n[textures]\ncount=1\n1=tex.bmp\n[objects]\ncount=3\n1=cube.ddd\n2=sub/tri.ddd\n3=disk.ddd\n";
  // The members carry no folder, yet the listed sub/tri.ddd must be found as tri.ddd.
  use_program_archive({{"level.ddw", pack_member(world)},
                       {"cube.ddd", pack_member(model(1))},
                       {"tri.ddd", pack_member(model(2))},
                       {"tex.bmp", pack_member(picture())}},
                      true);
  std::filesystem::create_directories("data");
  write("data/disk.ddd", model(3));
  for (const bool with_folder : {true, false}) {
    char resolved[1024];
    ASSERT_EQ(resolve_resource(asset_resolver, "data/level.ddw", resolved, 1), 1);
    ASSERT_EQ(std::string(resolved).rfind("mem://", 0), 0u);
    slot.empty_with_freeing();
    // The resolved name is a memory block's and has no folder, so data/level.ddw is passed for
    // joining the listed names: disk.ddd becomes data/disk.ddd.
    load(resolved, with_folder ? "data/level.ddw" : nullptr);
    EXPECT_EQ(slot.textures.count, 1);
    ASSERT_EQ(slot.objects.count, 3) << with_folder;
    EXPECT_EQ(id_of(slot.objects.data[0]), 1);
    EXPECT_EQ(id_of(slot.objects.data[1]), 2);
    // Without the world's own name its models have no folder.
    EXPECT_EQ(id_of(slot.objects.data[2]), with_folder ? 3 : 0);
  }
}

}  // namespace
