// The celebration of a solved puzzle: rotating stars that drift down and to
// the left across the play screen, coming back at the right edge and again
// from above, until the next puzzle is loaded (which empties star_list).
#pragma once

// Appends one star above the screen (y -260..-20) at x 0..340.
void spawn_star();

// Draws every star rotated about its centre and moves it on.
void update_stars();
