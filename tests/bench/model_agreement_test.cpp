// The check bench_model_loads' ratio lines rest on: a load of the benchmark's
// models agrees with itself, and every wrong mesh of a table is refused, each
// of a kind that counts and a sum of coordinates let through.
#include "model_agreement.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <utility>

#include "bench_models.h"
#include "mesh_description.h"

namespace {

// The benchmark's model in one of its forms, loaded as a program loads it
// from a folder of its own.
void load(MeshObject& mesh, const std::string& bytes, const char* name) {
  // mkdtemp writes the folder's real name over the six X's, so this must be a writable array; from
  // then on it names the folder that is filled and finally removed.
  char pattern[] = "/tmp/vesk-model-agreement-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path file = std::filesystem::path(pattern) / name;
  // The unnamed stream closes at the end of this statement, so the bytes are on file before
  // load_ddd opens it.
  std::ofstream(file, std::ios::binary) << bytes;
  EXPECT_EQ(mesh.load_ddd(file.string().c_str()), 1) << name;
  std::filesystem::remove_all(pattern);
}

// A wrong load: the right one changed.
void each_vertex(MeshObject& mesh, void (*change)(MeshVertex&)) {
  // Both vertex lists of a frame get the change; the entries that edit a single vertex touch only
  // the stream of frame 0.
  for (int f = 0; f < mesh.frames.count; ++f) {
    for (int k = 0; k < mesh.frames.data[f].stream.count; ++k) change(mesh.frames.data[f].stream.data[k]);
    for (int k = 0; k < mesh.frames.data[f].triangles.count; ++k) change(mesh.frames.data[f].triangles.data[k]);
  }
}

TEST(ModelAgreement, WrongMeshesAreRefusedInBothForms) {
  const struct {
    const char* what;
    // A plain function pointer is enough because none of the lambdas captures anything.
    void (*change)(MeshObject&);
  } wrongs[] = {
      {"x and y swapped", [](MeshObject& m) { each_vertex(m, [](MeshVertex& v) { std::swap(v.x, v.y); }); }},
      {"every vertex painted red",
       [](MeshObject& m) {
         each_vertex(m, [](MeshVertex& v) {
           v.r = 1;
           v.g = v.b = 0;
         });
       }},
      {"every material red", [](MeshObject& m) { each_vertex(m, [](MeshVertex& v) { v.material = 0x0000FF; }); }},
      {"the stream's vertices reversed",
       [](MeshObject& m) {
         auto& s = m.frames.data[0].stream;
         std::reverse(s.data, s.data + s.count);
       }},
      {"the polygons dropped but the first fan",
       [](MeshObject& m) {
         auto& s = m.frames.data[0].stream;
         s.count = std::min(s.count, 100);
       }},
      {"the markers that start each fan dropped (the fans run together)",
       [](MeshObject& m) {
         auto& s = m.frames.data[0].stream;
         // remove_if moves the kept vertices to the front and returns their end; the distance from
         // s.data is the new count.
         s.count = static_cast<int>(std::remove_if(s.data, s.data + s.count,
                                                   [](const MeshVertex& v) { return v.material >= MATERIAL_PLAIN; }) -
                                    s.data);
       }},
      {"u and v swapped", [](MeshObject& m) { each_vertex(m, [](MeshVertex& v) { std::swap(v.u, v.v); }); }},
      {"one normal turned",
       [](MeshObject& m) { m.frames.data[0].stream.data[m.frames.data[0].stream.count / 2].nz = -0.5f; }},
      {"one texture coordinate a unit in the last place over",
       [](MeshObject& m) {
         float& u = m.frames.data[0].stream.data[7].u;
         // The target 2u + 1 lies above u for every u over -1, so this is the smallest step up:
         // for u = 0.5 the target is 2. At exactly -1 nothing would change.
         u = std::nextafter(u, 2.0f * u + 1.0f);
       }},
      {"two corners of a fan exchanged",
       [](MeshObject& m) {
         auto& s = m.frames.data[0].stream;
         // The same vertices remain, so only a check that minds their order can see this.
         std::swap(s.data[3], s.data[4]);
       }},
      {"one vertex more, a copy of the last",
       [](MeshObject& m) {
         auto& s = m.frames.data[0].stream;
         s.append(s.data[s.count - 1]);
       }},
      {"the last frame dropped", [](MeshObject& m) { --m.frames.count; }},
      {"the texture coordinates of one corner wrong",
       [](MeshObject& m) {
         MeshVertex& v = m.frames.data[0].stream.data[m.frames.data[0].stream.count / 3];
         // The two shifts cancel in a sum of u and v.
         v.u += 0.25f;
         v.v -= 0.25f;
       }},
  };
  for (const auto& [form, bytes, name] : {std::tuple{"binary", bench_binary_model(), "model.ddd"},
                                          std::tuple{"text", bench_text_model(), "model.dda"}}) {
    MeshObject first;
    load(first, bytes, name);
    const std::string right = mesh_description(first);
    std::string why;
    // Without this, a check that refuses everything would pass the table below.
    EXPECT_TRUE(meshes_agree(right, right, why)) << form << ": " << why;
    for (const auto& wrong : wrongs) {
      // Loaded anew for each entry, so that no change builds on the one before.
      MeshObject mesh;
      load(mesh, bytes, name);
      // A failed ASSERT in load leaves only load, so the count is checked before a change indexes
      // frame 0.
      ASSERT_GT(mesh.frames.count, 0);
      // Over 200 vertices keep the fixed indices 3, 4 and 7 in range and make the cut to 100 a
      // real loss.
      ASSERT_GT(mesh.frames.data[0].stream.count, 200) << form;
      wrong.change(mesh);
      const std::string copy = mesh_description(mesh);
      EXPECT_FALSE(meshes_agree(right, copy, why)) << form << ": " << wrong.what;
      // The wrong mesh may be on either side, so the arguments are tried in both orders.
      EXPECT_FALSE(meshes_agree(copy, right, why)) << form << ": ours " << wrong.what;
    }
  }
}

}  // namespace
