// Whether a peer drew what ours drew: two RGB565 pictures of the same size
// compared pixel by pixel, colour as well as coverage, where each picture put
// what it drew, and as a whole by their brightness, each measured against the
// pictures' own range.
//
// A channel's tolerance is `steps` of its full scale (red and blue have 32
// steps, green 64), scaled to the range that channel takes in ours, from its
// darkest value to its brightest (never the peer's, whose stray pixels would
// otherwise widen what it is judged by) and rounded, but never below one
// step, the pictures' quantisation: a picture whose red lies between 19 and
// 23 of 31 is held to a step, where a picture of the full range may lie 4
// steps apart. A `steps` of 0 asks for equal values.
//
// Two pixel values match when both are the empty colour (what the picture
// was cleared to: nothing drawn there), or neither is and each channel lies
// within its tolerance. A pixel agrees when each side's value there matches
// the other side's at that pixel or at one within `reach` pixels across and
// down: with a reach of 1, an edge or a texel boundary may fall one pixel
// apart. Pictures that cover the whole screen have no empty colour.
//
// The reach forgives an edge a pixel apart here and there, not a picture
// moved as a whole: the peer's picture must lie where ours does. Of the
// pixels either side drew, the share whose values do not match at the same
// place (reach 0) must be no larger than with the peer's picture moved by one
// pixel in any of the eight directions. A picture moved by a pixel or more
// matches better moved back: at least by the strip it left behind, and in a
// picture of fine detail by most of its pixels.
//
// Nor does the reach forgive every pixel at once: where more than 1 % of the
// pixels either side drew do not match in place, that share may be at most
// `in_place` times the share by which ours differs from itself moved by a
// pixel (in the mean over the eight directions). A picture whose pixels were
// each taken from a neighbour, or drawn at a lower resolution, differs in
// place nearly as much as ours moved does; a peer whose edges round apart
// here and there, far less.
//
// Where `region` is above 0, a square of `region` x `region` pixels that all
// disagree is another picture however small a share it is: a triangle drawn
// on one side only, or drawn in other colours, where edges that round apart
// leave lines of disagreeing pixels a pixel or two wide.
//
// Where `window` is above 0, a square of `window` x `window` pixels of which
// a share of `window_share` or more disagree is another picture too: a patch
// drawn in other colours or left out. A patch laid over a textured picture
// still agrees in the pixels whose neighbourhood holds its colour, so it
// leaves no square that disagrees throughout; but it leaves most of a window
// disagreeing, where lines of rounding differences a pixel or two wide, even
// crossing, leave a share of it well below that.
//
// A picture's brightness is the mean, over the pixels it drew, of its three
// channels each as a share of full scale. A picture darker or brighter than
// the other by a factor of `brightness` or more is another picture however
// near its pixels lie: a black or a half-bright copy of a dim picture stays
// within a step of it at most pixels.
//
// The verdict: the share of the pixels either side drew that do not agree is
// at most `share`, the pixels that do not match in place are no more than
// `in_place` allows, the peer's picture lies where ours does, no window
// disagrees, and the brightnesses lie within the factor. After the ratio
// lines a comparison judged this way prints the largest share, the largest
// share of a window (where a window rule holds) and the brightness farthest
// from ours over its rounds:
//
//   picture NAME differ SHARE % brightness RATIO
//   picture NAME differ SHARE % window WINDOW % brightness RATIO
//
// RATIO the peer's brightness over ours.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using Picture = std::vector<uint16_t>;

struct PictureTolerance {
  std::optional<uint16_t> empty;  // the colour of a pixel nobody drew, if any
  int steps;                      // how far a channel may lie apart, at full scale
  int reach;                      // how far apart matching pixels may lie
  double share;                   // of the pixels either side drew, how many may disagree
  double brightness = 2;          // the factor the brightnesses must stay within
  int region = 0;                 // the side of a square of disagreeing pixels that refuses (0: none does)
  double in_place = INFINITY;     // how many pixels may not match in place, over ours moved by a pixel
  int window = 0;                 // the side of a square whose disagreeing share may refuse (0: none does)
  double window_share = 1;        // the share of a window's pixels that refuses when they disagree
};

struct PictureVerdict {
  bool agree;
  double share;       // of the pixels either side drew, the share that disagrees
  double brightness;  // the peer's brightness over ours (1 when neither drew any light)
  int moved_x = 0, moved_y = 0;  // the move of the peer's picture that matches ours best (0, 0: none)
  bool region = false;           // a square of `region` pixels a side disagrees, or a window too much
  double window_peak = 0;        // the largest share of a window's pixels that disagree
  double in_place = 0;           // of the pixels either side drew, the share that does not match in place
  double self_moved = 0;         // ours against itself moved by a pixel: the share that does not match, in the mean
};

// Tells the ratio lines whether comparison NAME's pictures (`width` pixels a
// row) agree, and when not, why, and how close they came; answers the
// verdict.
PictureVerdict judge_pictures(const std::string& name, const Picture& ours, const Picture& peer, int width,
                              const PictureTolerance& tolerance);
