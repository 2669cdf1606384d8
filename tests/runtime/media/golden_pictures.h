// Golden pictures: the canvas written as a PNG through the runtime's own
// writer and compared pixel by pixel with a committed picture. With
// VESK_UPDATE_GOLDENS=1 in the environment the written frame becomes the
// golden; look at it before committing it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "runtime/core/string_type.h"
#include "runtime/media/draw_commands.h"
#include "runtime/media/rgba_buffer.h"

// An empty answer when the decoded pixels of both files are the same, else
// what differs.
inline std::string compare_pictures(const std::string& actual, const std::string& expected) {
  RgbaBuffer a;
  RgbaBuffer e;
  if (a.load_png(actual.c_str(), kNoKeyColour) != 1) return "cannot read " + actual;
  if (e.load_png(expected.c_str(), kNoKeyColour) != 1) return "cannot read " + expected;
  if (a.width != e.width || a.height != e.height) return actual + ": size differs from " + expected;
  int32_t differing = 0;
  int32_t first = -1;
  for (int32_t i = 0; i < a.width * a.height; ++i) {
    if (std::equal(a.bytes + 4 * i, a.bytes + 4 * i + 4, e.bytes + 4 * i)) continue;
    if (first < 0) first = i;
    ++differing;
  }
  if (differing == 0) return "";
  return actual + ": " + std::to_string(differing) + " pixels differ from " + expected + ", the first at (" +
         std::to_string(first % a.width) + ", " + std::to_string(first / a.width) + ")";
}

// Writes the canvas to `actual` (kept to look at) and compares it with
// `golden`.
inline std::string check_canvas(const std::string& actual, const std::string& golden) {
  if (save_screen(String(actual.c_str())) != 1) return "cannot write " + actual;
  const char* update = std::getenv("VESK_UPDATE_GOLDENS");
  if (update != nullptr && std::string(update) == "1" && save_screen(String(golden.c_str())) != 1) {
    return "cannot write " + golden;
  }
  return compare_pictures(actual, golden);
}
