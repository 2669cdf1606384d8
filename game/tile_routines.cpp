/*
 * Cuts a picture into sprites by way of the canvas, and draws rectangle outlines. The sheet is
 * drawn at the canvas origin and its tiles are grabbed from there, so loading overwrites what the
 * canvas showed. It also changes game.item_counter, game.pos_x and game.pos_y.
 */
#include "game/tile_routines.h"

#include <cstdint>

#include "game/game_state.h"
#include "runtime/media/draw_commands.h"
#include "runtime/media/media_loading.h"

namespace {
constexpr int32_t scratch_sheet_sprite = 1000;
constexpr int32_t transparent_colour = 0x8000FF;
}  // namespace

void load_tile_sheet(const String& file, float first_id, float count, float tile_w, float tile_h) {
  load_sprite(file, scratch_sheet_sprite);
  draw_rect(0, 0, 640, 480, transparent_colour);
  draw_sprite(scratch_sheet_sprite, 0, 0);
  float width = 0;
  float height = 0;
  get_sprite_size(scratch_sheet_sprite, width, height);
  game.item_counter = first_id;
  game.pos_x = 0;
  game.pos_y = 0;
  while (game.item_counter < first_id + count) {
    grab_sprite(whole(game.item_counter), whole(game.pos_x), whole(game.pos_y), whole(tile_w), whole(tile_h));
    game.item_counter += 1;
    game.pos_x += tile_w;
    // With a width of 64 and tiles of 22, x = 44 is past 42, so a row holds two tiles.
    if (game.pos_x > width - tile_w) {
      game.pos_x = 0;
      game.pos_y += tile_h;
    }
  }
}

void draw_outline_rect(float x, float y, float w, float h, float r, float g, float b) {
  // Red goes in the low byte: (255, 128, 0) gives 0x0080FF.
  const int32_t colour = (whole(r) & 255) | (whole(g) & 255) << 8 | (whole(b) & 255) << 16;
  const int32_t x1 = whole(x), x2 = whole(x + w), y1 = whole(y), y2 = whole(y + h);
  draw_line(x1, y1, x2, y1, colour);
  draw_line(x2, y1, x2, y2, colour);
  draw_line(x1, y1, x1, y2, colour);
  draw_line(x1, y2, x2, y2, colour);
}
