// What a load holds is in proportion to what it took from storage: for
// every reader and every command a program loads through, at its peak,
// held bytes <= its rule's bytes per byte read x the bytes stored + its
// constant (runtime/core/load_rules.h), over a table of shapes: files a
// sound reader takes as they are, and files made to ask for much more than
// their size, on disk and packed into the program's archive. Held bytes are
// counted on the heap itself, every block at the size the allocator hands
// out (heap_meter.h), and bytes stored are the sizes of the files on disk
// (the program file counts whole), so neither count is the budget's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/core/rainbows3d.h"
#include "engine3d/media/cmd3d_commands.h"
#include "heap_meter.h"
#include "load_commands.h"
#include "load_fixture.h"
#include "load_shapes.h"
#include "render/pipeline/render_state.h"
#include "runtime/core/load_rules.h"
#include "runtime/core/string_type.h"
#include "runtime/files/ini_document.h"
#include "runtime/files/line_file.h"
#include "runtime/files/memory_files.h"
#include "runtime/media/audio_device.h"
#include "runtime/media/bitmap_font.h"
#include "runtime/media/image16.h"
#include "runtime/media/media_loading.h"
#include "runtime/media/sound_commands.h"
#include "tests/runtime/files/resolver_fixture.h"
#include "tests/runtime/media/backend_fixture.h"
#include "tools/sound_files.h"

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
  std::vector<FixtureMember> archive = {};  // the program file's members
  int64_t block_bytes = 0;                  // bytes given as a memory block
  std::function<void()> before = {};        // what the place loaded into held
};

// A world is held to its own rule, and to a picture's constant while it
// decodes one.
constexpr LoadRule kWorldRule{WORLD_LOAD_RULE.per_byte_read,
                              WORLD_LOAD_RULE.constant > PICTURE_LOAD_RULE.constant ? WORLD_LOAD_RULE.constant
                                                                                    : PICTURE_LOAD_RULE.constant};

class LoadProportion : public LoadTest {
 protected:
  void SetUp() override {
    LoadTest::SetUp();
    reset_render_state(nullptr, nullptr, 0, 0);
    scene_3d = new Rainbows3D(nullptr);
  }
  void TearDown() override {
    delete scene_3d;
    scene_3d = nullptr;
    LoadTest::TearDown();
  }

  // Runs a shape and checks its peak against its rule; answers what it printed.
  std::string check(const Shape& shape) {
    int64_t read = shape.block_bytes;
    std::vector<File> files = shape.files;
    if (!shape.archive.empty()) files.push_back({"prog", build_archive("PROGRAM", shape.archive, false)});
    for (const File& file : files) {
      write(file.name, file.bytes);
      const int64_t size = static_cast<int64_t>(file.bytes.size());
      read += file.named_only && size > kHeaderBytes ? kHeaderBytes : size;
    }
    const String archive(shape.archive.empty() ? "" : "prog");
    set_archive_path(archive, archive);
    testing::internal::CaptureStdout();
    if (shape.before) shape.before();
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
    EXPECT_LE(peak, limit) << shape.name << ": " << read << " bytes stored; it printed:\n" << printed.substr(0, 400);
    for (const File& file : files) std::remove(file.name.c_str());
    return printed;
  }
};

void load_picture(const char* name) {
  Image16 image;
  image.load_file(name, KEY, nullptr);
}

void load_object(const char* name) {
  cmd3d_load_object(String(name), 1);
  scene_3d->slot(1)->empty_with_freeing();
}

void load_document(const char* name) {
  IniDocument document;
  ini_load(document, String(name));
}

void load_sound_file(const char* name) {
  load_sound(String(name), 1, 0);
  sound_slots[1].free_effect();
}

// Slot 1 holding a model of some 10 MB, loaded from a file whose blanks
// fund it: what a later load into the slot frees gives that load no room.
void fill_slot() {
  TempFolderTest::write("held.ddd", std::string(64 << 10, ' ') + text_model(64, 200));
  cmd3d_load_object(String("held.ddd"), 1);
  EXPECT_EQ(scene_3d->slot(1)->loaded, 1);
  std::remove("held.ddd");
}

// Worlds that name one model for every object: its copies, and a file
// named as a picture that is no picture.
std::string world_of_copies(int32_t count, const char* texture) {
  std::string world = ";DDW\n";
  if (texture) world += std::string("[textures]\ncount=1\n1=") + texture + "\n";
  return world + "[objects]\ncount=" + std::to_string(count) + "\n";
}

