/*
 * Plays a timed sliding-block demonstration in a loop until the player leaves. run_how_to_play
 * resets the shared state and repeats how_to_play_frame, which draws the field, advances the
 * clock, moves the sliders by the slides table and looks up the cursor in cursor_script. Both
 * tables run on that one clock, so a slide and the cursor step that introduces it must be retimed
 * together. The touch state lives in the shared `menu` fields.
 */
#include "game/how_to_play.h"

#include "game/frame_routines.h"
#include "game/game_state.h"
#include "game/main_menu.h"
#include "game/text_routines.h"
#include "runtime/media/draw_commands.h"
#include "runtime/media/input_commands.h"

HowToPlayFields how_to_play;

namespace {

constexpr int32_t white = 0xFFFFFF;
constexpr float background_sprite = 1100;
constexpr float cycle_end = 600;

// One slide: once the clock has passed `start`, its counter grows every
// frame, and every second frame the offset steps one cell, up to `end`.
struct DemoSlide {
  float start;
  float end;
  float HowToPlayFields::*offset;
  float HowToPlayFields::*steps;
};
// A resting place is the starting cell plus `end`: pink starts at x 60 and stops at 60 + 160 =
// 220, just left of the wall at 240. Ends are multiples of the 20-pixel step, since any other
// value would be overshot.
constexpr DemoSlide slides[] = {
    {95, 160, &HowToPlayFields::pink_x, &HowToPlayFields::pink_x_steps},       // right onto its pad, against the wall
    {215, 20, &HowToPlayFields::green_y, &HowToPlayFields::green_y_steps},     // down one cell
    {295, 160, &HowToPlayFields::green_x, &HowToPlayFields::green_x_steps},    // right, against the pink slider
    {375, 180, &HowToPlayFields::yellow_x, &HowToPlayFields::yellow_x_steps},  // right, against the wall
};

// The cursor's script: each entry holds until the clock reaches `until`.
struct CursorStep {
  float until;
  DemoCursor cursor;
};
// Entries must stay in rising order of `until`, because demo_cursor takes the first one still
// ahead of the clock.
constexpr CursorStep cursor_script[] = {
    {20, {101, 12, 72}},  {40, {101, 32, 72}},  {60, {101, 52, 72}},  {100, {102, 52, 72}}, {140, {101, 52, 72}},
    {160, {101, 32, 72}}, {180, {101, 32, 52}}, {220, {103, 32, 52}}, {240, {101, 32, 52}}, {260, {101, 32, 72}},
    {300, {102, 32, 72}}, {320, {101, 32, 72}}, {340, {101, 32, 92}}, {380, {102, 32, 92}},
};
constexpr DemoCursor last_cursor = {101, 32, 92};

struct PlacedText {
  float x;
  float y;
  const char* text;
};
constexpr PlacedText english_texts[] = {
    {130, 10, "How To Play"},
    {10, 144, "Select, then slide the blocks so that they all "},
    {10, 160, "sit on a pad of the same colour."},
    {10, 176, "Moving blocks only stop when they collide with"},
    {10, 192, "another block or a wall."},
};
constexpr PlacedText german_texts[] = {
    {120, 10, "Spielanleitung"},
    {10, 144, "Markiere und verschiebe einen Block, so dass"},
    {10, 160, "er auf einem gleichfarbigen Feld liegen bleibt."},
    {10, 176, "Ein rutschender Block kommt erst zum Stehen,"},
    {10, 192, "wenn er auf einen anderen Block oder eine"},
    {10, 208, "Mauer trifft."},
};

// Runs before and after handle_leaving in each frame. By these calls alone, the 30 set on entry
// reads 29 at the first test, 1 at the fifteenth and 0 at the sixteenth.
void count_down_delay() {
  if (game.key_delay > 0) game.key_delay -= 1;
}

void draw_field() {
  for (float i = 0; i <= 6; ++i) {
    for (float j = 0; j <= 1; ++j) draw_sprite(whole(background_sprite), whole(20 + 40 * i), whole(40 + 40 * j));
  }
  draw_sprite(118, 220, 80);   // pink pad
  draw_sprite(117, 200, 80);   // green pad
  draw_sprite(115, 220, 100);  // yellow pad
  draw_sprite(405, 240, 40);   // the wall column, top to bottom
  draw_sprite(406, 240, 60);
  draw_sprite(406, 240, 80);
  draw_sprite(402, 240, 100);
  const HowToPlayFields& h = how_to_play;
  draw_sprite(122, whole(60 + h.pink_x), 80);
  draw_sprite(121, whole(40 + h.green_x), whole(60 + h.green_y));
  draw_sprite(119, whole(40 + h.yellow_x), 100);
}

void advance_slides() {
  for (const DemoSlide& s : slides) {
    if (how_to_play.clock <= s.start) continue;
    float& steps = how_to_play.*s.steps;
    steps += 1;
    // The counter alternates between 1 and 0. Pink, with start 95, first moves at clock 97 and
    // reaches 160 after eight steps, at clock 111.
    if (steps <= 1) continue;
    steps = 0;
    float& offset = how_to_play.*s.offset;
    if (offset < s.end) offset += 20;
  }
}

void draw_texts() {
  if (game.language == 1) {
    for (const PlacedText& t : german_texts) draw_text(t.x, t.y, String(t.text), 0);
  } else {
    for (const PlacedText& t : english_texts) draw_text(t.x, t.y, String(t.text), 0);
  }
}

// An action key leaves once the delay is over; so does a touch latched after
// it, when lifted anywhere.
void handle_leaving() {
  read_mouse(game.pointer_x, game.pointer_y, game.pointer_button1, game.pointer_button2);
  game.action_pressed = any_action_key();
  if (game.action_pressed == 1 && game.key_delay == 0) game.leave_screen = 1;
  if (game.pointer_button1 == 1 && game.key_delay == 0 && menu.press_latch == 0) menu.press_latch = 1;
  if (game.pointer_button1 == 0 && menu.press_latch == 1 && game.key_delay == 0) {
    // menu_hover still holds the value set at the end of the last frame, which follows the latch
    // and not the pointer's position.
    if (menu.menu_hover == 1) game.leave_screen = 1;
    menu.press_latch = 0;
  }
  menu.menu_hover = menu.press_latch == 1 ? 1.0f : 0.0f;
  draw_text(290, 220, String("OK"), menu.menu_hover == 1 ? 1 : 0);
}

void how_to_play_frame() {
  handle_volume_keys();
  draw_rect(0, 0, 320, 240, white);
  count_down_delay();
  draw_field();
  how_to_play.clock += 1;
  // The field is already drawn, so a slider's step shows one frame later, while the cursor below
  // uses the new clock at once.
  advance_slides();
  const DemoCursor cursor = demo_cursor(how_to_play.clock);
  draw_sprite(whole(cursor.sprite), whole(cursor.x), whole(cursor.y));
  if (how_to_play.clock > cycle_end) {
    // Returns the sliders to their starting cells. The default clock of -50 would repeat the pause
    // made on entry, so it is replaced by 0.
    how_to_play = HowToPlayFields{};
    how_to_play.clock = 0;
  }
  draw_texts();
  handle_leaving();
  count_down_delay();
  present_frame();
}

}  // namespace

DemoCursor demo_cursor(float clock) {
  for (const CursorStep& step : cursor_script) {
    // The bound is exclusive: clock 20 already gives the second entry. Negative clocks give the
    // first, and 380 onwards falls through to last_cursor.
    if (clock < step.until) return step.cursor;
  }
  return last_cursor;
}

void run_how_to_play() {
  how_to_play = HowToPlayFields{};
  game.key_delay = 30;
  game.leave_screen = game.action_pressed = 0;
  menu.press_latch = menu.menu_hover = 0;
  while (game.leave_screen == 0) how_to_play_frame();
  game.key_delay = 30;
  game.leave_screen = 0;
}
