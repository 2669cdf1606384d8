// The runtime's shutdown writes back what the program changed: on the
// handheld the process is replaced by the menu program before any exit-time
// destructor could do it.
#pragma once

// Saves the global INI document when changed, and writes the line file back
// when changed (the line file is then deselected).
void write_back_changed_files();
