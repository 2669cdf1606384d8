// The models the benchmarks load: the same model of 10,000 stream vertices
// (100 fans of 99 corners) as a binary file of some 220 KB and as text of
// some 190 KB, made by the engine and saved, and written as text.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine3d/core/rainbows3d.h"

inline std::string bench_binary_model() {
  auto scene = std::make_unique<Rainbows3D>(nullptr);
  scene->begin_object(0, 2);
  for (int fan = 0; fan < 100; ++fan) {
    if (fan > 0) scene->add_marker(2);
    for (int k = 0; k < 99; ++k) scene->add_vertex(static_cast<float>(fan), k * 0.5f, k * 0.25f, 0.1f * k, 0.2f, 0x00FF00);
  }
  scene->end_object();
  char name[] = "/tmp/vesk-bench-XXXXXX";
  const int fd = mkstemp(name);
  close(fd);
  scene->slots.data[0].objects.data[0].save_ddd(name);
  std::string bytes;
  if (std::FILE* file = std::fopen(name, "rb")) {
    for (int c; (c = std::fgetc(file)) != EOF;) bytes += static_cast<char>(c);
    std::fclose(file);
  }
  std::remove(name);
  return bytes;
}

inline std::string bench_text_model() {
  std::string text = "DDDA 1.0\n99\n";
  char line[64];
  for (int k = 0; k < 99; ++k) {
    std::snprintf(line, sizeof line, "%g 0.2\n", 0.1 * k);
    text += line;
  }
  text += "100\n";
  for (int fan = 0; fan < 100; ++fan) {
    text += "0 255 0 99";
    for (int k = 0; k < 99; ++k) {
      std::snprintf(line, sizeof line, " %d %d", fan * 99 + k, k);
      text += line;
    }
    text += "\n";
  }
  text += "1 9900\n";
  for (int fan = 0; fan < 100; ++fan) {
    for (int k = 0; k < 99; ++k) {
      std::snprintf(line, sizeof line, "%d %g %g\n", fan, k * 0.5, k * 0.25);
      text += line;
    }
  }
  return text;
}

