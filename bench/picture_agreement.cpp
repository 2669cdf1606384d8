#include "picture_agreement.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <utility>

#include "ratio_lines.h"

namespace {

constexpr int kFullScale[3] = {31, 63, 31};

// A share of pixels that may always differ in place: a few lines of edges.
constexpr double kInPlaceFloor = 0.01;

int channel(uint16_t value, int c) { return c == 0 ? value >> 11 : c == 1 ? (value >> 5) & 63 : value & 31; }

// A pixel as the rule compares it: red, green and blue in 16 bits each, or
// kNothing where nothing was drawn.
using Pixel = uint64_t;
using Pixels = std::vector<Pixel>;
constexpr Pixel kNothing = Pixel{1} << 63;
constexpr Pixel kLanes = 0x0001'0001'0001;  // 1 in each channel's 16 bits

// The comparison of one pair of pictures: each channel's tolerance in steps
// (at most 63: any two values of a channel lie within 63 of each other).
struct Rule {
  const PictureTolerance& tolerance;
  int steps[3];
  Pixel within;  // the steps, each in its channel's 16 bits

  bool drawn(uint16_t value) const { return value != tolerance.empty; }

  Pixels unpacked(const Picture& picture) const {
    Pixels pixels(picture.size());
    for (size_t i = 0; i < picture.size(); ++i) {
      const uint16_t v = picture[i];
      pixels[i] = drawn(v) ? Pixel(channel(v, 0)) | Pixel(channel(v, 1)) << 16 | Pixel(channel(v, 2)) << 32 : kNothing;
    }
    return pixels;
  }

  // The three channels compared at once, each in its 16 bits: with d the
  // difference a - b and s the tolerance, 0x4000 + d + s has bit 14 set when
  // d >= -s, and 0x7FFF + d - s has bit 15 set when d > s; neither sum
  // leaves its 16 bits.
  bool match(Pixel a, Pixel b) const {
    if (a == b) return true;
    if (((a | b) & kNothing) != 0) return false;
    const Pixel above = (a | 0x4000 * kLanes) - b + within;
    const Pixel beyond = above + 0x3FFF * kLanes - 2 * within;
    return (above & 0x4000 * kLanes) == 0x4000 * kLanes && (beyond & 0x8000 * kLanes) == 0;
  }

  // Whether `value` matches a pixel of `picture` within reach of (x, y),
  // the pixel at (x, y) itself first.
  bool found_near(Pixel value, const Pixels& picture, int width, int x, int y) const {
    if (match(value, picture[static_cast<size_t>(y * width + x)])) return true;
    const int height = static_cast<int>(picture.size()) / width;
    for (int v = std::max(0, y - tolerance.reach); v <= std::min(height - 1, y + tolerance.reach); ++v) {
      for (int u = std::max(0, x - tolerance.reach); u <= std::min(width - 1, x + tolerance.reach); ++u) {
        if (match(value, picture[static_cast<size_t>(v * width + u)])) return true;
      }
    }
    return false;
  }

