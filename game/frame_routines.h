// What every screen does once per frame: end the frame, and let the two
// volume keys change the music volume.
#pragma once

// Ends the frame: the notices that wait are told over it first, in frames
// of their own (game_notice.h); then show_canvas.
void present_frame();
// Shows the canvas: on "DESKTOP" the 320 x 240 frame is first drawn doubled
// over the 640 x 480 screen; then the runtime presents it and waits for the
// frame deadline.
void show_canvas();
// Keys 201 and 209 raise and lower music_volume by 0.1 (one step per
// key_delay of 10 frames), kept within 0..1 and handed to the mixer every
// frame.
void handle_volume_keys();
