// How to play: the rules as a looping demonstration on a white page. A small
// field holds three sliders, three pads and a wall column; a selection cursor
// walks to each slider in turn, shows the direction it pushes, and the slider
// slides one cell every second frame until it rests on its pad. The texts
// below the field are English or German by `language`. An action key or a
// touch (lifted anywhere) leaves, once the 30-frame delay after entry, which
// counts down twice per frame here, has run out.
//
// The demonstration runs on a clock of frames: -50 on entry, so the first
// cycle waits 50 frames longer before the cursor moves; after 600 it starts
// again from 0.
#pragma once

// The demonstration's clock, the sliders' offsets in pixels from their
// starting cells, and a step counter for each offset.
struct HowToPlayFields {
  float clock = -50;
  float pink_x = 0;
  float green_y = 0;
  float green_x = 0;
  float yellow_x = 0;
  float pink_x_steps = 0;
  float green_y_steps = 0;
  float green_x_steps = 0;
  float yellow_x_steps = 0;
};
extern HowToPlayFields how_to_play;

// The selection cursor at a clock value: sprite 101 + direction and where
// its 36 x 36 frame is drawn, 8 pixels up and left of the 20 x 20 cell it
// surrounds.
struct DemoCursor {
  float sprite;
  float x;
  float y;
};
DemoCursor demo_cursor(float clock);

// Runs the screen until the player leaves; returns with key_delay 30 and
// leave_screen 0, so that the calling options screen goes on without taking
// the same press.
void run_how_to_play();
