#include "engine3d/media/world_file.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "render/pipeline/render_state.h"
#include "runtime/core/load_rules.h"
#include "runtime/files/file_names.h"
#include "runtime/files/resource_resolver.h"
#include "runtime/media/bmp_writer.h"
#include "runtime/media/png_writer.h"
#include "runtime/media/rgba_buffer.h"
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
  if (mesh.frames.count == 0 || mesh.frames.data[0].stream.count < 2) return 0;
  return static_cast<int>(mesh.frames.data[0].stream.data[1].x);
}

class WorldFile : public ResolverFolderTest {
 protected:
  void SetUp() override {
    ResolverFolderTest::SetUp();
    reset_render_state(nullptr, nullptr, 0, 0);
  }
  int32_t load(const char* path, const char* folder_name = nullptr, std::string* printed = nullptr) {
    testing::internal::CaptureStdout();
    const int32_t answer = load_world_file(path, slot, KEY, folder_name);
    const std::string out = testing::internal::GetCapturedStdout();
    if (printed) *printed = out;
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
  write("cube.ddd", model(99));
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
  EXPECT_EQ(load("nothing-here"), 1);
  EXPECT_EQ(slot.objects.count, 0);
  EXPECT_EQ(slot.multi_object, 1);
}

// The world, its models and its picture packed into the program's archive;
// one model lies on disk beside where the world's name points.
TEST_F(WorldFile, WorldInTheProgramsArchiveLoadsCompletely) {
  const std::string world = ";DDW\n[textures]\ncount=1\n1=tex.bmp\n[objects]\ncount=3\n1=cube.ddd\n2=sub/tri.ddd\n3=disk.ddd\n";
  use_program_archive({{"level.ddw", pack_member(world)},
                       {"cube.ddd", pack_member(model(1))},
                       {"tri.ddd", pack_member(model(2))},
                       {"tex.bmp", pack_member(picture())}},
                      true);
  std::filesystem::create_directories("data");
  write("data/disk.ddd", model(3));
  for (const bool with_folder : {true, false}) {
    // The world's load, from its name on: a member is unpacked only inside one.
    const LoadScope scope(WORLD_LOAD_RULE);
    char resolved[1024];
    ASSERT_EQ(resolve_resource(asset_resolver, "data/level.ddw", resolved, 1), 1);
    ASSERT_EQ(std::string(resolved).rfind("mem://", 0), 0u);
    slot.empty_with_freeing();
    load(resolved, with_folder ? "data/level.ddw" : nullptr);
    EXPECT_EQ(slot.textures.count, 1);
    ASSERT_EQ(slot.objects.count, 3) << with_folder;
    EXPECT_EQ(id_of(slot.objects.data[0]), 1);
    EXPECT_EQ(id_of(slot.objects.data[1]), 2);
    // Without the world's own name its models have no folder.
    EXPECT_EQ(id_of(slot.objects.data[2]), with_folder ? 3 : 0);
  }
}

// A world in the program's archive that lists a damaged member, as a model
// and as a picture, says once that it is damaged, under the name listed,
// and loads the rest.
TEST_F(WorldFile, ADamagedMemberIsSaidOnceAsDamaged) {
  std::string damaged = pack_member(model(9));
  damaged[5] = 'X';
  damaged[4] = '\x01';
  const std::string world = ";DDW\n[textures]\ncount=1\n1=bad.ddd\n[objects]\ncount=3\n1=bad.ddd\n2=cube.ddd\n3=bad.ddd\n";
  use_program_archive({{"level.ddw", pack_member(world)}, {"cube.ddd", pack_member(model(1))}, {"bad.ddd", damaged}},
                      true);
  const LoadScope scope(WORLD_LOAD_RULE);
  char resolved[1024];
  ASSERT_EQ(resolve_resource(asset_resolver, "data/level.ddw", resolved, 1), 1);
  std::string printed;
  load(resolved, "data/level.ddw", &printed);
  EXPECT_EQ(printed, "can't load \"data/bad.ddd\": its member of the program's archive is damaged\n");
  ASSERT_EQ(slot.objects.count, 3);
  EXPECT_EQ(id_of(slot.objects.data[0]), 0);
  EXPECT_EQ(id_of(slot.objects.data[1]), 1);
  EXPECT_EQ(id_of(slot.objects.data[2]), 0);
}

// Every listed name is looked up once a load: a missing one, like an absent
// key's "NO_DATA", is reported once however often it is listed.
TEST_F(WorldFile, EachNameIsLookedUpOnce) {
  write("cube.ddd", model(5));
  write("level", ";DDW\n[textures]\ncount=3\n1=gone.bmp\n2=gone.bmp\n[objects]\ncount=65536\n1=cube.ddd\n"
                 "2=missing.ddd\n3=cube.ddd\n4=missing.ddd\n5ta=2\n");
  std::string printed;
  EXPECT_EQ(load("level", nullptr, &printed), 1);
  EXPECT_EQ(printed,
            "can't load \"gone.bmp\": no such file\ncan't load \"NO_DATA\": no such file\n"
            "can't load \"missing.ddd\": no such file\n");
  ASSERT_EQ(slot.objects.count, 65536);
  EXPECT_EQ(id_of(slot.objects.data[0]), 5);
  EXPECT_EQ(id_of(slot.objects.data[2]), 5);  // a copy of the first, compiled on its own
  EXPECT_EQ(slot.objects.data[2].frames.data[0].triangles.count, 3);
  EXPECT_NE(slot.objects.data[2].frames.data[0].stream.data, slot.objects.data[0].frames.data[0].stream.data);
  EXPECT_EQ(slot.objects.data[2].display_lists.count, 1);
  EXPECT_NE(slot.objects.data[2].display_lists.data[0], slot.objects.data[0].display_lists.data[0]);
  EXPECT_EQ(id_of(slot.objects.data[3]), 0);
  EXPECT_EQ(slot.objects.data[4].texture_a, 1);
  EXPECT_EQ(slot.objects.data[65535].frames.count, 0);
}

// A binary strip of 20,000 stream vertices: 280 KB for 20,001 vertices and frames.
std::string strip_model() {
  std::string bytes = "\x17\xB3\xC6" + std::string(1, '\0') + std::string(7, '\0') + "\x40";
  const auto u32 = [&bytes](uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  u32(1);
  u32(2);
  u32(0);
  u32(0xFFFFFFFE);
  u32(0x00FF00);
  u32(20000);
  for (uint32_t k = 0; k < 20000; ++k) {
    const float position[3] = {static_cast<float>(k), static_cast<float>(k % 2), 0.0f};
    for (float p : position) {
      uint32_t bits;
      std::memcpy(&bits, &p, 4);
      u32(bits);
    }
    bytes += '\0';
    bytes += static_cast<char>(k ? 1 : 0);
  }
  return bytes;
}

// How many leading objects of the slot hold one frame.
int loaded_objects(const ObjectSlot& slot) {
  int loaded = 0;
  while (loaded < slot.objects.count && slot.objects.data[loaded].frames.count == 1) ++loaded;
  return loaded;
}

// The world naming strip.ddd for each of 200 objects, spelt by `spell` (k
// from 0), and a comment line that makes it `size` bytes when it is shorter.
std::string strip_world(std::string (*spell)(const std::string&, int), size_t size = 0) {
  std::string world = ";DDW\n[objects]\ncount=200\n";
  for (int k = 1; k <= 200; ++k) world += std::to_string(k) + "=" + spell("strip.ddd", k - 1) + "\n" + std::to_string(k) + "ta=3\n";
  if (world.size() + 2 < size) world += ";" + std::string(size - world.size() - 2, '-') + "\n";
  return world;
}

std::string as_written(const std::string& name, int) { return name; }

// The world's one line for a budget that stops it at object k (from 1) of
// 200, named `listed`.
std::string past_budget_line(int k, const std::string& listed) {
  return "can't load \"level\": object " + std::to_string(k) + " (\"" + listed +
         "\"): it needs more memory than its size allows; objects " + std::to_string(k) + " to 200 are left empty\n";
}

// One model named far more often than the world's bytes pay for: the
// objects past the budget stay empty, one line says so, and the answer is 1.
TEST_F(WorldFile, ObjectsPastTheBudgetStayEmpty) {
  write("strip.ddd", strip_model());
  write("level", strip_world(as_written));
  std::string printed;
  EXPECT_EQ(load("level", nullptr, &printed), 1);
  ASSERT_EQ(slot.objects.count, 200);
  const int loaded = loaded_objects(slot);
  EXPECT_GE(loaded, 1);
  EXPECT_LT(loaded, 200);
  for (int k = 0; k < 200; ++k) {
    const MeshObjectX& mesh = slot.objects.data[k];
    EXPECT_EQ(mesh.texture_a, 2) << k;
    if (k >= loaded) {
      EXPECT_EQ(mesh.frames.count, 0) << k;
    } else {
      EXPECT_EQ(mesh.frames.data[0].triangles.count, 3 * 19997) << k;  // a marker and 19,999 vertices
    }
  }
  EXPECT_EQ(printed, past_budget_line(loaded + 1, "strip.ddd"));
}

// `name` spelt the k-th way: "./" k / 32 times before it, and the letters
// of its first five characters in capitals by the bits of k % 32.
std::string spelling(const std::string& name, int k) {
  std::string out;
  for (int i = 0; i < k / 32; ++i) out += "./";
  for (size_t i = 0; i < name.size(); ++i) {
    const bool upper = i < 5 && ((k % 32) >> i & 1);
    out += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(name[i]))) : name[i];
  }
  return out;
}

