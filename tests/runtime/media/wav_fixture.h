// A short WAV file written by the test itself: 22050 Hz, 16-bit, stereo (the
// mixer's own format, so nothing is converted), a square wave of the given
// amplitude.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

inline void write_test_wav(const std::string& path, int milliseconds, int16_t amplitude) {
  const uint32_t frames = 22050u * static_cast<uint32_t>(milliseconds) / 1000u;
  const uint32_t data_bytes = frames * 4;
  std::string out;
  auto put = [&out](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) out += static_cast<char>(v >> (8 * i) & 0xFF);
  };
  out += "RIFF";
  put(36 + data_bytes, 4);
  out += "WAVEfmt ";
  put(16, 4);
  put(1, 2);          // PCM
  put(2, 2);          // channels
  put(22050, 4);      // frames per second
  put(22050 * 4, 4);  // bytes per second
  put(4, 2);          // bytes per frame
  put(16, 2);         // bits per sample
  out += "data";
  put(data_bytes, 4);
  for (uint32_t i = 0; i < frames; ++i) {
    const int16_t v = (i / 25) % 2 ? amplitude : static_cast<int16_t>(-amplitude);
    put(static_cast<uint16_t>(v), 2);
    put(static_cast<uint16_t>(v), 2);
  }
  std::ofstream(path, std::ios::binary) << out;
}
