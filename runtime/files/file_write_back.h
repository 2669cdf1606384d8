// The runtime's shutdown writes back what the program changed: on the
// handheld the process is replaced by the menu program before any exit-time
// destructor could do it.
#pragma once

// Saves the global INI document when changed, and writes the line file back
// when changed (the line file is then deselected): false when either did not
// reach the disk (its line says why).
bool write_back_changed_files();
