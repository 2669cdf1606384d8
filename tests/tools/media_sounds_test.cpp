// The sounds the build made: the ping is a 16-bit PCM WAV, the music files
// are Ogg Vorbis streams that decode whole and join their own start.
#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const std::string media = std::string(CONTENT_RUN_DIR) + "/media/";

// Reads `bytes` bytes starting at `at` as a little-endian number, going from the last byte down so
// that the first ends up lowest: the bytes 0x22 0x56 give 0x56 << 8 | 0x22 = 0x5622, or 22050. The
// index is not checked, so the caller must know that at + bytes stays within b.
uint32_t le(const std::vector<unsigned char>& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[at + i];
  return v;
}

TEST(MediaSounds, PingIsAShort16BitPcmWav) {
  std::ifstream in(media + "ting.wav", std::ios::binary);
  const std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // This has to stop the test, because the header checks below index bytes up to 43 without
  // looking at the size again.
  ASSERT_GE(b.size(), 44u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
  // The RIFF size field leaves out the tag and itself, 8 bytes in all.
  EXPECT_EQ(le(b, 4, 4), b.size() - 8);
  EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(le(b, 20, 2), 1u) << "PCM";
  const uint32_t channels = le(b, 22, 2), rate = le(b, 24, 4);
  EXPECT_EQ(le(b, 34, 2), 16u) << "bits per sample";
  EXPECT_EQ(le(b, 28, 4), rate * channels * 2);
  EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
  const uint32_t data = le(b, 40, 4);
  EXPECT_EQ(data, b.size() - 44);
  const double seconds = static_cast<double>(data) / (rate * channels * 2);
  EXPECT_GT(seconds, 0.05);
  EXPECT_LT(seconds, 1.0) << "a short ping";
  int peak = 0;
  // The cast to int16_t brings the sign back, since le returns an unsigned value: 0xFFFE arrives
  // as 65534 and becomes -2, with magnitude 2.
  for (size_t i = 44; i + 1 < b.size(); i += 2) peak = std::max(peak, std::abs(static_cast<int16_t>(le(b, i, 2))));
  EXPECT_GT(peak, 8000);
  EXPECT_LT(peak, 32767) << "no clipping";
}

TEST(MediaSounds, MusicDecodesWholeAndLoopsWithoutAJump) {
  for (const char* name : {"fishland.ogg", "frenchip.ogg", "win.ogg"}) {
    SCOPED_TRACE(name);
    OggVorbis_File vf;
    ASSERT_EQ(ov_fopen((media + name).c_str(), &vf), 0) << "not a valid Ogg Vorbis stream";
    const vorbis_info* info = ov_info(&vf, -1);
    ASSERT_NE(info, nullptr);
    const int channels = info->channels;
    EXPECT_EQ(channels, 2);
    std::vector<float> samples;
    for (;;) {
      float** pcm = nullptr;
      int section = 0;
      // n counts samples per channel, at most 1024 a call; 0 is the end of the stream and a
      // negative value an error.
      const long n = ov_read_float(&vf, &pcm, 1024, &section);
      ASSERT_GE(n, 0) << "decode error";
      if (n == 0) break;
      // One channel is enough for the joint, and it keeps samples.size() a count per channel,
      // which is what ov_pcm_total counts too.
      for (long i = 0; i < n; ++i) samples.push_back(pcm[0][i]);
    }
    const double seconds = static_cast<double>(samples.size()) / info->rate;
    // This and the rate above must be read before ov_clear, which frees what vf and info refer to.
    EXPECT_EQ(static_cast<ogg_int64_t>(samples.size()), ov_pcm_total(&vf, -1));
    ov_clear(&vf);
    EXPECT_GT(seconds, 5.0);
    EXPECT_LT(seconds, 40.0);
    ASSERT_GT(samples.size(), 1000u);
    // The step from the last sample back to the first must be like the steps
    // inside the music: a click would stand far above them.
    double typical = 0;
    for (size_t i = 1; i < samples.size(); ++i) typical += std::abs(samples[i] - samples[i - 1]);
    typical /= samples.size() - 1;
    const double joint = std::abs(samples.front() - samples.back());
    // With a typical step of 0.01 the joint may reach 8 * 0.01 + 0.02 = 0.1. The constant keeps
    // very quiet music from failing over a tiny step.
    EXPECT_LT(joint, 8 * typical + 0.02) << "typical step " << typical;
  }
}

}  // namespace