// `text` repeated until it is `bytes` long.
std::string repeated(const std::string& text, size_t bytes) {
  std::string out;
  while (out.size() < bytes) out += text;
  return out;
}

// A binary model of `frames` frames that list nothing: 4 bytes each.
std::string empty_frames(int32_t frames) {
  Bytes b;
  b.header(2.0, frames, 0, 0);
  for (int32_t f = 0; f < frames; ++f) b.u32(0);
  return b.data;
}

// A WAV of `data` bytes of samples, whose format chunk says: a kind of
// samples (1 PCM, 2 MS ADPCM, 0x11 IMA ADPCM), the channels, the rate, a
// block's bytes, a sample's bits, and what follows for ADPCM.
std::string wav(uint32_t kind, uint32_t channels, uint32_t rate, uint32_t align, uint32_t bits,
                const std::string& data, const std::string& extra = "") {
  Bytes fmt;
  fmt.u8(kind).u8(kind >> 8).u8(channels).u8(0).u32(rate).u32(rate * align).u8(align).u8(align >> 8).u8(bits).u8(0);
  if (!extra.empty()) fmt.u8(static_cast<uint32_t>(extra.size())).u8(0).data += extra;
  Bytes b;
  b.data = "RIFF";
  b.u32(static_cast<uint32_t>(20 + fmt.data.size() + data.size()));
  b.data += "WAVEfmt ";
  b.u32(static_cast<uint32_t>(fmt.data.size()));
  b.data += fmt.data + "data";
  b.u32(static_cast<uint32_t>(data.size()));
  return b.data + data;
}

// ADPCM blocks that say they hold `samples` samples each: IMA's word, and
// MS's with its seven standard coefficient pairs.
std::string ima_blocks(uint32_t samples) { return Bytes().u8(samples).u8(samples >> 8).data; }
std::string ms_blocks(uint32_t samples) {
  Bytes b;
  b.u8(samples).u8(samples >> 8).u8(7).u8(0);
  const int32_t coefficients[] = {256, 0, 512, -256, 0, 0, 192, 64, 240, 0, 460, -208, 392, -232};
  for (const int32_t c : coefficients) b.u8(static_cast<uint32_t>(c)).u8(static_cast<uint32_t>(c) >> 8);
  return b.data;
}

// An Ogg Vorbis file of `seconds` of silence, made by the content tools.
std::string silent_ogg(int seconds) {
  content::StereoLoop loop(seconds * content::sample_rate);
  EXPECT_TRUE(content::write_ogg("silence.ogg", loop, 0.1f));
  std::string bytes = TempFolderTest::read("silence.ogg");
  std::remove("silence.ogg");
  return bytes;
}

