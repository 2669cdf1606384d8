// The title: the game's name built from the 31 x 7 bitmap of the DATA table,
// each set pixel a small block that drops from above the screen and lands in
// its place, so that the blocks form a slanted logo behind the main menu.
// The title is also the way to the main menu: start-up, the play screen and
// the options reach the menu through run_title_logo.
#pragma once

// Builds the logo anew, then runs the main menu; returns when it returns.
void run_title_logo();

// Reads the title bitmap from the DATA table, sets key_delay to 30 and
// replaces title_block_list with one falling block per set pixel.
void build_title_logo();

// Appends one block that comes to rest at (x, y + 300) after a random delay.
void spawn_title_block(float x, float y);

// Draws every block's shadow, then every block, and moves each falling block
// on by its speed. The main menu calls it once per frame.
void update_title_blocks();
