// Where archive members are written out as files when a resolver is asked
// for a file (keep_in_memory 0). No command of the runtime asks: music and
// sound effects play from memory, so nothing unpacked is written while a
// program runs; the archive tools use it.
//
// The handheld writes them to the SD card, "/mnt/sd/". A PC makes a private
// folder on first use (mkdtemp, mode 0700) so no other user can see or
// replace the files, and removes it at shutdown.
#pragma once

// The folder, ending in '/'; null when it cannot be made.
const char* extraction_folder();

// Removes the PC's private folder and whatever is left in it (called by the
// runtime's shutdown once the resolver contexts are gone). The next
// extraction makes a new one. Does nothing on the handheld.
void remove_extraction_folder();
