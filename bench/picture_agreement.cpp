#include "picture_agreement.h"

#include <cstdio>
#include <cstdlib>

#include "ratio_lines.h"

namespace {

bool match(uint16_t a, uint16_t b, const PictureTolerance& tolerance) {
  const bool a_drawn = a != tolerance.empty, b_drawn = b != tolerance.empty;
  if (a_drawn != b_drawn) return false;
  const auto apart = [](int x, int y) { return std::abs(x - y); };
  return !a_drawn || (apart(a >> 11, b >> 11) <= tolerance.steps &&
                      apart((a >> 5) & 63, (b >> 5) & 63) <= tolerance.steps && apart(a & 31, b & 31) <= tolerance.steps);
}

// Whether `value` matches a pixel of `picture` within reach of (x, y).
bool found_near(uint16_t value, const Picture& picture, int width, int x, int y, const PictureTolerance& tolerance) {
  const int height = static_cast<int>(picture.size()) / width;
  for (int v = y - tolerance.reach; v <= y + tolerance.reach; ++v) {
    for (int u = x - tolerance.reach; u <= x + tolerance.reach; ++u) {
      if (u >= 0 && u < width && v >= 0 && v < height &&
          match(value, picture[static_cast<size_t>(v * width + u)], tolerance)) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

double judge_pictures(const std::string& name, const Picture& ours, const Picture& peer, int width,
                      const PictureTolerance& tolerance) {
  if (ours.size() != peer.size() || width <= 0 || ours.size() % static_cast<size_t>(width) != 0) {
    outputs_agree(name, false, "the pictures are not of one size");
    return 1;
  }
  int64_t drawn = 0, disagreeing = 0;
  for (size_t i = 0; i < ours.size(); ++i) {
    if (ours[i] == tolerance.empty && peer[i] == tolerance.empty) continue;
    ++drawn;
    const int x = static_cast<int>(i % static_cast<size_t>(width)), y = static_cast<int>(i / static_cast<size_t>(width));
    if (!found_near(ours[i], peer, width, x, y, tolerance) || !found_near(peer[i], ours, width, x, y, tolerance)) {
      ++disagreeing;
    }
  }
  const double share = drawn == 0 ? 0 : static_cast<double>(disagreeing) / static_cast<double>(drawn);
  char reason[200];
  std::snprintf(reason, sizeof reason,
                "the pictures differ in %.2f %% of the pixels either side drew, where %.2f %% may (a pixel differs "
                "when no pixel within %d of it on the other side is within %d step%s a channel)",
                share * 100, tolerance.share * 100, tolerance.reach, tolerance.steps, tolerance.steps == 1 ? "" : "s");
  outputs_agree(name, share <= tolerance.share, reason);
  return share;
}