// A file is known by what it is: however its name is spelt, it is read
// once, and what a spelling lists again is a copy of what the first read.
TEST_F(WorldFile, EachFileIsReadOnceHoweverItIsSpelt) {
  std::filesystem::create_directories("sub");
  write("cube.ddd", model(7));
  write("bad.ddd", "DDDA 9.0\n");  // a version this reader does not know
  write("level", ";DDW\n[objects]\ncount=7\n1=cube.ddd\n2=./cube.ddd\n3=CUBE.DDD\n4=sub/../Cube.ddd\n"
                 "5=bad.ddd\n6=./BAD.ddd\n7=.//bad.ddd\n");
  std::string printed;
  load("level", nullptr, &printed);
  ASSERT_EQ(slot.objects.count, 7);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(id_of(slot.objects.data[k]), 7) << k;
    EXPECT_EQ(slot.objects.data[k].frames.data[0].triangles.count, 3) << k;
    if (k == 0) continue;
    EXPECT_NE(slot.objects.data[k].frames.data[0].stream.data, slot.objects.data[0].frames.data[0].stream.data);
  }
  for (int k = 4; k < 7; ++k) EXPECT_EQ(slot.objects.data[k].frames.count, 0) << k;
  // The damaged model says so once, under the first spelling.
  testing::internal::CaptureStdout();
  MeshObjectX alone;
  alone.load_ddd("bad.ddd");
  EXPECT_EQ(printed, testing::internal::GetCapturedStdout());
  EXPECT_NE(printed, "");
}

