#include "picture_agreement.h"

#include <cstdio>
#include <cstdlib>

#include "ratio_lines.h"

namespace {

bool channels_within(uint16_t a, uint16_t b, int steps) {
  const auto apart = [](int x, int y) { return std::abs(x - y); };
  return apart(a >> 11, b >> 11) <= steps && apart((a >> 5) & 63, (b >> 5) & 63) <= steps &&
         apart(a & 31, b & 31) <= steps;
}

}  // namespace

double judge_pictures(const std::string& name, const Picture& ours, const Picture& peer,
                      const PictureTolerance& tolerance) {
  if (ours.size() != peer.size()) {
    outputs_agree(name, false, "the pictures are not of one size");
    return 1;
  }
  int64_t drawn = 0, differing = 0;
  for (size_t i = 0; i < ours.size(); ++i) {
    const bool ours_drawn = ours[i] != tolerance.empty, peer_drawn = peer[i] != tolerance.empty;
    if (!ours_drawn && !peer_drawn) continue;
    ++drawn;
    if (ours_drawn != peer_drawn || !channels_within(ours[i], peer[i], tolerance.steps)) ++differing;
  }
  const double share = drawn == 0 ? 0 : static_cast<double>(differing) / static_cast<double>(drawn);
  char reason[160];
  std::snprintf(reason, sizeof reason,
                "the pictures differ in %.2f %% of the pixels either side drew, where %.2f %% may differ by more "
                "than %d step%s of a channel",
                share * 100, tolerance.share * 100, tolerance.steps, tolerance.steps == 1 ? "" : "s");
  outputs_agree(name, share <= tolerance.share, reason);
  return share;
}
