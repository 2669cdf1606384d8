/*
 * Builds binary models byte by byte, loads them into a MeshObject and compares the result, or
 * saves a mesh and reads the file back. Input goes in as a memory block through the fixture's
 * load(), or as a named file in the temporary folder. Loading turns byte indices into normals and
 * materials and saving turns them back, so both directions rest on the normal table and the mesh's
 * material list. Further tests hold the loader to its version range and to the data present, and
 * check that a refused save leaves an existing file as it was.
 */
#include "engine3d/core/ddd_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine3d/core/mesh_object.h"
#include "engine3d/core/normal_table.h"
#include "model_bytes.h"
#include "runtime/files/memory_files.h"
#include "tests/runtime/files/temp_folder.h"

namespace {

constexpr uint32_t C1 = 0x00102030;
constexpr uint32_t C2 = 0x00FF0080;

// The one-frame fan of three coloured vertices, byte by byte: the marker and
// each vertex name their normal by a table index.
std::string golden_file() {
  // After the header come the materials, the texture pairs, then the frame's vertex count and its
  // vertices. A vertex takes 14 bytes: three floats, a normal index and a material index. The
  // sizes add up to 24 + 3 * 4 + 4 * 8 + 4 + 4 * 14 = 128.
  Bytes b;
  b.header(2.0, 1, 3, 4).u32(0xFFFFFFFD).u32(C1).u32(C2);
  const float uv[4][2] = {{0, 0}, {0.25f, -0.5f}, {1, 0}, {0.5f, -1}};
  for (const auto& pair : uv) b.f32(pair[0]).f32(pair[1]);
  b.u32(4);
  b.f32(0).f32(0).f32(0).u8(0).u8(0);
  b.f32(1).f32(2).f32(3).u8(5).u8(1);
  b.f32(-4.5f).f32(0).f32(1e-3f).u8(17).u8(2);
  b.f32(7).f32(-8).f32(9).u8(161).u8(1);
  return b.data;
}

class DddFile : public TempFolderTest {
 protected:
  static int32_t load(MeshObject& mesh, const std::string& bytes) {
    // The block has to outlive the load, which reaches the bytes through its name. The size is
    // passed along because the data holds zero bytes.
    MemoryFile block(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
    return mesh.load_ddd(block.name());
  }
};

TEST_F(DddFile, GoldenFileLoadsAndSavesByteForByte) {
  const std::string golden = golden_file();
  ASSERT_EQ(golden.size(), 128u);
  // The explicit length 24 keeps the literal from ending at its first zero byte.
  EXPECT_EQ(golden.substr(0, 24), std::string("\x17\xB3\xC6\x00\x00\x00\x00\x00\x00\x00\x00\x40"
                                              "\x01\x00\x00\x00\x03\x00\x00\x00\x04\x00\x00\x00", 24));
  write("golden.ddd", golden);
  MeshObject mesh;
  ASSERT_EQ(mesh.load_ddd("golden.ddd"), 1);
  ASSERT_EQ(mesh.frames.count, 1);
  EXPECT_EQ(mesh.normals_done, 1);
  EXPECT_EQ(mesh.uv_vectors_done, 0);
  const GrowableArray<MeshVertex>& stream = mesh.frames.data[0].stream;
  ASSERT_EQ(stream.count, 4);
  EXPECT_EQ(stream.data[0].material, 0xFFFFFFFDu);
  EXPECT_EQ(stream.data[1].material, C1);
  EXPECT_EQ(stream.data[3].material_index, 1u);
  EXPECT_EQ(stream.data[2].y, 0.0f);
  EXPECT_EQ(stream.data[2].x, -4.5f);
  EXPECT_EQ(stream.data[1].v, -0.5f);  // as stored
  EXPECT_EQ(stream.data[3].u, 0.5f);
  EXPECT_EQ(stream.data[1].nz, 1.0f);  // entry 5
  EXPECT_EQ(stream.data[3].nx, NORMAL_TABLE[161][0]);
  // The three bytes of C1 differ, so 0x30 here shows that red is the lowest byte of a material.
  EXPECT_FLOAT_EQ(stream.data[1].r, 0x30 / 255.0f);
  EXPECT_EQ(stream.data[0].r + stream.data[0].g + stream.data[0].b, 3.0f);

  ASSERT_EQ(mesh.save_ddd("copy.ddd"), 1);
  EXPECT_EQ(read("copy.ddd"), golden);
  EXPECT_EQ(listing(), "copy.ddd golden.ddd ");
}

TEST_F(DddFile, FramesOfEveryLengthRoundTrip) {
  MeshObject mesh;
  std::vector<MeshVertex> frames[3];
  for (int f = 0; f < 3; ++f) {
    // Unequal lengths show that every frame carries its own vertex count. Frame 2 also outruns the
    // texture pairs: its vertices 5 to 7 go in with u = 2.5, 3 and 3.5 and come back with 0.
    const int length = f == 0 ? 5 : f == 1 ? 3 : 8;  // shorter and longer than frame 0
    frames[f].push_back(mesh_vertex(0, 0, 0, MATERIAL_STRIP));
    for (int k = 1; k < length; ++k) {
      MeshVertex v = mesh_vertex(static_cast<float>(f * 100 + k), -1.5f * k, 0.125f, k % 2 ? C1 : C2);
      v.u = 0.5f * k;
      v.v = -0.25f * k;
      v.nz = -3.0f;  // becomes the table's (0, 0, -1)
      frames[f].push_back(v);
    }
    add_frame(mesh, frames[f]);
  }
  // The file names a vertex's material by its place in this list, so the list must be built after
  // the last frame is added and before the save.
  mesh.build_material_list();
  ASSERT_EQ(mesh.save_ddd("anim.ddd"), 1);

  MeshObject loaded;
  ASSERT_EQ(loaded.load_ddd("anim.ddd"), 1);
  ASSERT_EQ(loaded.frames.count, 3);
  for (int f = 0; f < 3; ++f) {
    const GrowableArray<MeshVertex>& stream = loaded.frames.data[f].stream;
    ASSERT_EQ(stream.count, static_cast<int32_t>(frames[f].size()));
    for (int k = 0; k < stream.count; ++k) {
      const MeshVertex& v = stream.data[k];
      EXPECT_EQ(v.x, frames[f][k].x);
      EXPECT_EQ(v.y, frames[f][k].y);
      EXPECT_EQ(v.material, frames[f][k].material);
      // Every frame takes frame 0's pairs; past them u = v = 0.
      EXPECT_EQ(v.u, k < 5 ? frames[0][k].u : 0.0f) << f << " " << k;
      EXPECT_EQ(v.v, k < 5 ? frames[0][k].v : 0.0f);
      if (k > 0) {
        EXPECT_EQ(v.nz, -1.0f);
      }
    }
  }
}

TEST_F(DddFile, VersionsFrom102UpTo2Load) {
  struct Case {
    double version;
    int32_t answer;
  };
  // The bounds are compared as doubles. 1.0199999809265137 is 1.02 rounded to float and 2.0000001
  // rounds to 2 as a float, so a float comparison would let both in. NaN compares false with
  // everything, so a check that only rejects values below or above the range would accept it.
  const Case cases[] = {{2.0, 1},
                        {1.9999, 1},
                        {1.02, 1},
                        {1.0199999809265137, 0},
                        {2.0000001, 0},
                        {std::numeric_limits<double>::quiet_NaN(), 0},
                        {-2.0, 0}};
  for (const Case& c : cases) {
    MeshObject mesh;
    testing::internal::CaptureStdout();
    EXPECT_EQ(load(mesh, Bytes().header(c.version, 0, 0, 0).data), c.answer) << c.version;
    const std::string printed = testing::internal::GetCapturedStdout();
    if (c.answer == 0) {
      // Searching backwards from position 0 can match only at the start, so this asks whether the
      // line begins with the text. The newline check below then makes it exactly one line.
      EXPECT_EQ(printed.rfind("can't load \"mem://", 0), 0u) << printed;
      EXPECT_NE(printed.find("\": a binary model of version "), std::string::npos) << printed;
      EXPECT_EQ(printed.find('\n'), printed.size() - 1) << printed;
    } else {
      EXPECT_EQ(printed, "");
    }
    EXPECT_EQ(mesh.normals_done, c.answer);
  }
}

TEST_F(DddFile, OldVersionsQuantisePositionsAndNegateV) {
  Bytes b;
  b.header(1.5, 1, 2, 1).u32(0xFFFFFFFF).u32(C2).f32(0.75f).f32(0.5f);
  // One vertex, then an offset of 0 and a step of 0.5 for the axes. The position bytes 255, 0 and
  // 128 therefore load as 127.5, 0 and 64.
  b.u32(1).f32(0).f32(0).f32(0).f32(0.5f).f32(0.5f).f32(0.5f);
  b.u8(255).u8(0).u8(128).u8(5).u8(1);
  MeshObject mesh;
  ASSERT_EQ(load(mesh, b.data), 1);
  ASSERT_EQ(mesh.frames.count, 1);
  ASSERT_EQ(mesh.frames.data[0].stream.count, 1);
  const MeshVertex& v = mesh.frames.data[0].stream.data[0];
  EXPECT_EQ(v.x, 127.5f);
  EXPECT_EQ(v.y, 0.0f);
  EXPECT_EQ(v.z, 64.0f);
  EXPECT_EQ(v.nz, 1.0f);
  for (int axis = 0; axis < 3; ++axis) {
    EXPECT_EQ(v.u_direction[axis], NORMAL_TABLE[0][axis]);
    EXPECT_EQ(v.v_direction[axis], NORMAL_TABLE[0][axis]);
  }
  EXPECT_EQ(v.material, C2);
  EXPECT_EQ(v.u, 0.75f);
  // Stored as 0.5: version 1.5 flips the sign of v, while version 2.0 keeps it as stored.
  EXPECT_EQ(v.v, -0.5f);
  EXPECT_EQ(mesh.frames.step, 1);
}

TEST_F(DddFile, NormalsQuantiseToTheNearestEntry) {
  struct Case {
    float n[3];
    int index;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Length does not matter for (0, 0, 2), which finds the same entry as (0, 0, 1). The zero vector
  // and NaN have no nearest entry and get 0, which is still a valid index.
  for (const Case& c : {Case{{0, 0, 1}, 5}, Case{{0, 0, 0}, 0}, Case{{0, 0, 2}, 5}, Case{{nan, 0, 0}, 0}}) {
    EXPECT_EQ(quantise_normal(c.n[0], c.n[1], c.n[2]), c.index) << c.n[0] << " " << c.n[2];
  }
  // Each entry must find itself, or loading and saving a file would change its normal bytes. This
  // also rules out duplicates, since two equal entries would share one answer.
  for (int i = 0; i < NORMAL_TABLE_SIZE; ++i) {
    EXPECT_EQ(quantise_normal(NORMAL_TABLE[i][0], NORMAL_TABLE[i][1], NORMAL_TABLE[i][2]), i);
  }
}

// Files that lie about their contents load what they hold, never more.
TEST_F(DddFile, CountsAndIndicesAreHeldToTheData) {
  struct Case {
    const char* what;
    std::string bytes;
    int32_t answer;
    int32_t frames;
    int32_t first_frame_vertices;
  };
  const Bytes vertex = Bytes().f32(1).f32(2).f32(3).u8(200).u8(0);  // normal index past the table
  // Missing data shortens the result, but a material index outside the list refuses the whole
  // file. In the third case 0x10000000 vertices are claimed and 28 bytes follow, so frame 0 gets
  // two vertices; frame 1 has no bytes left yet still counts.
  const Case cases[] = {
      {"huge counts, no data", Bytes().header(2.0, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF).data, 1, 0, 0},
      {"negative counts", Bytes().header(2.0, -1, -5, -9).u32(4).data, 1, 0, 0},
      {"vertex count past the data",
       Bytes().header(2.0, 2, 1, 0).u32(C1).u32(0x10000000).data + vertex.data + vertex.data, 1, 2, 2},
      {"old frame count past the data", Bytes().header(1.5, 1000000, 0, 0).u32(0).data, 1, 1, 0},
      {"ends after the version", Bytes().header(2.0, 0, 0, 0).data.substr(0, 12), 1, 0, 0},
      {"material index past the list", Bytes().header(2.0, 1, 1, 0).u32(C1).u32(1).data +
                                           Bytes().f32(0).f32(0).f32(0).u8(0).u8(1).data, 0, 0, 0},
      {"three bytes", "\x17\xB3\xC6", 0, 0, 0},
  };
  for (const Case& c : cases) {
    MeshObject mesh;
    testing::internal::CaptureStdout();
    EXPECT_EQ(load(mesh, c.bytes), c.answer) << c.what;
    const std::string printed = testing::internal::GetCapturedStdout();
    // A refusal is one line naming the block.
    EXPECT_EQ(printed.rfind(c.answer ? "" : "can't load \"mem://", 0), 0u) << c.what << ": " << printed;
    if (c.answer == 0) {
      EXPECT_EQ(printed.find('\n'), printed.size() - 1) << c.what << ": " << printed;
    }
    ASSERT_EQ(mesh.frames.count, c.frames) << c.what;
    if (c.frames > 0) {
      const GrowableArray<MeshVertex>& stream = mesh.frames.data[0].stream;
      ASSERT_EQ(stream.count, c.first_frame_vertices) << c.what;
      if (stream.count > 0) {
        // Normal index 200 lies past the table and falls back to entry 0. With no texture pairs in
        // the file, u stays 0.
        EXPECT_EQ(stream.data[0].nx, NORMAL_TABLE[0][0]);
        EXPECT_EQ(stream.data[0].u, 0.0f);
        EXPECT_EQ(stream.data[0].material, C1);
      }
    }
  }
}

TEST_F(DddFile, SavingRefusesWhatTheFileCannotHold) {
  // Written before any refusal and compared at the end, so a save that opened the target before
  // checking the mesh would show up as changed contents.
  write("old.ddd", "old");
  MeshObject empty;
  EXPECT_EQ(empty.save_ddd("old.ddd"), 0);
  MeshObject mesh;
  add_frame(mesh, {mesh_vertex(0, 0, 0, MATERIAL_TRIANGLES), mesh_vertex(1, 0, 0)});
  mesh.build_material_list();
  EXPECT_EQ(mesh.save_ddd("mem://       4.1234"), 0);

  testing::internal::CaptureStdout();
  EXPECT_EQ(mesh.save_ddd("missing/new.ddd"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "can't write to file: missing/new.ddd: no such file or directory\n");

  // 257 materials: the file's byte cannot name them all. In memory the
  // 257th keeps its own index, so it never reads as another value.
  std::vector<MeshVertex> many;
  for (uint32_t m = 0; m < 257; ++m) many.push_back(mesh_vertex(0, 0, 0, 0x1000 + m));
  add_frame(mesh, many);
  // The list must be rebuilt for the new frame. It also covers the materials of frame 0, so the
  // test looks the last one up through its index instead of expecting a fixed position.
  mesh.build_material_list();
  const MeshVertex& last = mesh.frames.data[1].stream.data[256];
  EXPECT_EQ(mesh.materials.data[last.material_index], 0x1000u + 256);
  testing::internal::CaptureStdout();
  EXPECT_EQ(mesh.save_ddd("old.ddd"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "can't write to file: old.ddd: more than 256 materials\n");
  EXPECT_EQ(read("old.ddd"), "old");
  // Nothing else is in the folder, so the refused saves left no partial file behind.
  EXPECT_EQ(listing(), "old.ddd ");
}

}  // namespace
