/*
 * Feeds small text models to the DDDA loader from memory blocks and checks the vertex streams, the
 * materials and the one-line refusals that come back. load_text hands the block's name to load_ddd
 * and captures what is printed; expect_stream then compares one frame with the corners wanted. One
 * test calls parse_ddda directly to see the parsed model before a mesh is built from it. A text
 * lists, in order, a version, texture pairs, coloured polygons whose corners name a vertex and a
 * pair, and frames of vertices, so a number in a test string is understood by its position.
 */
#include "engine3d/core/ddda_file.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine3d/core/mesh_object.h"
#include "runtime/files/memory_files.h"

using namespace std::string_literals;

namespace {

// Loads the text through a memory block; the printed lines go to `printed`.
int32_t load_text(MeshObject& mesh, const std::string& text, std::string* printed = nullptr) {
  // The block has to live until the load returns, because its name is the path the loader opens.
  // Its size is passed along, so the text may end right after its last character.
  MemoryFile block(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
  // GoogleTest allows one stdout capture at a time, so nothing may return between this line and
  // the matching GetCapturedStdout.
  testing::internal::CaptureStdout();
  const int32_t answer = mesh.load_ddd(block.name());
  const std::string out = testing::internal::GetCapturedStdout();
  if (printed) *printed = out;
  return answer;
}

// One corner as the stream should hold it. Here v has the opposite sign to the second number of
// the text's pair.
struct Expected {
  float x, y, z, u, v;
};

// Compares a frame's stream with the wanted corners, exactly and in polygon order. A failed ASSERT
// leaves only this helper; the calling test runs on.
void expect_stream(const MeshObject& mesh, int32_t frame, const std::vector<Expected>& corners) {
  ASSERT_LT(frame, mesh.frames.count);
  const GrowableArray<MeshVertex>& stream = mesh.frames.data[frame].stream;
  // Entry 0 is the fan marker that opens the polygon, so one polygon of n corners takes n + 1
  // entries. This check also keeps the indexing below within the stream.
  ASSERT_EQ(stream.count, static_cast<int32_t>(corners.size()) + 1);
  EXPECT_EQ(stream.data[0].material, MATERIAL_FAN);
  for (size_t i = 0; i < corners.size(); ++i) {
    const MeshVertex& v = stream.data[i + 1];
    const Expected& e = corners[i];
    EXPECT_EQ(v.x, e.x) << i;
    EXPECT_EQ(v.y, e.y) << i;
    EXPECT_EQ(v.z, e.z) << i;
    EXPECT_EQ(v.u, e.u) << i;
    EXPECT_EQ(v.v, e.v) << i;
  }
}

// Three pairs (0,0) (1,0) (0,1); one polygon of colour 255 0 0 with the corners 0/0, 1/1 and 2/2
// as vertex/pair; one frame of three vertices.
const char* const one_triangle = "DDDA 1.0\n3 0 0 1 0 0 1\n1 255 0 0 3 0 0 1 1 2 2\n1 3 0 0 0 1 0 0 0 1 0";

TEST(DddaFile, OneRedTriangle) {
  MeshObject mesh;
  ASSERT_EQ(load_text(mesh, one_triangle), 1);
  ASSERT_EQ(mesh.frames.count, 1);
  // The third corner uses pair (0, 1) and arrives with v = -1: the mesh holds v negated.
  expect_stream(mesh, 0, {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, -1}});
  const GrowableArray<MeshVertex>& stream = mesh.frames.data[0].stream;
  // Starts at 1 to step over the fan marker. Red sits in the lowest byte of the material, and
  // material_index 1 points at that colour in the list checked below.
  for (int i = 1; i < 4; ++i) {
    EXPECT_EQ(stream.data[i].material, 0x000000FFu);
    EXPECT_EQ(stream.data[i].material_index, 1u);
    EXPECT_EQ(stream.data[i].r, 1.0f);
    EXPECT_EQ(stream.data[i].g + stream.data[i].b, 0.0f);
    // A version 1.0 text carries no normals, so they stay zero and normals_done stays 0.
    EXPECT_EQ(stream.data[i].nx + stream.data[i].ny + stream.data[i].nz, 0.0f);
  }
  ASSERT_EQ(mesh.materials.count, 2);
  EXPECT_EQ(mesh.materials.data[0], MATERIAL_FAN);
  EXPECT_EQ(mesh.materials.data[1], 0x000000FFu);
  EXPECT_EQ(mesh.normals_done, 0);
}

TEST(DddaFile, CommentsEndTokensAndRunToTheEndOfTheirLine) {
  // A comment of 600 characters whose tail would read as numbers.
  const std::string long_comment = "#" + std::string(511, 'c') + "x 2 5 6 7 8" + std::string(77, ' ') + "\n";
  ASSERT_EQ(long_comment.size(), 601u);
  struct Case {
    std::string text;
    int32_t uv_count;
  };
  const Case cases[] = {
      {"# first line is a comment\nDDDA 1.0 2 0 0 0 0 0 0", 2},
      {"DDDA 1.0 2#note\n0 0 0 0 0 0", 2},
      {"DDDA#\n1.0 1 0 0 0 0", 1},
  };
  for (const Case& c : cases) {
    auto model = std::make_unique<DddaModel>();
    MemoryFile block(reinterpret_cast<const uint8_t*>(c.text.data()), static_cast<int32_t>(c.text.size()));
    ASSERT_EQ(parse_ddda(model.get(), block.name()), 1) << c.text;
    EXPECT_EQ(model->uvs.count, c.uv_count) << c.text;
  }
  auto model = std::make_unique<DddaModel>();
  // After the long comment come one pair (3, 4), no polygons and no frames. The wide gap and a
  // closing comment without a newline must both be passed over.
  const std::string text = "DDDA 1.0 " + long_comment + "1 3 4 0 0" + std::string(70000, ' ') + "# the end";
  MemoryFile block(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
  ASSERT_EQ(parse_ddda(model.get(), block.name()), 1) << model->failure;
  ASSERT_EQ(model->uvs.count, 1);
  EXPECT_EQ(model->uvs.data[0].u, 3.0f);
  // The parsed model still holds v as written; the sign changes only on the way into the mesh.
  EXPECT_EQ(model->uvs.data[0].v, 4.0f);
}

// A text that does not parse, or parses with an index outside its list, is
// refused in one line: the line it stands on and what was expected there.
TEST(DddaFile, TextsThatDoNotParseSayWhereAndWhatWasExpected) {
  struct Case {
    const char* what;
    std::string text;
    const char* reason;
  };
  const std::string head = "DDDA 1.0\n0\n1\n";  // no pairs, one polygon
  const std::string frame = "\n1\n4 0 0 0  1 0 0  0 1 0  1 1 0\n";
  const Case cases[] = {
      {"a typo in a count", head + "255 0 0 3 0 0 1 0 2 0" + "\n1\n4x 0 0 0 1 0 0 0 1 0 1 1 0\n",
       "line 6: the vertex count of frame 0 expected, \"4x\" found"},
      {"a comma after a number", head + "255 0 0 3, 0 0 1 0 2 0" + frame,
       "line 4: the corner count of polygon 0 expected, \"3,\" found"},
      {"a letter for a digit", head + "255 0 0 3 0 0 1 0 2 0\n1\n4 0 0 0 1 0 0 0 l.5 0 1 1 0\n",
       "line 6: a coordinate of vertex 2 expected, \"l.5\" found"},
      {"a corner naming vertex 9 of 4", head + "255 0 0 3 0 0 9 0 2 0" + frame,
       "line 4: a polygon names vertex 9, frame 0 has 4"},
      {"a negative vertex", head + "255 0 0 3 0 0 -1 0 2 0" + frame, "line 4: polygon 0 names vertex -1"},
      {"a pair past the pairs", "DDDA 1.0\n2 0 0 1 1\n1\n255 0 0 3 0 0 1 2 2 0" + frame,
       "line 4: polygon 0 names texture pair 2 of 2"},
      {"cut after its faces", head + "255 0 0 3 0 0 1 0 2 0\n",
       "line 4: the file ends where the count of frames was expected"},
      {"cut inside a frame", head + "255 0 0 3 0 0 1 0 2 0\n1\n4 0 0 0 1 0",
       "line 6: the file ends where a coordinate of vertex 1 was expected"},
      {"no version", "DDDA", "line 1: the file ends where the version was expected"},
      {"a version past 1.1", "DDDA 1.2 0 0 0", "line 1: a text model of version 1.2 (1.1 at most is read)"},
      {"no separator after the word", "DDDA1.1 0 0 0", "neither a binary model nor a text one beginning \"DDDA\""},
      {"another word", "DDD 1.0 0 0 0", "neither a binary model nor a text one beginning \"DDDA\""},
      {"lower case", "ddda 1.0", "neither a binary model nor a text one beginning \"DDDA\""},
      {"empty", "", "neither a binary model nor a text one beginning \"DDDA\""},
      {"a comment alone", "  # nothing\n", "neither a binary model nor a text one beginning \"DDDA\""},
  };
  for (const Case& c : cases) {
    MeshObject mesh;
    std::string printed;
    MemoryFile block(reinterpret_cast<const uint8_t*>(c.text.data()), static_cast<int32_t>(c.text.size()));
    testing::internal::CaptureStdout();
    EXPECT_EQ(mesh.load_ddd(block.name()), 0) << c.what;
    // Compares the whole output, so a second line or a changed word fails too.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "can't load \"" + std::string(block.name()) + "\": " + c.reason + "\n")
        << c.what;
    EXPECT_EQ(mesh.frames.count, 0) << c.what;
  }
  // The same texts well formed load, and so does a frame whose count lists
  // nothing when no polygon names a vertex.
  for (const std::string& text : {head + "255 0 0 3 0 0 1 0 2 0" + frame, "DDDA 1.1 0 0 0"s, "DDDA 1.0 0 0 1 -5"s}) {
    MeshObject mesh;
    EXPECT_EQ(load_text(mesh, text), 1) << text;
  }
}

TEST(DddaFile, NormalsFromVersion11) {
  struct Case {
    const char* version;
    bool normals;
  };
  // The version compares as a number: 1.10 equals 1.1 and has normals, while 1.05 is less and has
  // none.
  for (const Case c : {Case{"1.1", true}, Case{"1.10", true}, Case{"1.05", false}, Case{"0", false}}) {
    // With normals a vertex takes six numbers, otherwise three. Mistaking one layout for the other
    // would shift the coordinates compared below.
    const std::string text = std::string("DDDA ") + c.version + " 0 1 9 9 9 3 0 0 1 0 2 0 1 3 " +
                             (c.normals ? "1 2 3 0 0 1 4 5 6 0 1 0 7 8 9 1 0 0" : "1 2 3 4 5 6 7 8 9");
    MeshObject mesh;
    ASSERT_EQ(load_text(mesh, text), 1) << c.version;
    expect_stream(mesh, 0, {{1, 2, 3, 0, 0}, {4, 5, 6, 0, 0}, {7, 8, 9, 0, 0}});
    const MeshVertex& second = mesh.frames.data[0].stream.data[2];
    EXPECT_EQ(second.ny, c.normals ? 1.0f : 0.0f) << c.version;
  }
}

TEST(DddaFile, ColoursAndCountsAreHeldToTheirRange) {
  // Components 256, -1 and one past the int32 range; a model without
  // texture pairs gives every corner u = v = 0 whatever its pair index.
  MeshObject mesh;
  ASSERT_EQ(load_text(mesh, "DDDA 1.0 0 1 256 -1 3e12 3 0 0 1 5 0 0 1 2 1 2 3 4 5 6"), 1);
  expect_stream(mesh, 0, {{1, 2, 3, 0, 0}, {4, 5, 6, 0, 0}, {1, 2, 3, 0, 0}});
  // Red 256 keeps its low byte, 0, and green -1 gives 255. Blue 3e12 also gives 255, as the
  // largest int32 would.
  EXPECT_EQ(mesh.frames.data[0].stream.data[1].material, 0x00FFFF00u);

  // Two frames over the same polygon.
  MeshObject animated;
  // The corners name vertex 1 before vertex 0, so each frame's stream lists its second vertex
  // first.
  ASSERT_EQ(load_text(animated, "DDDA 1.0 0 1 0 0 0 2 1 0 0 0 2 2 1 1 1 2 2 2 2 3 3 3 4 4 4"), 1);
  ASSERT_EQ(animated.frames.count, 2);
  expect_stream(animated, 0, {{2, 2, 2, 0, 0}, {1, 1, 1, 0, 0}});
  expect_stream(animated, 1, {{4, 4, 4, 0, 0}, {3, 3, 3, 0, 0}});

  // The block ends right after the last digit.
  MeshObject cut;
  ASSERT_EQ(load_text(cut, "DDDA 1.0 0 1 0 0 0 1 0 0 1 1 0 0 12"), 1);
  expect_stream(cut, 0, {{0, 0, 12, 0, 0}});

  // A token of 1023 characters reads whole (0...02 is 2); one longer is
  // refused, never cut (0...02 of 1024 characters would read as 0).
  MeshObject longest;
  // The long token is the corner's vertex index, 2, which picks the third vertex (5, 6, 7). A
  // token cut short would read as 0 and pick (1, 2, 3).
  ASSERT_EQ(load_text(longest, "DDDA 1.0 0 1 0 0 0 1 " + std::string(1022, '0') + "2 0 1 3 1 2 3 4 5 6 5 6 7"), 1);
  expect_stream(longest, 0, {{5, 6, 7, 0, 0}});
  MeshObject too_long;
  std::string printed;
  EXPECT_EQ(load_text(too_long, "DDDA 1.0\n0 1 0 0 0 1\n" + std::string(1023, '0') + "2 0 1 3 1 2 3 4 5 6 5 6 7",
                      &printed),
            0);
  EXPECT_NE(printed.find("\": line 3: a corner of polygon 0 expected, a token of more than 1023 characters found\n"),
            std::string::npos)
      << printed;
}

// Every frame repeats the polygons: a model that would hold more than its
// budget allows is refused with one line saying so, and keeps nothing.
TEST(DddaFile, ModelsPastTheirBudgetAreRefusedAsOverIt) {
  // One polygon of 2048 corners in 2048 frames of one vertex: 2049 x 2048 stream vertices.
  std::string text = "DDDA 1.0 0 1 0 0 0 2048";
  // Each corner costs four characters here and each frame eight below, so about 24 KB of text asks
  // for some 4.2 million stream vertices.
  for (int i = 0; i < 2048; ++i) text += " 0 0";
  text += " 2048";
  for (int i = 0; i < 2048; ++i) text += " 1 0 0 0";
  MeshObject mesh;
  std::string printed;
  EXPECT_EQ(load_text(mesh, text, &printed), 0);
  EXPECT_EQ(printed.rfind("can't load \"mem://", 0), 0u) << printed;
  // The first newline is also the last character, so exactly one line was printed.
  EXPECT_EQ(printed.find('\n'), printed.size() - 1) << printed;
  EXPECT_NE(printed.find("\": it needs more memory than its size allows\n"), std::string::npos) << printed;
  EXPECT_EQ(mesh.frames.count, 0);
}

}  // namespace
