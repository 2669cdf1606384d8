/*
 * Moves the sliders over game.board and keeps the move count, the covered pads and the undo cells
 * in step with them. The scan fills slider_list and pad_list from the board; from then on the
 * slider records hold the positions, and the board shows which cells block. A wish becomes an
 * accepted direction, then a moving slider, which advance takes one cell further per frame until
 * it rests and is written back. Drawing and the stop sound go through slide_output.
 */
#include "game/slide_rules.h"

#include "game/game_output.h"
#include "game/game_state.h"
#include "runtime/media/draw_commands.h"

namespace {

void play_stop_sound() { game_output.play_sound(1, 0, game.music_volume * 0.5f); }

float& cell(float col, float row) { return at(game.board, col, row); }

// Removes element 0 until the list is empty, the way lists shrink in the game.
template <class T>
void empty_list(RecordArray<T>& list) {
  while (list.size1 > 0) {
    // Shifts the later elements down by one, then drops the last, which is now a duplicate.
    for (int32_t i = 0; i < list.size1 - 1; ++i) list.copy_element(i, i + 1, T::assign);
    list.resize(list.size1 - 1, list.size2, list.size3, list.size4);
  }
}

bool is_free(float kind) { return kind < cell_yellow_slider; }

void stop(SliderRecord& s) {
  s.moving = 0;
  s.direction = dir_none;
  slide_output.stop_sound();
}

// Moves the slider one cell, leaving 0 behind.
void step(SliderRecord& s, float dx, float dy) {
  cell(s.x, s.y) = cell_space;
  s.x += dx;
  s.y += dy;
  // The undo end follows every step, so it names the slider's current cell even before the slide
  // is over.
  game.undo_end_x = s.x;
  game.undo_end_y = s.y;
}

// Stays on the edge column or row: the last cell reached is where it is.
void hold(const SliderRecord& s) {
  game.undo_end_x = s.x;
  game.undo_end_y = s.y;
}

// The stop test first, then the step test on the same next cell.
void advance(SliderRecord& s) {
  // Both tests use the same next cell, so a slider on row 2 with row 1 free stops and still steps,
  // coming to rest on row 1. With row 1 blocked it stops on row 2.
  if (s.direction == dir_up) {
    const float next = cell(s.x, s.y - 1);
    if (!is_free(next) || s.y == 2) stop(s);
    if (is_free(next)) step(s, 0, -1);
  } else if (s.direction == dir_right) {
    const float next = cell(s.x + 1, s.y);
    if (!is_free(next) || s.x >= 14) stop(s);
    // On column 15 the slider holds its place instead of stepping off the board; row 11 does the
    // same below.
    if (is_free(next)) s.x < 15 ? step(s, 1, 0) : hold(s);
  } else if (s.direction == dir_down) {
    const float next = cell(s.x, s.y + 1);
    if (!is_free(next) || s.y >= 10) stop(s);
    if (is_free(next)) s.y < 11 ? step(s, 0, 1) : hold(s);
  } else if (s.direction == dir_left) {
    const float next = cell(s.x - 1, s.y);
    if (!is_free(next) || s.x == 1) stop(s);
    if (is_free(next)) step(s, -1, 0);
  }
}

}  // namespace

SlideOutput slide_output{draw_sprite, play_stop_sound};

void reset_puzzle_state() {
  empty_list(game.slider_list);
  empty_list(game.pad_list);
  empty_list(game.star_list);
  for (int32_t row = 0; row <= 11; ++row) {
    float* cells = board_row(row);
    for (int32_t col = 0; col <= 15; ++col) cells[col] = cell_space;
  }
}

void add_pad(float x, float y, float colour) { game.pad_list.append(PadRecord{x, y, colour}); }

void add_slider(float x, float y, float kind) { game.slider_list.append(SliderRecord{x, y, kind, x, y, 0, 0}); }

