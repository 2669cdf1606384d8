// The options: eight rows on a white page. Language, Background Scroll,
// Control Type and Cursor Speed with their current values, then Clear
// Records, How To Play, Puzzle Editor and Exit. Exit writes the profile and
// starts the title anew, so this screen returns only when the whole chain of
// screens unwinds at the end of the game.
#pragma once

void run_options_menu();
