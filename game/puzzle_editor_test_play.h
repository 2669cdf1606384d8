// The editor's test play: the play screen in TEST MODE on the board being
// edited. The board (into editor_backup) and the puzzle number are kept
// aside when the test starts and put back when it ends, so that whatever the
// test does (slides, previous, next, restart) the editor gets its puzzle back
// and its next save writes that puzzle's own file.
#pragma once

// Keeps the board (columns 0..15, rows 0..12) and the puzzle number, forgets
// the last slide, sets key_delay to 30 and runs the play screen in TEST MODE;
// returns when the test has ended and the board is back.
void run_test_play();

// The lists emptied, then the board (rows 0..11) and the puzzle number as the
// test started. The play screen calls it when a test ends.
void restore_test_board();

// Restart during a test: a fresh play of the board the test started with.
void restart_test_play();