void scan_board_cell(float col, float row) {
  const float kind = cell(col, row);
  if (kind >= cell_yellow_pad && kind <= cell_pink_pad) {
    add_pad(col, row, kind);
    game.pad_count += 1;
  } else if (kind >= cell_yellow_slider && kind <= cell_pink_slider) {
    add_slider(col, row, kind);
    game.slider_count += 1;
  }
}

void accept_direction(SlideControl& c) {
  c.accepted_dir = dir_none;
  if (c.cursor_col < 0 || c.cursor_row <= 0 || c.wanted_dir <= 0) return;
  c.accept_col = c.cursor_col;
  c.accept_row = c.cursor_row;
  const float col = c.cursor_col, row = c.cursor_row;
  const float wanted = c.wanted_dir;
  // Row 0 holds space in a puzzle file and would count as free, so going up from row 1 needs its
  // own refusal.
  const bool free = wanted == dir_right  ? is_free(cell(col + 1, row))
                    : wanted == dir_down ? is_free(cell(col, row + 1))
                    : wanted == dir_left ? is_free(cell(col - 1, row))
                    : wanted == dir_up   ? is_free(cell(col, row - 1)) && row > 1
                                         : false;
  if (free) c.accepted_dir = c.wanted_dir;
}

void start_slide(SlideControl& c) {
  if (c.slide_start != 1) return;
  // If no slider is on the acceptance cell, slide_start stays 1 and the search is repeated at the
  // next call.
  for (int32_t i = 0; i < game.slider_list.size1; ++i) {
    SliderRecord& s = at(game.slider_list, static_cast<float>(i));
    if (s.x != c.accept_col || s.y != c.accept_row) continue;
    s.moving = 1;
    s.direction = c.accepted_dir;
    game.move_count += 1;
    game.undo_start_x = s.x;
    game.undo_start_y = s.y;
    c.wanted_dir = c.slider_selected = c.slide_start = c.accepted_dir = 0;
    return;
  }
}

void count_covered_pads() {
  game.covered_pads = 0;
  for (int32_t i = 0; i < game.pad_list.size1; ++i) {
    const PadRecord& p = at(game.pad_list, static_cast<float>(i));
    slide_output.draw(whole(114 + p.colour), whole(p.x * 20), whole(p.y * 20));
    // A slider's kind is its pad's colour plus 4, so a yellow pad (1) needs a 5 on its cell.
    // Moving sliders are not on the board and do not count; one that comes to rest in step_sliders
    // is counted in the next frame.
    if (cell(p.x, p.y) == p.colour + 4) game.covered_pads += 1;
  }
}

void step_sliders() {
  for (int32_t i = 0; i < game.slider_list.size1; ++i) {
    SliderRecord& s = at(game.slider_list, static_cast<float>(i));
    if (s.moving == 1) advance(s);
    slide_output.draw(whole(114 + s.kind), whole(s.x * 20), whole(s.y * 20));
    // Written back only after the move, so the cell blocks other sliders from here on, including
    // those later in this loop.
    if (s.moving == 0 && s.direction == dir_none) cell(s.x, s.y) = s.kind;
  }
}

// Without the second test a board with no sliders would count as solved, 0 being equal to 0.
bool puzzle_solved() { return game.covered_pads == game.slider_count && game.slider_count > 0; }

void undo_last_slide() {
  for (int32_t i = 0; i < game.slider_list.size1; ++i) {
    SliderRecord& s = at(game.slider_list, static_cast<float>(i));
    if (s.x != game.undo_end_x || s.y != game.undo_end_y) continue;
    cell(s.x, s.y) = cell_space;
    s.x = game.undo_start_x;
    s.y = game.undo_start_y;
    cell(s.x, s.y) = s.kind;
    // The loop goes on after a match, but cell 0, 0 lies under the top bar, where no slider of a
    // puzzle file can be, so no further slider matches.
    game.undo_end_x = 0;
    game.undo_end_y = 0;
    game.move_count -= 1;
    slide_output.stop_sound();
  }
}

void clear_undo_cells() { game.undo_start_x = game.undo_start_y = game.undo_end_x = game.undo_end_y = 0; }
