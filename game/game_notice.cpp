#include "game/game_notice.h"

#include "game/dialog_overlay.h"
#include "game/frame_routines.h"
#include "game/game_state.h"
#include "runtime/core/string_concat.h"
#include "runtime/media/draw_commands.h"
#include "runtime/media/input_commands.h"

namespace {

// The screen's frame while notices are told over it.
constexpr int32_t frame_sprite = 990;

struct Posted {
  float notice, puzzle;
};
// At most one notice of each kind waits (game_notice.h).
constexpr int queue_size = static_cast<int>(notice_count);
Posted posted[queue_size];
int waiting = 0;
String shown;

bool names_a_puzzle(float notice) { return notice == notice_puzzle_damaged || notice == notice_puzzle_saved; }
bool is_failed_save(float notice) {
  return notice == notice_profile_not_saved || notice == notice_profile_unreadable_not_saved;
}
// The notices of a fault carry the dialogs' warning sign.
bool is_fault(float notice) {
  return notice != notice_puzzle_saved && notice != notice_no_previous_puzzle && notice != notice_no_next_puzzle;
}

String part(const Posted& p, float n) { return language_text(game.notice_texts, 3 * p.notice + n, notice_language_offset); }

void drop(int i) {
  for (int j = i + 1; j < waiting; ++j) posted[j - 1] = posted[j];
  waiting -= 1;
}

// A player's answer: pressed once every action key and the touch were let
// go, then let go again.
struct Answer {
  bool all_let_go = false;
  bool touched_ok = false;  // the touch was put down on "OK"
  bool given = false;
};

// One frame's input: true once the notice is answered and let go.
bool answered(Answer& a) {
  float x = 0, y = 0, button1 = 0, button2 = 0;
  read_mouse(x, y, button1, button2);
  const bool key = any_action_key() == 1;
  const bool touch = button1 == 1;
  if (a.given) return !key && !touch;
  if (!a.all_let_go) {
    a.all_let_go = !key && !touch;
    return false;
  }
  if (key) a.given = true;
  if (touch && !a.touched_ok) a.touched_ok = touch_on_ok(x, y);
  if (!touch && a.touched_ok) {
    a.touched_ok = false;
    a.given = touch_on_ok(x, y);
  }
  return a.given && !key && !touch;
}

// Shows the first notice over the frame until the player has answered it.
void tell_first() {
  const Posted p = posted[0];
  const String lines[2] = {names_a_puzzle(p.notice) ? part(p, 1) + p.puzzle : part(p, 1), part(p, 2)};
  shown = part(p, 0);
  for (const String& line : lines) {
    if (line.get_length() > 0) shown = shown + " / " + line;
  }
  Answer answer;
  do {
    draw_sprite(frame_sprite, 0, 0);
    draw_message_box(part(p, 0), lines[0], lines[1], is_fault(p.notice));
    show_canvas();
  } while (!answered(answer));
}

}  // namespace

void post_notice(float notice, float puzzle) {
  if (!names_a_puzzle(notice)) puzzle = 0;
  for (int i = waiting - 1; i >= 0; --i) {
    const Posted& p = posted[i];
    if (p.notice == notice && p.puzzle == puzzle) return;
    if (names_a_puzzle(notice) && names_a_puzzle(p.notice) && p.puzzle != puzzle) drop(i);
  }
  // Failed saves first, in the order they came.
  int at = waiting;
  if (is_failed_save(notice)) {
    at = 0;
    while (at < waiting && is_failed_save(posted[at].notice)) ++at;
  }
  for (int j = waiting; j > at; --j) posted[j] = posted[j - 1];
  posted[at] = {notice, puzzle};
  waiting += 1;
}

void tell_notices() {
  if (waiting == 0) return;
  grab_sprite(frame_sprite, 0, 0, 320, 240);
  while (waiting > 0) {
    tell_first();
    drop(0);
  }
  shown = String();
  draw_sprite(frame_sprite, 0, 0);
}

const String& shown_notice() { return shown; }

void clear_notices() {
  waiting = 0;
  shown = String();
}
