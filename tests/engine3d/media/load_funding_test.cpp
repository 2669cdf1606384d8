// A load's budget grows only with the bytes taken from storage: a member of
// the program's archive funds its load with its stored (packed) bytes, not
// with what it unpacks to, the unpacked block is charged to the load that
// asked for it, and a member is unpacked once for a load however many
// spellings name it. Each command a program loads through, over a table of
// archives whose members unpack to far more than they store: the load's
// budget, seen as its outermost scope ends, was funded by no more bytes
// than the files on disk hold, and held at least the largest member it
// unpacked (each load is one its rule allows).
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/core/rainbows3d.h"
#include "engine3d/media/cmd3d_commands.h"
#include "load_commands.h"
#include "load_fixture.h"
#include "load_shapes.h"
#include "render/pipeline/render_state.h"
#include "runtime/core/load_budget.h"
#include "runtime/files/ini_document.h"
#include "runtime/files/line_file.h"
#include "runtime/media/audio_device.h"
#include "runtime/media/media_loading.h"
#include "runtime/media/sound_commands.h"
#include "tests/runtime/files/resolver_fixture.h"
#include "tests/runtime/media/backend_fixture.h"

namespace {

// What the loads of one command took: the most any of them was funded by
// and held, and how many there were.
struct Taken {
  int64_t funded = 0;
  int64_t peak = 0;
  int loads = 0;
};
Taken taken;

void note_load(const LoadBudget& budget) {
  taken.funded = std::max(taken.funded, budget.bytes_read());
  taken.peak = std::max(taken.peak, budget.peak());
  ++taken.loads;
}

struct ArchiveLoad {
  const char* name;
  std::vector<FixtureMember> members;        // the program's archive
  std::vector<std::pair<const char*, std::string>> disk;  // files beside it
  std::function<void()> load;
  int64_t largest_unpacked;  // the largest member the load unpacks
};

class LoadFunding : public LoadTest {
 protected:
  void SetUp() override {
    LoadTest::SetUp();
    reset_render_state(canvas.color_buffer, canvas.depth_buffer, canvas.width, canvas.height);
    scene_3d = new Rainbows3D(graphics_backend);
    on_load_ended = note_load;
  }
  void TearDown() override {
    on_load_ended = nullptr;
    delete scene_3d;
    scene_3d = nullptr;
    LoadTest::TearDown();
  }
};

std::string member_of(const std::string& bytes) { return pack_member(bytes); }

TEST_F(LoadFunding, AMemberFundsItsLoadWithItsStoredBytesOnce) {
  const std::string blanks(256 << 10, ' ');
  // An INI text of one long value: it builds little more than its bytes.
  const std::string lines = "[a]\nk=" + std::string(20000, 'v') + "\n";
  std::string text_lines;
  for (int k = 0; k < 200; ++k) text_lines += std::string(500, ' ') + "\n";
  // A world beside the program naming two members, each under many
  // spellings, in turn.
  std::string world = ";DDW\n[objects]\ncount=32\n";
  const char* spellings[] = {"m.ddd", "n.ddd", "M.DDD", "N.DDD", "x/m.ddd", "x/n.ddd", "M.ddd", "n.DDD"};
  for (int k = 1; k <= 32; ++k) world += std::to_string(k) + "=" + spellings[(k - 1) % 8] + "\n";

  const std::string model = blanks + text_model(4, 2);
  const std::string other_model = blanks + blanks + text_model(3, 1);
  const std::string picture = bmp_picture(256, 256);
  const std::string sound = silent_wav(44100);
  const ArchiveLoad loads[] = {
      {"an INI document", {{"doc.ini", member_of(lines)}}, {},
       [] { ini_open(String("doc.ini")); }, static_cast<int64_t>(lines.size())},
      {"the line file", {{"lines.txt", member_of(text_lines)}}, {},
       [] { linefile_open(line_file, "lines.txt"); }, static_cast<int64_t>(text_lines.size())},
      {"a sprite", {{"sprite.bmp", member_of(picture)}}, {},
       [] { load_sprite(String("sprite.bmp"), 3); }, static_cast<int64_t>(picture.size())},
      {"a model", {{"m.ddd", member_of(model)}}, {},
       [] { cmd3d_load_object(String("m.ddd"), 1); }, static_cast<int64_t>(model.size())},
      {"a world naming members under many spellings", {{"m.ddd", member_of(model)}, {"n.ddd", member_of(other_model)}},
       {{"w", world}}, [] { cmd3d_load_object(String("w"), 1); }, static_cast<int64_t>(other_model.size())},
      {"a sound", {{"s.wav", member_of(sound)}}, {},
       [] { load_sound(String("s.wav"), 2, 0); }, static_cast<int64_t>(sound.size())},
  };
  std::vector<ArchiveLoad> shapes(std::begin(loads), std::end(loads));
  // And every command a program loads through, given its file as a member.
  const std::vector<LoadCommand> commands = load_commands();
  for (const LoadCommand& command : commands) {
    shapes.push_back({command.what, {{command.name.c_str(), member_of(command.bytes)}}, {},
                      [&command] { command.run(String(command.name.c_str())); },
                      static_cast<int64_t>(command.bytes.size())});
  }
  for (const ArchiveLoad& shape : shapes) {
    SCOPED_TRACE(shape.name);
    use_program_archive(shape.members, false);
    int64_t stored = static_cast<int64_t>(read("prog").size());
    for (const auto& [name, bytes] : shape.disk) {
      write(name, bytes);
      stored += static_cast<int64_t>(bytes.size());
    }
    taken = Taken{};
    testing::internal::CaptureStdout();
    shape.load();
    const std::string printed = testing::internal::GetCapturedStdout();
    std::printf("%s: funded by %lld bytes, held %lld at most; %lld bytes stored, the largest member unpacks to %lld\n",
                shape.name, static_cast<long long>(taken.funded), static_cast<long long>(taken.peak),
                static_cast<long long>(stored), static_cast<long long>(shape.largest_unpacked));
    EXPECT_GT(taken.loads, 0) << "no load budget was opened; it printed:\n" << printed;
    EXPECT_LE(taken.funded, stored) << "a load is funded by the bytes stored, not by what they unpack to, and a "
                                       "member is unpacked once a load; it printed:\n"
                                    << printed.substr(0, 400);
    EXPECT_GE(taken.peak, shape.largest_unpacked) << "the unpacked block is charged to the load that asked for it";
  }
}

}  // namespace