// The rules as the README gives them.
TEST_F(LoadProportion, EveryReaderAndCommandHoldsInProportionToWhatItTookFromStorage) {
  const std::pair<const char*, LoadRule> rules[] = {
      {"INI document", INI_LOAD_RULE},           {"line file", LINE_FILE_LOAD_RULE},
      {"picture (BMP, PNG)", PICTURE_LOAD_RULE}, {"model (text, binary)", MODEL_LOAD_RULE},
      {"world", WORLD_LOAD_RULE},                {"sound (WAV, Ogg Vorbis)", SOUND_LOAD_RULE},
      {"music", MUSIC_LOAD_RULE},                {"file channel (reading)", CHANNEL_LOAD_RULE}};
  for (const auto& [reader, rule] : rules) {
    std::printf("rule %s: %lld x bytes read + %lld bytes\n", reader, static_cast<long long>(rule.per_byte_read),
                static_cast<long long>(rule.constant));
  }
  std::printf("picture limit: %lld pixels\n", static_cast<long long>(PICTURE_MOST_PIXELS));
  static const std::string one_row_bmp = bmp_header_only(4096, 2048);
  std::string lines;
  for (int k = 0; k < 300; ++k) lines += "line " + std::to_string(k) + "\n";
  const std::string blanks(1 << 20, ' ');
  // A text model that repeats 64 polygons in each of 200 frames: a few KB
  // of text that build some 10 MB.
  const std::string many_frames = text_model(64, 200);
  const Shape shapes[] = {
      // Sound files of each kind.
      {"a PNG sprite", PICTURE_LOAD_RULE, {{"sprite.png", png_bytes(320, 240, PNG_COLOR_TYPE_RGB, 90)}},
       [] { load_sprite(String("sprite.png"), 3); }},
      {"a font picture", PICTURE_LOAD_RULE, {{"font.png", png_bytes(128, 64, PNG_COLOR_TYPE_GRAY_ALPHA, 200)}},
       [] {
         BitmapFont font;
         font.load_file("font.png", 0);
       }},
      {"a text model", MODEL_LOAD_RULE, {{"gem.ddd", text_model(40, 8)}}, [] { load_object("gem.ddd"); }},
      {"a binary model", MODEL_LOAD_RULE, {{"tri.ddd", binary_model(2, 500)}}, [] { load_object("tri.ddd"); }},
      {"a world", kWorldRule,
       {{"w", ";DDW\n[textures]\ncount=1\n1=t.png\n[objects]\ncount=3\n1=gem.ddd\n2=tri.ddd\n3=gem.ddd\n"},
        {"t.png", png_bytes(64, 64, PNG_COLOR_TYPE_RGB_ALPHA, 3)},
        {"gem.ddd", text_model(40, 8)},
        {"tri.ddd", binary_model(2, 500)}},
       [] { load_object("w"); }},
      {"a line file", LINE_FILE_LOAD_RULE, {{"lines.txt", lines}},
       [] {
         linefile_open(line_file, "lines.txt");
         linefile_open(line_file, nullptr);
       }},
      {"a WAV sound", SOUND_LOAD_RULE, {}, [] { load_sound_file("s.wav"); }, {{"s.wav", pack_member(silent_wav(22050))}}},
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
       {}, static_cast<int64_t>(one_row_bmp.size())},
      // A world that names a large file as a picture, which is no picture,
      // and one small model for each of 40,000 objects.
      {"a file named but not read", kWorldRule,
       {{"w", world_of_copies(40000, "big")},
        {"big", std::string(512 << 10, 'x'), true},
        {"NO_DATA", text_model(1, 1)}},
       [] { load_object("w"); }},
      // A model of 16,384 materials copied for each of 1,000 objects.
      {"copies of a model", kWorldRule, {{"w", world_of_copies(1000, nullptr)}, {"NO_DATA", binary_model(16384, 1)}},
       [] { load_object("w"); }},
      // INI texts of the shortest entries, in one section and a section each.
      {"an INI document of k=v lines", INI_LOAD_RULE, {{"doc.ini", repeated("k=v\n", 128 << 10)}},
       [] { load_document("doc.ini"); }},
      {"an INI document of 20,000 one-key sections", INI_LOAD_RULE, {{"doc.ini", repeated("[a]\nk=v\n", 160000)}},
       [] { load_document("doc.ini"); }},
      // A binary model of 250,000 frames that list nothing.
      {"a binary model of empty frames", MODEL_LOAD_RULE, {{"empty.ddd", empty_frames(250000)}},
       [] { load_object("empty.ddd"); }},
      // Members of the program's archive that unpack to far more than they
      // store: its packing ratio widens no rule.
      {"an INI member of k=v lines", INI_LOAD_RULE, {}, [] { load_document("doc.ini"); },
       {{"doc.ini", pack_member(repeated("k=v\n", 1 << 20))}}},
      {"an INI member of blanks", INI_LOAD_RULE, {}, [] { load_document("doc.ini"); },
       {{"doc.ini", pack_member(blanks)}}},
      {"a model member of blanks and many frames", MODEL_LOAD_RULE, {}, [] { load_object("m.ddd"); },
       {{"m.ddd", pack_member(blanks + many_frames)}}},
      {"a world of that member and copies of a model", kWorldRule,
       {{"w", world_of_copies(200, nullptr) + "1=m.ddd\n"}, {"NO_DATA", text_model(40, 8)}},
       [] { load_object("w"); }, {{"m.ddd", pack_member(blanks + many_frames)}}},
      {"a world naming one member under many spellings", kWorldRule,
       {{"w", world_of_copies(5, nullptr) + "1=m.ddd\n2=M.DDD\n3=x/m.ddd\n4=y/M.ddd\n5=m.DDD\n"}},
       [] { load_object("w"); }, {{"m.ddd", pack_member(blanks + text_model(4, 2))}}},
      {"a sprite member", PICTURE_LOAD_RULE, {}, [] { load_sprite(String("s.bmp"), 3); },
       {{"s.bmp", pack_member(bmp_picture(512, 512))}}},
      // Sounds that decode to far more than their size.
      {"an Ogg of 30 seconds of silence", SOUND_LOAD_RULE, {{"s.ogg", silent_ogg(30)}},
       [] { load_sound_file("s.ogg"); }},
      {"a WAV member of 30 seconds of silence", SOUND_LOAD_RULE, {}, [] { load_sound_file("s.wav"); },
       {{"s.wav", pack_member(silent_wav(30 * 22050))}}},
      // WAVs of a few bytes at rates too far from the mixer's for it to
      // convert, and ADPCM WAVs whose blocks say they hold far more samples
      // than their bytes can.
      {"a WAV at 3 Hz", SOUND_LOAD_RULE, {{"s.wav", wav(1, 1, 3, 2, 16, std::string(16, '\0'))}},
       [] { load_sound_file("s.wav"); }},
      {"a WAV at 100 Hz", SOUND_LOAD_RULE, {{"s.wav", wav(1, 1, 100, 1, 8, std::string(16, '\x80'))}},
       [] { load_sound_file("s.wav"); }},
      {"an IMA ADPCM WAV of 256 blocks of 65,535 samples", SOUND_LOAD_RULE,
       {{"s.wav", wav(0x11, 1, 22050, 8, 4, std::string(256 * 8, '\0'), ima_blocks(65535))}}, [] { load_sound_file("s.wav"); }},
      {"an MS ADPCM WAV of 16 blocks of 65,535 samples", SOUND_LOAD_RULE,
       {{"s.wav", wav(2, 1, 22050, 8, 4, std::string(16 * 8, '\0'), ms_blocks(65535))}}, [] { load_sound_file("s.wav"); }},
      // A model too large for its bytes, loaded into a slot that held a
      // larger one.
      {"a model into a slot that held a larger one", MODEL_LOAD_RULE, {{"m.ddd", many_frames}},
       [] { load_object("m.ddd"); }, {}, 0, fill_slot},
  };
  for (const Shape& shape : shapes) check(shape);
}