// 200 spellings of one model pay for its bytes once: as many objects load
// as when one spelling names it 200 times in a world of the same size.
TEST_F(WorldFile, SpellingsOfOneModelShareOneBudget) {
  write("strip.ddd", strip_model());
  const std::string spelt = strip_world(spelling);
  write("level", strip_world(as_written, spelt.size()));
  load("level");
  const int loaded_as_written = loaded_objects(slot);
  slot.empty_with_freeing();
  reset_render_state(nullptr, nullptr, 0, 0);  // no display list left to reuse
  write("level", spelt);
  std::string printed;
  load("level", nullptr, &printed);
  ASSERT_EQ(slot.objects.count, 200);
  const int loaded = loaded_objects(slot);
  EXPECT_EQ(loaded, loaded_as_written);
  EXPECT_EQ(printed, past_budget_line(loaded + 1, spelling("strip.ddd", loaded)));
}

// A PNG of width x height black pixels.
std::string black_png(int32_t width, int32_t height) {
  const std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, 0);
  save_png_file("black.png", pixels.data(), width, height);
  std::string bytes = TempFolderTest::read("black.png");
  std::filesystem::remove("black.png");
  return bytes;
}

// Each picture file is decoded once, however often and however it is
// listed: a damaged one says so once.
TEST_F(WorldFile, EachPictureIsDecodedOnce) {
  const std::string whole = black_png(4, 4);
  write("cut.png", whole.substr(0, whole.size() - 20));  // its header holds, its pixels do not
  write("level", ";DDW\n[textures]\ncount=4\n1=cut.png\n2=./cut.png\n3=CUT.PNG\n4=cut.png\n");
  std::string printed;
  load("level", nullptr, &printed);
  EXPECT_EQ(slot.textures.count, 4);
  testing::internal::CaptureStdout();
  RgbaBuffer alone;
  alone.load_png("cut.png", KEY);
  EXPECT_EQ(printed, testing::internal::GetCapturedStdout());
  EXPECT_NE(printed, "");
}

