/*
 * Keeps rotating stars moving in game.star_list: spawn_star adds one with random values, and
 * update_stars draws each star and then moves it a step, reusing stars that leave the screen
 * instead of removing them.
 */
#include "game/title_stars.h"

#include "game/game_state.h"
#include "runtime/core/isaac_random.h"
#include "runtime/media/draw_commands.h"

namespace {

constexpr int32_t first_star_sprite = 500;  // six 22 x 22 star frames

}  // namespace

void spawn_star() {
  StarParticle star{};
  star.x = static_cast<float>(random_int(340));
  star.y = static_cast<float>(random_int(240) - 260);
  star.speed = static_cast<float>(random_int(3) + 2);
  // random_int includes its limit, so kind is 0..5 and picks one of the sprites 500..505.
  star.kind = static_cast<float>(random_int(5));
  star.angle = static_cast<float>(random_int(360));
  star.spin = static_cast<float>(random_int(10));
  game.star_list.append(star);
}

void update_stars() {
  RecordArray<StarParticle>& stars = game.star_list;
  for (int32_t i = 0; i < stars.size1; ++i) {
    StarParticle& s = at(stars, static_cast<float>(i));
    draw_sprite_rotated(first_star_sprite + saturate_to_int32(s.kind), saturate_to_int32(s.x),
                        saturate_to_int32(s.y), s.angle);
    s.x -= s.speed;
    s.y += s.speed;
    s.angle += s.spin;
    // A star that has also passed the bottom gets its x from the next block instead.
    if (s.x < -20) s.x = 320;
    if (s.y > 240) {
      // Back above the screen at a new place; speed and angle stay.
      s.y = -20;
      s.x = static_cast<float>(random_int(340));
      s.spin = static_cast<float>(random_int(10));
      s.kind = static_cast<float>(random_int(5));
    }
  }
}
