#include "game/game_notice.h"

#include "game/game_state.h"
#include "game/text_routines.h"
#include "runtime/core/string_concat.h"
#include "runtime/media/draw_commands.h"

namespace {

constexpr int32_t border_colour = 0x2C1618;  // the dialog box's border and text
constexpr int32_t fill_colour = 0xE9F2F4;    // and its page
constexpr float box_height = 22;
constexpr float padding = 6;
constexpr float margin = 2;  // from the edge of the screen
constexpr float language_offset = 10;

struct Posted {
  float notice, puzzle;
};
// Room for every notice at once: a notice is never waiting twice.
constexpr int queue_size = 8;
Posted posted[queue_size];
int waiting = 0;
float frames_shown = 0;  // of the first notice in the queue
String shown;
bool at_top = false;  // this frame's

bool names_a_puzzle(float notice) { return notice == notice_puzzle_damaged || notice == notice_puzzle_saved; }

String notice_text(const Posted& p) {
  String text = language_text(game.notice_texts, p.notice, language_offset);
  if (names_a_puzzle(p.notice)) text = text + p.puzzle;
  return text;
}

void drop_first() {
  for (int i = 1; i < waiting; ++i) posted[i - 1] = posted[i];
  waiting -= 1;
  frames_shown = 0;
}

}  // namespace

void post_notice(float notice, float puzzle) {
  for (int i = 0; i < waiting; ++i) {
    if (posted[i].notice == notice && posted[i].puzzle == puzzle) return;
  }
  if (waiting == queue_size) return;
  posted[waiting++] = {notice, puzzle};
}

void place_notice_at_top() { at_top = true; }

NoticeBox notice_box(const String& text, bool top) {
  const float w = text_width(text) + 2 * padding;
  return {static_cast<float>(whole((320 - w) / 2)), top ? margin : 240 - margin - box_height, w, box_height};
}

void draw_notice() {
  const bool top = at_top;
  at_top = false;  // the next frame asks again
  if (waiting > 0 && frames_shown >= notice_frames) drop_first();
  if (waiting == 0) {
    shown = String();
    return;
  }
  shown = notice_text(posted[0]);
  const NoticeBox box = notice_box(shown, top);
  draw_rect(whole(box.x), whole(box.y), whole(box.w), whole(box.h), border_colour);
  draw_rect(whole(box.x) + 1, whole(box.y) + 1, whole(box.w) - 2, whole(box.h) - 2, fill_colour);
  draw_text(box.x + padding, box.y + 3, shown, 0);
  frames_shown += 1;
}

const String& shown_notice() { return shown; }

void clear_notices() {
  waiting = 0;
  frames_shown = 0;
  shown = String();
}
