// Whether a peer drew what ours drew: two RGB565 pictures of the same size
// compared pixel by pixel.
//
// A pixel differs when one side drew it and the other left it empty (still
// the colour the picture was cleared to), or when both drew it and one of
// its channels lies more than the tolerance apart, counted in that channel's
// own steps (red and blue have 32, green 64). Pictures that cover the whole
// screen have no empty colour. The verdict is on the share of differing
// pixels among those either side drew.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using Picture = std::vector<uint16_t>;

struct PictureTolerance {
  std::optional<uint16_t> empty;  // the colour of a pixel nobody drew, if any
  int steps;                      // how far a channel may lie apart
  double share;                   // of the pixels either side drew, how many may differ
};

// Tells the ratio lines whether comparison NAME's pictures agree, and when
// not, by how much they differ; answers the share of differing pixels.
double judge_pictures(const std::string& name, const Picture& ours, const Picture& peer, const PictureTolerance& tolerance);
