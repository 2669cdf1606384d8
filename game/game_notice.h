// Notices: what the game tells the player without asking a question: a file
// it found damaged, a save that did not hold, a puzzle saved, a puzzle that
// is not there. A notice is one line of font 0 in a small box of the dialog's
// colours, centred at the bottom of the screen (at the top on the screens
// whose bottom rows are choices: they ask for it in each frame), drawn by
// present_frame over whatever screen runs, for notice_frames frames. Nothing
// waits for it: keys and touches act on the screen underneath as before.
//
// Notices take their turn in the order they were posted; one that is already
// waiting or shown is not posted again, so a fault found twice in a row is
// told once. The text is taken from notice_texts in the language in force
// when it is drawn; the notices that name a puzzle end with its number.
#pragma once

#include "runtime/core/string_type.h"

// The notices, as their English index in notice_texts (the German text is
// 10 further on).
inline constexpr float notice_profile_damaged = 0;
inline constexpr float notice_puzzle_damaged = 1;  // + the puzzle's number
inline constexpr float notice_profile_not_saved = 2;
inline constexpr float notice_puzzle_saved = 3;  // + the puzzle's number
inline constexpr float notice_no_previous_puzzle = 4;
inline constexpr float notice_no_next_puzzle = 5;

inline constexpr float notice_frames = 180;  // three seconds

void post_notice(float notice, float puzzle = 0);
// Draws the notice whose turn it is into the canvas and counts its frame;
// present_frame calls it once per frame, before the frame is shown.
void draw_notice();
// The text drawn by the last draw_notice (empty when it drew none): what the
// player is shown.
const String& shown_notice();
// The notice of this frame stands at the top of the screen; the next frame's
// at the bottom again unless it asks too.
void place_notice_at_top();
// Where the box of a text stands, at the top of the screen or at the
// bottom: left, top, width, height in pixels.
struct NoticeBox {
  float x, y, w, h;
};
NoticeBox notice_box(const String& text, bool top);
// Forgets every notice, as at the start of a session.
void clear_notices();
