// What a load holds is in proportion to what it read: for every reader, at
// its peak, held bytes <= its rule's bytes per byte read x the bytes it read
// + its constant (runtime/core/load_rules.h), over a table of shapes: files
// a sound reader takes as they are, and files made to ask for much more
// than their size. Held bytes are counted on the heap itself (heap_meter.h),
// bytes read from the sizes of the files a sound load reads, so neither
// count is the budget's own.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/core/rainbows3d.h"
#include "heap_meter.h"
#include "load_shapes.h"
#include "render/pipeline/render_state.h"
#include "runtime/core/load_rules.h"
#include "runtime/core/string_type.h"
#include "runtime/files/ini_document.h"
#include "runtime/files/line_file.h"
#include "runtime/files/memory_files.h"
#include "runtime/media/bitmap_font.h"
#include "runtime/media/image16.h"
#include "tests/runtime/files/resolver_fixture.h"

namespace {

constexpr uint32_t KEY = 0x8000FF;
// The C library's buffer and record of an open file, which no budget sees.
constexpr int64_t kUncounted = int64_t{64} << 10;

// A file the load only names (looks up, or reads the header of) counts as
// read up to this many bytes: what the C library's buffer takes at once.
constexpr int64_t kHeaderBytes = 4096;

struct File {
  std::string name;
  std::string bytes;
  bool named_only = false;
};

struct Shape {
  const char* name;
  LoadRule rule;
  std::vector<File> files;
  std::function<void()> load;
  int64_t block_bytes = 0;  // bytes given as a memory block
};

// A world is held to its own rule, and to a picture's constant while it
// decodes one.
constexpr LoadRule kWorldRule{WORLD_LOAD_RULE.per_byte_read,
                              WORLD_LOAD_RULE.constant > PICTURE_LOAD_RULE.constant ? WORLD_LOAD_RULE.constant
                                                                                    : PICTURE_LOAD_RULE.constant};

class LoadProportion : public ResolverFolderTest {
 protected:
  void SetUp() override {
    ResolverFolderTest::SetUp();
    reset_render_state(nullptr, nullptr, 0, 0);
  }

  // Runs a shape and checks its peak against its rule.
  void check(const Shape& shape) {
    int64_t read = shape.block_bytes;
    for (const File& file : shape.files) {
      write(file.name, file.bytes);
      const int64_t size = static_cast<int64_t>(file.bytes.size());
      read += file.named_only && size > kHeaderBytes ? kHeaderBytes : size;
    }
    testing::internal::CaptureStdout();
    int64_t peak;
    {
      const HeapMeter meter;
      shape.load();
      peak = meter.peak();
    }
    const std::string printed = testing::internal::GetCapturedStdout();
    const int64_t limit = shape.rule.per_byte_read * read + shape.rule.constant + kUncounted;
    std::printf("%s: held at most %lld bytes after reading %lld, the rule allows %lld\n", shape.name,
                static_cast<long long>(peak), static_cast<long long>(read), static_cast<long long>(limit));
    EXPECT_LE(peak, limit) << shape.name << ": " << read << " bytes read; it printed:\n" << printed.substr(0, 400);
  }

