// From the process entry to the first screen: the project settings, the
// runtime's start-up, then game_main, which prepares what every screen
// shares (screen mode, arrays, text tables, media, profile) and hands over to
// the first-start language choice and the title. The chain of screens
// returns to game_main only at the end of the game, which then ends the
// program.
#pragma once

// Takes the command line's text (which may be command_line's own buffer),
// writes the project settings, starts the runtime as "vesk", clears the error
// record, runs game_main and ends the program.
[[noreturn]] void app_entry(const char* command_line_text);
// The game; ends the program through the end statement.
[[noreturn]] void game_main();
// game_main's preparation before the profile: device name, screen mode,
// arrays, text tables and media.
void set_up_game();
// The project settings app_entry writes: 320 x 240 at 60 frames per second,
// input grabbed, full screen.
void apply_project_settings();
