/*
 * Draws a sorted copy of the puzzle records frame after frame until leave_screen is set. The sort
 * works in game.record_copy, so game.records keeps its order by puzzle number.
 */
#include "game/records_table.h"

#include "game/frame_routines.h"
#include "game/game_state.h"
#include "game/text_routines.h"
#include "runtime/media/draw_commands.h"
#include "runtime/media/input_commands.h"

namespace {

constexpr float listed = 96;  // puzzles 1..96
constexpr float rows = 24;

// Copies records 1..999 and sorts entries 1..96 of the copy: 1000 passes of
// neighbour exchanges, each through entry 0.
void sort_record_copy() {
  for (float i = 1; i <= 999; ++i) at(game.record_copy, i) = at(game.records, i);
  // Each pass carries the largest remaining value to the end, so 95 passes would already sort 96
  // entries.
  for (int pass = 0; pass < 1000; ++pass) {
    for (float j = 1; j < listed; ++j) {
      if (at(game.record_copy, j) <= at(game.record_copy, j + 1)) continue;
      at(game.record_copy, 0) = at(game.record_copy, j);
      at(game.record_copy, j) = at(game.record_copy, j + 1);
      at(game.record_copy, j + 1) = at(game.record_copy, 0);
    }
  }
}

void draw_table() {
  for (float r = 1; r <= rows; ++r) {
    const float y = 10 * r - 10;
    for (float pair = 0; pair < 4; ++pair) {
      // Ranks run down the columns: r 3 in pair 2 is rank 3 + 24 * 2 = 51, drawn at x 170 and y
      // 20.
      const float rank = r + rows * pair;
      draw_small_text(10 + 80 * pair, y, String(rank));
      draw_small_text(30 + 80 * pair, y, String(at(game.record_copy, rank)));
    }
  }
}

}  // namespace

void show_records_table() {
  while (game.leave_screen == 0) {
    draw_rect(0, 0, 320, 240, 0xFFFFFF);
    if (is_key_pressed(1) != 0) game.leave_screen = 1;
    sort_record_copy();
    draw_table();
    present_frame();
  }
}