// Every command a program loads a file through (load_commands.h), given a
// file of its kind on disk and as a member of the program's archive: it
// opens a budget for its load and holds what its rule allows.
TEST_F(LoadProportion, EveryCommandLoadsWithinItsRuleFromDiskAndFromTheArchive) {
  static int loads = 0;
  on_load_ended = [](const LoadBudget&) { ++loads; };
  for (const LoadCommand& command : load_commands()) {
    for (const bool packed : {false, true}) {
      SCOPED_TRACE(testing::Message() << command.what << (packed ? ", a member" : ", a file on disk"));
      const Shape shape{command.what, command.rule, {}, [&command] { command.run(String(command.name.c_str())); }};
      Shape placed = shape;
      if (packed) placed.archive = {{command.name.c_str(), pack_member(command.bytes)}};
      else placed.files = {{command.name, command.bytes}};
      loads = 0;
      check(placed);
      EXPECT_GT(loads, 0) << "the command opened no load budget";
    }
  }
  on_load_ended = nullptr;
}

// Music made to ask for far more than its size: members that unpack to 64
// MiB, of blanks and of a WAV's silence, are refused by the budget, and
// nothing is written anywhere meanwhile.
TEST_F(LoadProportion, MusicMembersThatUnpackFarBeyondTheirSizeAreRefused) {
  const std::string wav_head = silent_wav(0);
  const std::pair<const char*, std::string> members[] = {
      {"blanks", std::string(64 << 20, ' ')},
      {"a WAV of 64 MiB of silence", silent_wav((64 << 20) / 4 - 16)},
  };
  for (const auto& [what, bytes] : members) {
    SCOPED_TRACE(what);
    const Shape shape{what, MUSIC_LOAD_RULE, {}, [] {
                        PLAYMUSIC(String("tune.ogg"), 1);
                        EXPECT_EQ(current_music, nullptr);
                        stop_music();
                      },
                      {{"tune.ogg", pack_member(bytes)}}};
    EXPECT_EQ(check(shape), "can't load \"tune.ogg\": it needs more memory than its size allows\n");
  }
}

}  // namespace

