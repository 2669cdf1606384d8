// Whether a peer drew what ours drew: two RGB565 pictures of the same size
// compared pixel by pixel, colour as well as coverage.
//
// Two pixel values match when both are the empty colour (what the picture
// was cleared to: nothing drawn there), or neither is and each channel lies
// at most `steps` of its own steps apart (red and blue have 32, green 64).
// A pixel agrees when each side's value there matches the other side's at
// that pixel or at one within `reach` pixels across and down: with a reach of
// 1, an edge or a texel boundary may fall one pixel apart. Pictures that
// cover the whole screen have no empty colour. The verdict is on the share of
// the pixels either side drew that do not agree.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using Picture = std::vector<uint16_t>;

struct PictureTolerance {
  std::optional<uint16_t> empty;  // the colour of a pixel nobody drew, if any
  int steps;                      // how far a channel may lie apart
  int reach;                      // how far apart matching pixels may lie
  double share;                   // of the pixels either side drew, how many may disagree
};

// Tells the ratio lines whether comparison NAME's pictures (`width` pixels a
// row) agree, and when not, by how much; answers the share that disagrees.
double judge_pictures(const std::string& name, const Picture& ours, const Picture& peer, int width,
                      const PictureTolerance& tolerance);