// A picture larger than a picture may be is not decoded: its one line says
// so, and the world's other pictures and objects load.
TEST_F(WorldFile, PicturesPastTheLimitAreNotDecoded) {
  write("small.bmp", picture());
  write("large.png", black_png(4096, 2048));
  write("cube.ddd", model(3));
  write("level", ";DDW\n[textures]\ncount=3\n1=small.bmp\n2=large.png\n3=SMALL.BMP\n[objects]\ncount=1\n1=cube.ddd\n");
  std::string printed;
  load("level", nullptr, &printed);
  EXPECT_EQ(printed, "can't load \"large.png\": its 4096 x 2048 pixels pass the limit of 4194304\n");
  EXPECT_EQ(slot.textures.count, 3);
  ASSERT_EQ(slot.objects.count, 1);
  EXPECT_EQ(id_of(slot.objects.data[0]), 3);
}

// Counts the folders the file-name policy reads while it lives.
class FolderReads {
 public:
  FolderReads() : plain_open_(open_folder) {
    count_ = 0;
    open_folder = [](const char* path) {
      ++count_;
      return opendir(path);
    };
  }
  ~FolderReads() { open_folder = plain_open_; }
  int count() const { return count_; }

 private:
  static inline int count_ = 0;
  DIR* (*const plain_open_)(const char*);
};

// Many names that open nothing: the folder is read once for all of them,
// ten say so one by one and one line counts the rest.
TEST_F(WorldFile, ManyMissingNamesReadTheFolderOnce) {
  for (int k = 0; k < 300; ++k) write("present" + std::to_string(k), "");
  std::string world = ";DDW\n[textures]\ncount=5\n[objects]\ncount=3000\n";
  for (int k = 1; k <= 3000; ++k) world += std::to_string(k) + "=m" + std::to_string(k) + ".ddd\n";
  write("level", world);
  std::string printed;
  int folder_reads;
  {
    const FolderReads reads;
    load("level", nullptr, &printed);
    folder_reads = reads.count();
  }
  EXPECT_EQ(folder_reads, 1);
  std::string expected = "can't load \"NO_DATA\": no such file\n";
  for (int k = 1; k <= 9; ++k) expected += "can't load \"m" + std::to_string(k) + ".ddd\": no such file\n";
  expected += "can't load \"level\": 2991 more of its names open nothing\n";
  EXPECT_EQ(printed, expected);
}

// Names whose letter case differs from their files' are matched in the
// folder read once, and the files open under the spelling found there: the
// folder is read once however many such names a world lists, as models or
// as pictures.
TEST_F(WorldFile, NamesInAnotherLetterCaseReadTheFolderOnce) {
  struct Case {
    const char* what;
    const char* section;
    std::string (*file)(int);
  };
  const Case cases[] = {{"models", "objects", [](int k) { return model(k + 1); }},
                        {"pictures", "textures", [](int) { return picture(); }}};
  for (const Case& c : cases) {
    std::string world = std::string(";DDW\n[") + c.section + "]\ncount=400\n";
    for (int k = 0; k < 400; ++k) {
      write("file" + std::to_string(k), c.file(k));
      world += std::to_string(k + 1) + "=FILE" + std::to_string(k) + "\n";
    }
    write("level", world);
    slot.empty_with_freeing();
    std::string printed;
    int folder_reads;
    {
      const FolderReads reads;
      load("level", nullptr, &printed);
      folder_reads = reads.count();
    }
    EXPECT_EQ(folder_reads, 1) << c.what;
    EXPECT_EQ(printed, "") << c.what;
    if (c.section == std::string("objects")) {
      ASSERT_EQ(slot.objects.count, 400);
      EXPECT_EQ(loaded_objects(slot), 400);
      EXPECT_EQ(id_of(slot.objects.data[399]), 400);
    }
  }
}

// A folder named as a picture and as a model says once that it is not a file.
TEST_F(WorldFile, AFolderNamedInAWorldSaysSoOnce) {
  std::filesystem::create_directories("things");
  write("level", ";DDW\n[textures]\ncount=1\n1=things\n[objects]\ncount=1\n1=things\n");
  std::string printed;
  load("level", nullptr, &printed);
  EXPECT_EQ(printed, "can't load \"things\": not a regular file\n");
  ASSERT_EQ(slot.objects.count, 1);
  EXPECT_EQ(slot.objects.data[0].frames.count, 0);
}

}  // namespace