  // Of the pixels either side drew, the share whose values do not match
  // with the peer's picture moved back by (dx, dy): ours at (x, y) against
  // the peer's at (x + dx, y + dy), where both lie in the picture.
  double misplaced(const Pixels& ours, const Pixels& peer, int width, int dx, int dy) const {
    const int height = static_cast<int>(ours.size()) / width;
    int64_t counted = 0, differing = 0;
    for (int y = std::max(0, -dy); y < std::min(height, height - dy); ++y) {
      const Pixel* a = &ours[static_cast<size_t>(y * width)];
      const Pixel* b = &peer[static_cast<size_t>((y + dy) * width + dx)];
      for (int x = std::max(0, -dx); x < std::min(width, width - dx); ++x) {
        const bool either = (a[x] & b[x] & kNothing) == 0;
        counted += either;
        differing += either && !match(a[x], b[x]);
      }
    }
    return counted == 0 ? 0 : static_cast<double>(differing) / static_cast<double>(counted);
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

Rule rule_for(const Picture& ours, const PictureTolerance& tolerance) {
  Rule rule{tolerance, {0, 0, 0}, 0};
  int lowest[3] = {63, 63, 63}, highest[3] = {0, 0, 0};
  for (const uint16_t value : ours) {
    if (!rule.drawn(value)) continue;
    for (int c = 0; c < 3; ++c) {
      lowest[c] = std::min(lowest[c], channel(value, c));
      highest[c] = std::max(highest[c], channel(value, c));
    }
  }
  for (int c = 0; c < 3; ++c) {
    const int range = std::max(0, highest[c] - lowest[c]);
    const long scaled = std::lround(static_cast<double>(tolerance.steps) * range / kFullScale[c]);
    rule.steps[c] = tolerance.steps == 0 ? 0 : static_cast<int>(std::clamp(scaled, 1L, 63L));
  }
  rule.within = Pixel(rule.steps[0]) | Pixel(rule.steps[1]) << 16 | Pixel(rule.steps[2]) << 32;
  return rule;
}

// The square of `side` pixels a side holding the most disagreeing pixels:
// where it begins and how many it holds, through a running count of the
// disagreeing pixels above and to the left of each corner.
struct Window {
  int x = 0, y = 0;
  int32_t count = -1;  // none: no window fits
};
Window busiest_window(const std::vector<uint8_t>& disagrees, int width, int side) {
  const int height = static_cast<int>(disagrees.size()) / width;
  Window busiest;
  if (side <= 0 || side > width || side > height) return busiest;
  std::vector<int32_t> sum(static_cast<size_t>((width + 1) * (height + 1)), 0);
  const auto at = [&](int x, int y) -> int32_t& { return sum[static_cast<size_t>(y * (width + 1) + x)]; };
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      at(x + 1, y + 1) = disagrees[static_cast<size_t>(y * width + x)] + at(x, y + 1) + at(x + 1, y) - at(x, y);
    }
  }
  for (int y = 0; y + side <= height; ++y) {
    for (int x = 0; x + side <= width; ++x) {
      const int32_t count = at(x + side, y + side) - at(x, y + side) - at(x + side, y) + at(x, y);
      if (count > busiest.count) busiest = {x, y, count};
    }
  }
  return busiest;
}

}  // namespace