  std::unique_ptr<Rainbows3D> scene = std::make_unique<Rainbows3D>(nullptr);
};

void load_picture(const char* name) {
  Image16 image;
  image.load_file(name, KEY, nullptr);
}

void load_object(Rainbows3D& scene, const char* name) {
  scene.load_object(name, 1);
  scene.slot(1)->empty_with_freeing();
}

// Worlds that name one model for every object: its copies, and a file
// named as a picture that is no picture.
std::string world_of_copies(int32_t count, const char* texture) {
  std::string world = ";DDW\n";
  if (texture) world += std::string("[textures]\ncount=1\n1=") + texture + "\n";
  return world + "[objects]\ncount=" + std::to_string(count) + "\n";
}

// The rules as the README gives them.
TEST_F(LoadProportion, EveryReaderHoldsInProportionToWhatItRead) {
  const std::pair<const char*, LoadRule> rules[] = {
      {"INI document", INI_LOAD_RULE},   {"line file", LINE_FILE_LOAD_RULE}, {"picture (BMP, PNG)", PICTURE_LOAD_RULE},
      {"model (text, binary)", MODEL_LOAD_RULE}, {"world", WORLD_LOAD_RULE}};
  for (const auto& [reader, rule] : rules) {
    std::printf("rule %s: %lld x bytes read + %lld bytes\n", reader, static_cast<long long>(rule.per_byte_read),
                static_cast<long long>(rule.constant));
  }
  std::printf("picture limit: %lld pixels\n", static_cast<long long>(PICTURE_MOST_PIXELS));
  static const std::string one_row_bmp = bmp_header_only(4096, 2048);
  Rainbows3D& s = *scene;
  const Shape shapes[] = {
      // Sound files of each kind.
      {"a PNG sprite", PICTURE_LOAD_RULE, {{"sprite.png", png_bytes(320, 240, PNG_COLOR_TYPE_RGB, 90)}},
       [] { load_picture("sprite.png"); }},
      {"a font picture", PICTURE_LOAD_RULE, {{"font.png", png_bytes(128, 64, PNG_COLOR_TYPE_GRAY_ALPHA, 200)}},
       [] {
         BitmapFont font;
         font.load_file("font.png", 0);
       }},
      {"a text model", MODEL_LOAD_RULE, {{"gem.ddd", text_model(40, 8)}}, [&s] { load_object(s, "gem.ddd"); }},
      {"a binary model", MODEL_LOAD_RULE, {{"tri.ddd", binary_model(2, 500)}}, [&s] { load_object(s, "tri.ddd"); }},
      {"a world", kWorldRule,
       {{"w", ";DDW\n[textures]\ncount=1\n1=t.png\n[objects]\ncount=3\n1=gem.ddd\n2=tri.ddd\n3=gem.ddd\n"},
        {"t.png", png_bytes(64, 64, PNG_COLOR_TYPE_RGB_ALPHA, 3)},
        {"gem.ddd", text_model(40, 8)},
        {"tri.ddd", binary_model(2, 500)}},
       [&s] { load_object(s, "w"); }},
      // Files made to ask for more than their size. A few KB decoding to
      // a picture at the pixel limit, which the picture's constant holds,
      // as a sprite and as a font.
      {"a PNG of 2048 x 2048", PICTURE_LOAD_RULE, {{"lim.png", png_bytes(2048, 2048, PNG_COLOR_TYPE_GRAY)}},
       [] { load_picture("lim.png"); }},
      {"a font picture of 2048 x 2048", PICTURE_LOAD_RULE, {{"lim.png", png_bytes(2048, 2048, PNG_COLOR_TYPE_GRAY)}},
       [] {
         BitmapFont font;
         font.load_file("lim.png", 0);
       }},
      // A picture larger than its size allows, from a file and as a memory
      // block of headers only.
      {"a PNG of 4096 x 2048", PICTURE_LOAD_RULE, {{"big.png", png_bytes(4096, 2048, PNG_COLOR_TYPE_GRAY)}},
       [] { load_picture("big.png"); }},
      {"a BMP block of headers for 4096 x 2048", PICTURE_LOAD_RULE, {},
       [] {
         const MemoryFile block(reinterpret_cast<const uint8_t*>(one_row_bmp.data()),
                                static_cast<int32_t>(one_row_bmp.size()));
         load_picture(block.name());
       },
       static_cast<int64_t>(one_row_bmp.size())},
      // A world that names a large file as a picture, which is no picture,
      // and one small model for each of 40,000 objects.
      {"a file named but not read", kWorldRule,
       {{"w", world_of_copies(40000, "big")},
        {"big", std::string(512 << 10, 'x'), true},
        {"NO_DATA", text_model(1, 1)}},
       [&s] { load_object(s, "w"); }},
      // A model of 16,384 materials copied for each of 1,000 objects.
      {"copies of a model", kWorldRule, {{"w", world_of_copies(1000, nullptr)}, {"NO_DATA", binary_model(16384, 1)}},
       [&s] { load_object(s, "w"); }},
  };
  for (const Shape& shape : shapes) check(shape);
}

// The INI document and the line file: their shapes, a section per line.
TEST_F(LoadProportion, DocumentsHoldInProportionToWhatTheyRead) {
  std::string sections;
  for (int k = 0; k < 2500; ++k) sections += "[a]\nk=v\n";
  std::string lines;
  for (int k = 0; k < 300; ++k) lines += "line " + std::to_string(k) + "\n";
  const Shape shapes[] = {
      {"an INI document of one-key sections", INI_LOAD_RULE, {{"doc.ini", sections}},
       [] {
         IniDocument document;
         ini_load(document, String("doc.ini"));
       }},
      {"a line file", LINE_FILE_LOAD_RULE, {{"lines.txt", lines}},
       [] {
         linefile_open(line_file, "lines.txt");
         linefile_open(line_file, nullptr);
       }},
  };
  for (const Shape& shape : shapes) check(shape);
}

}  // namespace
