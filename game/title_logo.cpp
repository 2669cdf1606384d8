#include "game/title_logo.h"

#include "game/game_output.h"
#include "game/game_state.h"
#include "runtime/core/isaac_random.h"
#include "runtime/media/draw_commands.h"

namespace {

constexpr int32_t title_columns = 31;
constexpr int32_t title_rows = 7;
constexpr int32_t shadow_sprite = 300;
constexpr float fall_distance = 300;  // a multiple of every speed 3..6

}  // namespace

void build_title_logo() {
  restore_data(&data_block);
  for (int32_t row = 0; row < title_rows; ++row) {
    for (int32_t col = 0; col < title_columns; ++col) read_data_float(at(game.title_bitmap, col, row));
  }
  game.key_delay = 30;
  game.title_block_list.resize(0);
  // Within a row the higher columns come first, so the lower ones cover them
  // when the list is drawn in order; later rows cover earlier ones.
  for (int32_t row = 0; row < title_rows; ++row) {
    for (int32_t col = title_columns - 1; col >= 0; --col) {
      if (at(game.title_bitmap, col, row) == 1.0f) {
        spawn_title_block(static_cast<float>(8 * col + 8 * row + 7), static_cast<float>(4 * row - 4 * col - 174));
      }
    }
  }
}

void run_title_logo() {
  build_title_logo();
  game_output.main_menu();
}

void spawn_title_block(float x, float y) {
  const float speed = static_cast<float>(random_int(3) + 3);
  // A delay that is a whole number of steps keeps the landing place exact.
  const float delay = speed * static_cast<float>(random_int(10));
  const float sprite = static_cast<float>(201 + random_int(4));
  game.title_block_list.append(TitleBlock{x, y - delay, sprite, speed, delay + fall_distance});
}

void update_title_blocks() {
  RecordArray<TitleBlock>& blocks = game.title_block_list;
  for (int32_t i = 0; i < blocks.size1; ++i) {
    const TitleBlock& b = at(blocks, static_cast<float>(i));
    draw_sprite(shadow_sprite, saturate_to_int32(b.x - 2), saturate_to_int32(b.y - 2));
  }
  for (int32_t i = 0; i < blocks.size1; ++i) {
    TitleBlock& b = at(blocks, static_cast<float>(i));
    draw_sprite(saturate_to_int32(b.sprite), saturate_to_int32(b.x), saturate_to_int32(b.y));
    if (b.remaining > 0) {
      b.y += b.speed;
      b.remaining -= b.speed;
    }
  }
}