PictureVerdict judge_pictures(const std::string& name, const Picture& ours, const Picture& peer, int width,
                              const PictureTolerance& tolerance) {
  if (ours.size() != peer.size() || width <= 0 || ours.size() % static_cast<size_t>(width) != 0) {
    outputs_agree(name, false, "the pictures are not of one size");
    return {false, 1, 0};
  }
  const Rule rule = rule_for(ours, tolerance);
  const Pixels mine = rule.unpacked(ours), theirs = rule.unpacked(peer);
  std::vector<uint8_t> disagrees(ours.size(), 0);
  int64_t drawn = 0, disagreeing = 0;
  for (size_t i = 0; i < ours.size(); ++i) {
    if ((mine[i] & theirs[i] & kNothing) != 0) continue;
    ++drawn;
    const int x = static_cast<int>(i % static_cast<size_t>(width)), y = static_cast<int>(i / static_cast<size_t>(width));
    if (!rule.found_near(mine[i], theirs, width, x, y) || !rule.found_near(theirs[i], mine, width, x, y)) {
      disagrees[i] = 1;
      ++disagreeing;
    }
  }
  PictureVerdict verdict{false, drawn == 0 ? 0 : static_cast<double>(disagreeing) / static_cast<double>(drawn), 1};

  // The move back by which the peer's picture matches ours best, if any
  // matches better than none; and how far ours lies from itself moved by a
  // pixel, in the mean over the eight directions.
  verdict.in_place = rule.misplaced(mine, theirs, width, 0, 0);
  double best = verdict.in_place;
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      if (dx == 0 && dy == 0) continue;
      const double moved = rule.misplaced(mine, theirs, width, dx, dy);
      if (moved < best) {
        best = moved;
        verdict.moved_x = dx;
        verdict.moved_y = dy;
      }
      verdict.self_moved += rule.misplaced(mine, mine, width, dx, dy) / 8;
    }
  }
  const bool scattered = verdict.in_place > kInPlaceFloor && verdict.in_place > tolerance.in_place * verdict.self_moved;
  const Window square = busiest_window(disagrees, width, tolerance.region);
  const bool square_differs = square.count >= 0 && square.count == tolerance.region * tolerance.region;
  const Window busiest = busiest_window(disagrees, width, tolerance.window);
  const double window_area = static_cast<double>(tolerance.window) * tolerance.window;
  verdict.window_peak = busiest.count < 0 ? 0 : busiest.count / window_area;
  const bool window_differs = busiest.count >= 0 && busiest.count >= tolerance.window_share * window_area;
  verdict.region = square_differs || window_differs;

  const double our_light = rule.brightness(ours), peer_light = rule.brightness(peer);
  const double darker = std::min(our_light, peer_light), brighter = std::max(our_light, peer_light);
  const bool alike = brighter == darker || brighter < tolerance.brightness * darker;
  verdict.brightness = our_light > 0 ? peer_light / our_light : peer_light > 0 ? INFINITY : 1;
  const bool moved = verdict.moved_x != 0 || verdict.moved_y != 0;
  verdict.agree = verdict.share <= tolerance.share && !scattered && !moved && !verdict.region && alike;

  char reason[400];
  if (verdict.share > tolerance.share) {
    std::snprintf(reason, sizeof reason,
                  "the pictures differ in %.2f %% of the pixels either side drew, where %.2f %% may (a pixel "
                  "differs when no pixel within %d of it on the other side is within %d, %d and %d steps of "
                  "red, green and blue)",
                  verdict.share * 100, tolerance.share * 100, tolerance.reach, rule.steps[0], rule.steps[1],
                  rule.steps[2]);
  } else if (scattered) {
    std::snprintf(reason, sizeof reason,
                  "the pictures differ in place in %.2f %% of the pixels either side drew, %.2f times as many as "
                  "ours differs from itself moved by a pixel, where %.2f times may: the peer's pixels lie near "
                  "ours but not where ours do",
                  verdict.in_place * 100, verdict.in_place / verdict.self_moved, tolerance.in_place);
  } else if (moved) {
    std::snprintf(reason, sizeof reason,
                  "the peer's picture lies (%d, %d) pixels (right, down) from ours: moved back it differs in "
                  "%.2f %% of the pixels either side drew, in place in %.2f %%",
                  verdict.moved_x, verdict.moved_y, best * 100, verdict.in_place * 100);
  } else if (square_differs) {
    std::snprintf(reason, sizeof reason,
                  "the pictures differ in every pixel of the %d x %d square at (%d, %d): one side drew there "
                  "what the other did not, or drew it otherwise",
                  tolerance.region, tolerance.region, square.x, square.y);
  } else if (window_differs) {
    std::snprintf(reason, sizeof reason,
                  "the pictures differ in %.0f %% of the pixels of the %d x %d square at (%d, %d), where less than "
                  "%.0f %% may: one side drew there what the other did not, or drew it otherwise",
                  verdict.window_peak * 100, tolerance.window, tolerance.window, busiest.x, busiest.y,
                  tolerance.window_share * 100);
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
    far.window_peak = std::max(far.window_peak, verdict.window_peak);
    if (std::abs(std::log(verdict.brightness)) > std::abs(std::log(far.brightness))) far.brightness = verdict.brightness;
  }
  char window[48] = "";
  if (tolerance.window > 0) std::snprintf(window, sizeof window, " window %.1f %%", far.window_peak * 100);
  char line[240];
  std::snprintf(line, sizeof line, "picture %s differ %.2f %%%s brightness %.2f", name.c_str(), far.share * 100, window,
                far.brightness);
  note_outputs(name, line);
  return verdict;
}
