// The main menu: "Start Game", "Options" and "Exit" over the falling blocks
// of the title logo, with the menu music. It runs the puzzle select or the
// options inside its own call; "Exit" returns, and so does the menu once the
// screens it called have returned at the end of the game.
//
// It also holds the menu fields that the menu-like screens (main menu,
// options, language select, how to play) share as program-wide values.
#pragma once

struct MenuFields {
  float menu_row = 0;     // highlighted row
  float menu_hover = 0;   // item under the held pointer (1-based), 0 none
  float menu_choice = 0;  // chosen item (1-based), 0 none
  float press_latch = 0;  // 1 from a touch until its release has been handled
};
extern MenuFields menu;

// Takes a choice the play screen left in pending_menu_choice at once,
// without showing a frame.
void run_main_menu();
