// The first-start language choice: English or German by one of two flags,
// before the title is shown for the first time. The choice is written to
// the profile at once, so it is kept even when the player leaves before
// anything else writes the profile.
#pragma once

// Returns when the player has confirmed a language, leaving it in `language`.
void run_language_select();
