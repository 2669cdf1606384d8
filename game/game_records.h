// The records of the game's four lists (pads, sliders, celebration stars and
// the title's falling blocks). Every field is a float32, as every number of
// the game is. Each type copies itself field by field with its `assign`
// (destination, source) → destination, which the record arrays use to move
// elements around; destination and source may be the same record.
#pragma once

struct PadRecord {
  float x;       // column 0 .. 15
  float y;       // row 0 .. 11
  float colour;  // 1 yellow, 2 blue, 3 green, 4 pink

  static PadRecord& assign(PadRecord& destination, const PadRecord& source) { return destination = source; }
};

struct TitleBlock {
  float x;
  float y;
  float sprite;     // 201 .. 205
  float speed;      // pixels per frame
  float remaining;  // pixels still to fall

  static TitleBlock& assign(TitleBlock& destination, const TitleBlock& source) { return destination = source; }
};

struct StarParticle {
  float x;
  float y;
  float speed;
  float kind;   // drawn as sprite 500 + kind
  float angle;  // degrees
  float spin;   // degrees per frame

  static StarParticle& assign(StarParticle& destination, const StarParticle& source) {
    return destination = source;
  }
};

struct SliderRecord {
  float x;          // column
  float y;          // row
  float kind;       // 5 .. 8: the pad colour + 4
  float start_x;
  float start_y;
  float moving;     // 1 while sliding
  float direction;  // 0 none, 1 right, 2 down, 3 left, 4 up

  static SliderRecord& assign(SliderRecord& destination, const SliderRecord& source) {
    return destination = source;
  }
};
