/*
 * Writes float samples to disk, as an uncompressed mono WAV or as a stereo Ogg Vorbis stream. The
 * WAV path emits a fixed header and then the samples through the put helpers. The Ogg path feeds
 * the encoder in chunks and moves the data from blocks to packets to pages, which write_page puts
 * in the file.
 */
#include "tools/sound_files.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>

namespace content {

namespace {

// Splits the value by hand so that the file is little-endian on every host.
void put16(std::ofstream& out, uint16_t v) {
  const char b[2] = {static_cast<char>(v & 255), static_cast<char>(v >> 8)};
  out.write(b, 2);
}
void put32(std::ofstream& out, uint32_t v) {
  put16(out, static_cast<uint16_t>(v & 0xFFFF));
  put16(out, static_cast<uint16_t>(v >> 16));
}

}  // namespace

bool write_wav(const std::string& path, const std::vector<float>& mono) {
  std::ofstream out(path, std::ios::binary);
  const uint32_t data_bytes = static_cast<uint32_t>(mono.size() * 2);
  out.write("RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes, so 36 of the 44 header bytes count: 100
  // samples give 200 data bytes and 236 here.
  put32(out, 36 + data_bytes);
  out.write("WAVEfmt ", 8);
  put32(out, 16);
  put16(out, 1);  // PCM
  put16(out, 1);  // mono
  put32(out, sample_rate);
  put32(out, sample_rate * 2);
  put16(out, 2);
  put16(out, 16);
  out.write("data", 4);
  put32(out, data_bytes);
  // Clamping comes before scaling so that a loud sample sticks at full scale: 1.5 becomes 32767
  // instead of wrapping to a negative value.
  for (float s : mono)
    put16(out, static_cast<uint16_t>(static_cast<int16_t>(std::lround(std::clamp(s, -1.f, 1.f) * 32767))));
  if (!out) std::fprintf(stderr, "can't write to file: %s\n", path.c_str());
  return static_cast<bool>(out);
}

bool write_ogg(const std::string& path, const StereoLoop& loop, float quality) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    std::fprintf(stderr, "can't write to file: %s\n", path.c_str());
    return false;
  }
  vorbis_info info;
  vorbis_info_init(&info);
  if (vorbis_encode_init_vbr(&info, 2, sample_rate, quality) != 0) {
    vorbis_info_clear(&info);
    std::fclose(file);
    std::fprintf(stderr, "vorbis encoder refused its settings: %s\n", path.c_str());
    return false;
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_comment_add_tag(&comment, "ENCODER", "vesk make_sounds");
  vorbis_dsp_state dsp;
  vorbis_block block;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, 0x76657368);
  ogg_packet header, header_comment, header_code;
  vorbis_analysis_headerout(&dsp, &comment, &header, &header_comment, &header_code);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &header_comment);
  ogg_stream_packetin(&stream, &header_code);
  ogg_page page;
  bool ok = true;
  // After a failed write the later ones are skipped, but encoding runs on to the cleanup below.
  auto write_page = [&]() {
    ok = ok && std::fwrite(page.header, 1, page.header_len, file) == static_cast<size_t>(page.header_len);
    ok = ok && std::fwrite(page.body, 1, page.body_len, file) == static_cast<size_t>(page.body_len);
  };
  while (ogg_stream_flush(&stream, &page) != 0) write_page();

  const int frames = loop.frames();
  constexpr int chunk = 1024;
  for (int pos = 0; pos <= frames; pos += chunk) {
    const int n = std::min(chunk, frames - pos);
    if (n > 0) {
      // The encoder owns this buffer, one array per channel; vorbis_analysis_wrote then tells it
      // how many frames were filled in.
      float** buffer = vorbis_analysis_buffer(&dsp, n);
      std::copy_n(loop.left.begin() + pos, n, buffer[0]);
      std::copy_n(loop.right.begin() + pos, n, buffer[1]);
      vorbis_analysis_wrote(&dsp, n);
    } else {
      vorbis_analysis_wrote(&dsp, 0);  // the end of the stream
    }
    // A chunk may complete no block or several, so this drains what is ready and leaves the rest
    // in the encoder.
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
        // pageout hands over a page once enough data has gathered; the flush after the loop writes
        // what is left.
        ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_pageout(&stream, &page) != 0) write_page();
      }
    }
    if (n <= 0) break;
  }
  while (ogg_stream_flush(&stream, &page) != 0) write_page();
  // Released in reverse order of setup, since the block depends on dsp and dsp on info.
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  // fclose stands first so that the file is closed even after a failed write, and its result
  // catches errors in the buffered rest.
  ok = (std::fclose(file) == 0) && ok;
  if (!ok) std::fprintf(stderr, "can't write to file: %s\n", path.c_str());
  return ok;
}

}  // namespace content