namespace {

// Bits packed as Vorbis packs them: each value's low bit first.
struct VorbisBits {
  std::string bytes;
  int used = 8;
  VorbisBits& put(uint32_t value, int bits) {
    for (int k = 0; k < bits; ++k, ++used) {
      if (used == 8) bytes += '\0', used = 0;
      if (value >> k & 1) bytes.back() = static_cast<char>(bytes.back() | 1 << used);
    }
    return *this;
  }
};

// An Ogg page of `packets`, each laced whole.
std::string ogg_page(const std::vector<std::string>& packets, uint8_t flags, uint32_t sequence, uint32_t granule = 0) {
  std::string lacing, body;
  for (const std::string& packet : packets) {
    size_t left = packet.size();
    for (; left >= 255; left -= 255) lacing += '\xff';
    lacing += static_cast<char>(left);
    body += packet;
  }
  Bytes b;
  b.data = "OggS";
  b.u8(0).u8(flags).u32(granule).u32(0).u32(0x5EED).u32(sequence).u32(0).u8(static_cast<uint32_t>(lacing.size()));
  std::string page = b.data + lacing + body;
  uint32_t crc = 0;
  for (const char c : page) {
    crc ^= static_cast<uint32_t>(static_cast<uint8_t>(c)) << 24;
    for (int k = 0; k < 8; ++k) crc = crc & 0x80000000u ? crc << 1 ^ 0x04C11DB7u : crc << 1;
  }
  for (int k = 0; k < 4; ++k) page[22 + k] = static_cast<char>(crc >> 8 * k);
  return page;
}

// The headers of an Ogg Vorbis stream of `channels` channels and blocks of
// 2^`block_bits` samples, whose one codebook lists `entries` entries of one
// length in a few bits (an ordered codebook); `whole` gives it the rest of
// a setup (a floor, a residue, a mapping and a mode), else it ends there.
// Some 100 bytes in all, with a packet of sound.
std::string vorbis_headers(uint32_t channels, uint32_t block_bits, uint32_t entries, bool whole) {
  Bytes id;
  id.data = "\x01vorbis";
  id.u32(0).u8(channels).u32(22050).u32(0).u32(0).u32(0).u8(block_bits << 4 | 8).u8(1);
  VorbisBits comment;
  comment.bytes = "\x03vorbis";
  comment.put(0, 32).put(0, 32).put(1, 1);
  VorbisBits setup;
  setup.bytes = "\x05vorbis";
  int bits = 0;
  while (entries >> bits) ++bits;
  const int length = bits > 2 ? bits - 1 : 1;  // a whole tree when `entries` is a power of two
  setup.put(0, 8).put(0x564342, 24).put(1, 16).put(entries, 24).put(1, 1).put(length - 1, 5).put(entries, bits);
  setup.put(0, 4);
  if (whole) {
    setup.put(0, 6).put(0, 16);
    setup.put(0, 6).put(1, 16).put(0, 5).put(0, 2).put(0, 4);
    setup.put(0, 6).put(0, 16).put(0, 24).put(0, 24).put(0, 24).put(0, 6).put(0, 8).put(0, 3).put(0, 1);
    setup.put(0, 6).put(0, 16).put(0, 1).put(0, 1).put(0, 2).put(0, 8).put(0, 8).put(0, 8);
    setup.put(0, 6).put(0, 1).put(0, 16).put(0, 16).put(0, 8).put(1, 1);
  }
  // A second of sound in one packet, so that a decoder makes ready for it.
  return ogg_page({id.data}, 2, 0) + ogg_page({comment.bytes, setup.bytes}, 0, 1) +
         ogg_page({std::string(8, '\0')}, 4, 2, 22050);
}

void play_music(const char* name) {
  PLAYMUSIC(String(name), 1);
  stop_music();
}

// Ogg files of some 100 bytes whose headers ask the Vorbis decoder for far
// more: a codebook of 4 million entries, with a whole setup and with one
// the decoder refuses only after it has built the codebook, and 255
// channels of the longest blocks. Each is refused before the decoder
// sees it, as a sound and as music, on disk and as a member.
TEST_F(LoadProportion, OggFilesWhoseHeadersAskForFarMoreThanTheirSizeAreRefused) {
  const std::pair<const char*, std::string> files[] = {
      {"a codebook of 4 million entries", vorbis_headers(2, 11, 1 << 22, true)},
      {"a codebook of 4 million entries and nothing after it", vorbis_headers(2, 11, 1 << 22, false)},
      {"255 channels of blocks of 8192 samples", vorbis_headers(255, 13, 2, true)},
  };
  const std::pair<LoadRule, void (*)(const char*)> loads[] = {{SOUND_LOAD_RULE, load_sound_file},
                                                              {MUSIC_LOAD_RULE, play_music}};
  for (const auto& [what, bytes] : files) {
    for (const auto& [rule, load] : loads) {
      for (const bool packed : {false, true}) {
        SCOPED_TRACE(testing::Message() << what << (load == play_music ? ", music" : ", a sound")
                                        << (packed ? ", a member" : ", on disk"));
        Shape shape{what, rule, {}, [load = load] { load("s.ogg"); }};
        if (packed) shape.archive = {{"s.ogg", pack_member(bytes)}};
        else shape.files = {{"s.ogg", bytes}};
        const std::string printed = check(shape);
        EXPECT_EQ(printed.rfind("can't load \"s.ogg\": ", 0), 0u) << printed;
        EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
      }
    }
  }
}

}  // namespace
