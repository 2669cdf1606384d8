// The 2D drawing commands: their conversions, clamps and the back-end
// operation each one reaches.
#include "runtime/media/draw_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>
#include <vector>

#include "backend_fixture.h"
#include "runtime/media/rgba_buffer.h"

namespace {

// The commands draw into the global canvas. The tests look for pixels that are not black, so their
// sprites are white and the canvas has to be black before a command is measured.
class DrawCommands : public BackendTest {
 protected:
  // A w x h sprite of one colour (0x00BBGGRR) without key pixels.
  static void make_sprite(int32_t sprite, int32_t w, int32_t h, uint32_t colour) {
    RgbaBuffer picture;
    // A failed ASSERT leaves this helper alone; the calling test would go on with the sprite not
    // set up.
    ASSERT_TRUE(picture.resize(w, h));
    for (int32_t i = 0; i < w * h; ++i) {
      uint8_t* p = picture.bytes + i * 4;
      p[0] = colour & 0xFF;
      p[1] = (colour >> 8) & 0xFF;
      p[2] = (colour >> 16) & 0xFF;
      p[3] = 255;
    }
    // Pixels and recorded sizes are kept apart, so converting the picture is followed by filling
    // in the size record. Its fields are 16 bits wide, which limits w and h to 32767.
    backend().sprites[sprite].convert_from_rgba(picture, kNoKeyColour, nullptr);
    SpriteInfo& info = backend().sprite_infos[sprite];
    info.texture_width = info.width = static_cast<int16_t>(w);
    info.texture_height = info.height = static_cast<int16_t>(h);
  }
  // The smallest box holding every pixel that is not black: x, y, w, h; all
  // 0 when every pixel is black.
  static std::tuple<int, int, int, int> drawn_box() {
    // The corners start reversed, so the first coloured pixel sets all four. x1 still at -1 means
    // that none was found. Both corners are inside the box, hence the + 1 in the sizes.
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    for (int y = 0; y < canvas.height; ++y) {
      for (int x = 0; x < canvas.width; ++x) {
        if (canvas.color_buffer[y * canvas.width + x] == 0) continue;
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
    }
    if (x1 < 0) return {0, 0, 0, 0};
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
  }
};

TEST_F(DrawCommands, AlphaModeClampsBeforeItNarrows) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The canvas value is a * 255 cut to a whole number: 0.5 gives 127. A tiny value such as 0.001
  // is held at 1 so that it still adds rather than stores, and NaN counts as 0. Clamping has to
  // come before the narrowing to 16 bits: 200 * 255 = 51000 would wrap to a negative number and
  // turn adding into blending.
  const struct {
    float a;
    int32_t canvas_alpha;
    float factor;
  } cases[] = {{0.0f, 0, 1.0f},     {0.5f, 127, 0.5f},   {-0.5f, -127, 0.5f}, {0.001f, 1, 0.001f},
               {-0.001f, -1, 0.001f}, {2.0f, 255, 1.0f}, {200.0f, 255, 1.0f}, {-200.0f, -255, 1.0f},
               {1e30f, 255, 1.0f},  {nan, 0, 1.0f}};
  for (const auto& c : cases) {
    // 7 is a factor no case expects, so a call that left the field alone would fail.
    graphics_backend->alpha_factor = 7.0f;
    set_alpha_mode(c.a);
    EXPECT_EQ(canvas.alpha, c.canvas_alpha) << c.a;
    EXPECT_FLOAT_EQ(graphics_backend->alpha_factor, c.factor) << c.a;
    const PixelWriter writer = c.canvas_alpha > 0 ? write_pixel_add : c.canvas_alpha < 0 ? write_pixel_blend
                                                                                         : write_pixel_store;
    EXPECT_EQ(canvas.pixel_writer, writer) << c.a;
  }
}

TEST_F(DrawCommands, FontSlotsAreClamped) {
  for (const auto& [index, slot] : {std::pair{40, 31}, {-3, 0}, {7, 7}}) {
    set_font(index);
    EXPECT_EQ(current_font, slot);
  }
}

TEST_F(DrawCommands, SpriteNumbersAreConvertedAndChecked) {
  make_sprite(3, 5, 6, 0xFFFFFF);
  make_sprite(0, 2, 2, 0xFFFFFF);
  const float huge = 1e20f;
  // The number is cut to a whole one, so 3.7 means sprite 3, and NaN becomes sprite 0 with its 2 x
  // 2 size. -1, 65536 and 1e20 name no sprite and give 0 x 0.
  const struct {
    float sprite;
    float w, h;
  } cases[] = {{3.7f, 5, 6}, {std::numeric_limits<float>::quiet_NaN(), 2, 2}, {huge, 0, 0}, {-1.0f, 0, 0},
               {65536.0f, 0, 0}};
  for (const auto& c : cases) {
    // The outputs start at 9 to show that a refused sprite number still sets them to 0.
    float w = 9, h = 9;
    get_sprite_size(c.sprite, w, h);
    EXPECT_EQ(std::pair(w, h), std::pair(c.w, c.h)) << c.sprite;
  }
  for (const int32_t sprite : {-1, 65536, 70000}) {
    draw_sprite(sprite, 0, 0);
    draw_sprite_zoomed(sprite, 0, 0, 2, 2);
    draw_sprite_stretched(sprite, 0, 0, 9, 9);
    grab_sprite(sprite, 0, 0, 4, 4);
    EXPECT_EQ(get_sprite_texture(sprite), 0);
    int32_t w = 9, h = 9;
    get_sprite_size_int(sprite, w, h);
    EXPECT_EQ(w + h, 0);
  }
  EXPECT_EQ(std::get<2>(drawn_box()), 0);
}

TEST_F(DrawCommands, FrameRateLimit) {
  // The rate is cut to a whole number first: 0.5 becomes 0. Rates of 0 or less, and NaN, pace at 2
  // ms, while 1e20 is held at INT32_MAX.
  const struct {
    float fps;
    double period;
  } cases[] = {{0.5f, 2.0}, {30.0f, 1000.0 / 30}, {-4.0f, 2.0}, {NAN, 2.0}, {1e20f, 1000.0 / INT32_MAX}};
  for (const auto& c : cases) {
    limit_fps(c.fps);
    EXPECT_DOUBLE_EQ(graphics_backend->frame_period_ms, c.period) << c.fps;
  }
  limit_fps(60.0f);
}

// A 20 x 10 sprite grows or shrinks about its own centre.
TEST_F(DrawCommands, ZoomedSpritesKeepTheirCentre) {
  make_sprite(30, 20, 10, 0xFFFFFF);
  // Drawn at (100, 50), the sprite has its centre at (110, 55). At zoom 2 it is 40 x 20 and starts
  // at (110 - 20, 55 - 10) = (90, 45). At one half the top edge would be 52.5 and is cut to 52.
  const struct {
    float zx, zy;
    std::tuple<int, int, int, int> box;
  } cases[] = {{2, 2, {90, 45, 40, 20}},
               {1, 1, {100, 50, 20, 10}},
               {0.5f, 0.5f, {105, 52, 10, 5}},
               {3, 1, {80, 50, 60, 10}}};
  for (const auto& c : cases) {
    canvas.clear();
    draw_sprite_zoomed(30, 100.0f, 50.0f, c.zx, c.zy);
    EXPECT_EQ(drawn_box(), c.box) << c.zx << " x " << c.zy;
  }
  canvas.clear();
  draw_sprite_zoomed(30, 1e30f, NAN, 2, NAN);
  EXPECT_EQ(std::get<2>(drawn_box()), 0);
}

TEST_F(DrawCommands, PositionsAtTheEndsOfTheRangeDrawNothing) {
  make_sprite(30, 20, 10, 0xFFFFFF);
  // Position plus size does not fit in 32 bits here, and INT32_MIN in the next call has no
  // positive counterpart to turn a negative size into. A wrapped sum could bring the shape back
  // onto the canvas.
  draw_sprite_stretched(30, INT32_MAX, INT32_MAX, 40, 40);
  draw_sprite_stretched(30, INT32_MIN, 0, INT32_MIN, 5);
  draw_rect(INT32_MIN, 0, INT32_MIN, 5, 0xFFFFFF);
  draw_rect(INT32_MAX, INT32_MAX, INT32_MAX, 5, 0xFFFFFF);
  draw_line(INT32_MIN, INT32_MIN, INT32_MIN, INT32_MAX, 0xFFFFFF);
  grab_sprite(31, INT32_MAX, INT32_MAX, 10, 10);
  EXPECT_EQ(drawn_box(), std::tuple(0, 0, 0, 0));
}

TEST_F(DrawCommands, StateAndQueries) {
  set_viewport_rect(10, 20, 100, 50);
  float x = 0, y = 0, w = 0, h = 0;
  get_viewport_rect(x, y, w, h);
  EXPECT_EQ(std::tuple(x, y, w, h), std::tuple(10.0f, 20.0f, 100.0f, 50.0f));
  // A width and height of 0 ask for the whole canvas, so the query answers 320 x 240 and not the
  // zeros passed in.
  set_viewport_rect(0, 0, 0, 0);
  int32_t ix = 9, iy = 9, iw = 0, ih = 0;
  get_viewport_rect_int(ix, iy, iw, ih);
  EXPECT_EQ(std::tuple(ix, iy, iw, ih), std::tuple(0, 0, 320, 240));
  get_screen_size(w, h);
  EXPECT_EQ(std::pair(w, h), std::pair(320.0f, 240.0f));

  set_transparent_colour(0x00FF00);
  EXPECT_EQ(graphics_backend->transparent_colour, 0x00FF00);
  EXPECT_EQ(graphics_backend->font_load_colour, 0x00FF00);

  set_pixel(3, 4, 0xFFFFFF);
  EXPECT_EQ(get_screen_pixel(3, 4), 0xF8FCF8);
  // With a negative width the rectangle starts at column 6, not at column 5 as
  // canvas.fill_clipped_rect does for the same numbers.
  draw_rect(10, 10, -5, 3, 0x0000FF);
  EXPECT_EQ(get_screen_pixel(6, 12), 0x0000F8);
  EXPECT_EQ(get_screen_pixel(5, 12), 0);
  graphics_backend->fullscreen = 1;
  EXPECT_EQ(is_fullscreen(), 1);
  graphics_backend->fullscreen = 0;
}

TEST_F(DrawCommands, NumbersPrintAsTheirText) {
  // 0.5 prints without its leading zero. The text is drawn first and kept as the expected picture,
  // then the number is drawn at the same place on a cleared canvas.
  print_text(".5", 10.0f, 10.0f);
  const std::vector<uint16_t> text(canvas.color_buffer, canvas.color_buffer + canvas.pixel_count);
  canvas.clear();
  print_number(0.5f, 10.0f, 10.0f);
  EXPECT_EQ(std::vector<uint16_t>(canvas.color_buffer, canvas.color_buffer + canvas.pixel_count), text);
  // Without this check two blank pictures would count as equal text.
  EXPECT_NE(std::get<2>(drawn_box()), 0);
  canvas.clear();
  print_text("far away", 1e30f, NAN);
  EXPECT_EQ(std::get<2>(drawn_box()), 0);
}

}  // namespace
