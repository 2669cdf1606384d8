#include "picture_agreement.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "ratio_lines.h"

namespace {

constexpr int kFullScale[3] = {31, 63, 31};

int channel(uint16_t value, int c) { return c == 0 ? value >> 11 : c == 1 ? (value >> 5) & 63 : value & 31; }

// The comparison of one pair of pictures: each channel's tolerance in steps.
struct Rule {
  const PictureTolerance& tolerance;
  int steps[3];

  bool drawn(uint16_t value) const { return value != tolerance.empty; }

  bool match(uint16_t a, uint16_t b) const {
    if (drawn(a) != drawn(b)) return false;
    if (!drawn(a)) return true;
    for (int c = 0; c < 3; ++c) {
      if (std::abs(channel(a, c) - channel(b, c)) > steps[c]) return false;
    }
    return true;
  }

  // Whether `value` matches a pixel of `picture` within reach of (x, y).
  bool found_near(uint16_t value, const Picture& picture, int width, int x, int y) const {
    const int height = static_cast<int>(picture.size()) / width;
    for (int v = std::max(0, y - tolerance.reach); v <= std::min(height - 1, y + tolerance.reach); ++v) {
      for (int u = std::max(0, x - tolerance.reach); u <= std::min(width - 1, x + tolerance.reach); ++u) {
        if (match(value, picture[static_cast<size_t>(v * width + u)])) return true;
      }
    }
    return false;
  }

  // The mean over the drawn pixels of the channels' shares of full scale.
  double brightness(const Picture& picture) const {
    double sum = 0;
    int64_t n = 0;
    for (const uint16_t value : picture) {
      if (!drawn(value)) continue;
      for (int c = 0; c < 3; ++c) sum += static_cast<double>(channel(value, c)) / kFullScale[c];
      ++n;
    }
    return n == 0 ? 0 : sum / (3.0 * static_cast<double>(n));
  }
};

Rule rule_for(const Picture& ours, const Picture& peer, const PictureTolerance& tolerance) {
  Rule rule{tolerance, {0, 0, 0}};
  int brightest[3] = {0, 0, 0};
  (void)peer;  // the peer's own pixels never widen what it is judged by
  for (const uint16_t value : ours) {
    if (!rule.drawn(value)) continue;
    for (int c = 0; c < 3; ++c) brightest[c] = std::max(brightest[c], channel(value, c));
  }
  for (int c = 0; c < 3; ++c) {
    const long scaled = std::lround(static_cast<double>(tolerance.steps) * brightest[c] / kFullScale[c]);
    rule.steps[c] = tolerance.steps == 0 ? 0 : std::max(1L, scaled);
  }
  return rule;
}

}  // namespace

PictureVerdict judge_pictures(const std::string& name, const Picture& ours, const Picture& peer, int width,
                              const PictureTolerance& tolerance) {
  if (ours.size() != peer.size() || width <= 0 || ours.size() % static_cast<size_t>(width) != 0) {
    outputs_agree(name, false, "the pictures are not of one size");
    return {false, 1, 0};
  }
  const Rule rule = rule_for(ours, peer, tolerance);
  int64_t drawn = 0, disagreeing = 0;
  for (size_t i = 0; i < ours.size(); ++i) {
    if (!rule.drawn(ours[i]) && !rule.drawn(peer[i])) continue;
    ++drawn;
    const int x = static_cast<int>(i % static_cast<size_t>(width)), y = static_cast<int>(i / static_cast<size_t>(width));
    if (!rule.found_near(ours[i], peer, width, x, y) || !rule.found_near(peer[i], ours, width, x, y)) ++disagreeing;
  }
  const double share = drawn == 0 ? 0 : static_cast<double>(disagreeing) / static_cast<double>(drawn);
  const double our_light = rule.brightness(ours), peer_light = rule.brightness(peer);
  const double darker = std::min(our_light, peer_light), brighter = std::max(our_light, peer_light);
  const bool alike = brighter == darker || brighter < tolerance.brightness * darker;
  const PictureVerdict verdict{share <= tolerance.share && alike, share,
                               our_light > 0 ? peer_light / our_light : peer_light > 0 ? INFINITY : 1};
  char reason[300];
  if (share > tolerance.share) {
    std::snprintf(reason, sizeof reason,
                  "the pictures differ in %.2f %% of the pixels either side drew, where %.2f %% may (a pixel "
                  "differs when no pixel within %d of it on the other side is within %d, %d and %d steps of "
                  "red, green and blue)",
                  share * 100, tolerance.share * 100, tolerance.reach, rule.steps[0], rule.steps[1], rule.steps[2]);
  } else {
    std::snprintf(reason, sizeof reason,
                  "the peer's picture is %.2f times as bright as ours, where it must lie within a factor of %.2f",
                  verdict.brightness, tolerance.brightness);
  }
  outputs_agree(name, verdict.agree, reason);

  // The farthest over the comparison's rounds, share and brightness each.
  static std::map<std::string, PictureVerdict> farthest;
  const auto [it, first] = farthest.emplace(name, verdict);
  PictureVerdict& far = it->second;
  if (!first) {
    far.share = std::max(far.share, verdict.share);
    if (std::abs(std::log(verdict.brightness)) > std::abs(std::log(far.brightness))) far.brightness = verdict.brightness;
  }
  char line[200];
  std::snprintf(line, sizeof line, "picture %s differ %.2f %% brightness %.2f", name.c_str(), far.share * 100,
                far.brightness);
  note_outputs(name, line);
  return verdict;
}
