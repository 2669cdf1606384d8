// Notices: what the game tells the player without asking a question: a file
// it found damaged or cannot read, a save that did not hold, a puzzle saved,
// a puzzle that is not there. A notice is a message in the dialog box, at
// the dialogs' place over the frame of whatever screen runs: a title in the
// box's bar, up to two lines, and "OK" (dialog_overlay.h). No screen has a
// place of its own that nothing else needs (the board fills the play screen
// and the editor), so a notice waits for its answer, as a dialog does.
//
// present_frame tells the notices that wait before it shows the screen's
// frame: in frames of their own, each until the player answers it (an action
// key pressed after every action key and the touch were let go, or a touch
// lifted on "OK" that was put down there), then until that key or touch is
// let go. Nothing of the screen underneath runs meanwhile, so no key or
// touch of the player's acts on a screen that a notice covers; then the
// screen's frame shows whole again.
//
// The notices that wait are told in the order they were posted, except that
// a failed save is told first. One already waiting is not posted again, and
// one that names a puzzle takes the place of those that name another (the
// player has moved on): nothing is told about a puzzle long left, and at
// most one notice of each kind waits. The text is taken from notice_texts
// in the language in force when it is drawn; the notices that name a puzzle
// have its number at the end of their first line.
#pragma once

#include "runtime/core/string_type.h"

// The notices. Their texts are notice_texts[3 x notice + part] in English
// (part 0 the title, 1 and 2 the lines), notice_language_offset further on
// in German.
inline constexpr float notice_profile_damaged = 0;
inline constexpr float notice_puzzle_damaged = 1;  // + the puzzle's number
inline constexpr float notice_profile_not_saved = 2;
inline constexpr float notice_puzzle_saved = 3;  // + the puzzle's number
inline constexpr float notice_no_previous_puzzle = 4;
inline constexpr float notice_no_next_puzzle = 5;
inline constexpr float notice_profile_unreadable = 6;
inline constexpr float notice_profile_unreadable_not_saved = 7;  // a save refused: the profile could not be read
inline constexpr float notice_count = 8;
inline constexpr float notice_language_offset = 3 * notice_count;

void post_notice(float notice, float puzzle = 0);
// Tells every notice that waits, over the frame in the canvas, which is
// back in the canvas afterwards; present_frame calls it first.
void tell_notices();
// The notice being told in this frame, its title and lines joined by " / "
// as the player reads them; empty when none.
const String& shown_notice();
// Forgets every notice, as at the start of a session.
void clear_notices();
