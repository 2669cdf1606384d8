/*
 * Drives the graphics back-end through video start-up, viewports, sprites, captures and frame
 * pacing. Drawing calls land in the global canvas, and the tests read the result back from there
 * or through read_pixel. A suite shares one back-end object, started once by init_video before its
 * first test. The pacing tests put a fake clock in place of the real one, set next_frame_ms and
 * then check what show_frame slept, answered and left as the next deadline.
 */
#include "runtime/media/graphics_backend.h"

#include <gtest/gtest.h>

#include <cmath>

#include "runtime/core/frame_timer.h"
#include "runtime/media/canvas.h"
#include "runtime/media/rgba_buffer.h"
#include "runtime/platform/platform_clock.h"

namespace {

TEST(BackendDeathTest, VideoThatCannotStartEndsWithStatusOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The block runs in a child process, so neither the changed environment variable nor the exit
  // reaches the tests that follow.
  EXPECT_EXIT(
      {
        setenv("SDL_VIDEODRIVER", "no_such_driver", 1);
        OpenGLRainbows backend;
        backend.init_video(nullptr, 320, 240, 0, 60, 0);
      },
      ::testing::ExitedWithCode(1), "Couldn't initialize SDL: ");
}

// One back-end on SDL's dummy video driver for the whole program.
class Backend : public ::testing::Test {
 protected:
  // Runs once per suite. Pacing inherits it and so gets a back-end of its own, after the one used
  // by the Backend suite has been deleted and SDL shut down.
  static void SetUpTestSuite() {
    backend_ = new OpenGLRainbows;
    EXPECT_EQ(backend_->ready, 0);
    EXPECT_EQ(backend_->sprite_infos[77].texture_width, -1);
    EXPECT_EQ(backend_->init_video(nullptr, 320, 240, 0, 60, 7), 1);
  }
  static void TearDownTestSuite() {
    delete backend_;
    SDL_Quit();
  }
  // A size of 0 x 0 opens the viewport over the whole canvas again. Sprites, fonts and the frame
  // rate are not reset here, so a test that changes the rate has to put it back.
  void SetUp() override {
    backend_->apply_viewport(0, 0, 0, 0);
    canvas.clear();
  }
  void TearDown() override { platform_use_real_clock(); }

  // A sprite whose pixel (x, y) is RGB565 (y << 8) | x, so every pixel says where it came from.
  static void make_coded_sprite(int32_t sprite, int32_t w, int32_t h) {
    RgbaBuffer picture;
    ASSERT_TRUE(picture.resize(w, h));
    Image16& image = backend_->sprites[sprite];
    image.convert_from_rgba(picture, 0xFFFFFFFFu, nullptr);
    // The conversion above gave the image its size; its pixels are now replaced. x has to stay
    // below 256, or it would run into the bits that hold y.
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) image.pixels[y * w + x] = static_cast<uint16_t>((y << 8) | x);
    // With the key flags cleared, no pixel of the sprite is marked as transparent, whatever its
    // coded value.
    for (int32_t y = 0; y < h; ++y) image.row_flags[y] = 0;
    image.has_key = 0;
    backend_->sprite_infos[sprite].width = static_cast<int16_t>(w);
    backend_->sprite_infos[sprite].height = static_cast<int16_t>(h);
  }
  static OpenGLRainbows* backend_;
};
OpenGLRainbows* Backend::backend_ = nullptr;

TEST_F(Backend, VideoStartUp) {
  EXPECT_EQ(backend_->ready, 1);
  EXPECT_EQ(backend_->bits_per_pixel, 16);
  EXPECT_EQ(backend_->video_option, 7);
  EXPECT_EQ(canvas.width, 320);
  EXPECT_EQ(canvas.height, 240);
  EXPECT_EQ(backend_->transparent_colour, 0x8000FF);
  EXPECT_EQ(backend_->current_target, -1);
  EXPECT_DOUBLE_EQ(backend_->frame_period_ms, 1000.0 / 60.0);
  for (int fps : {0, -4}) {
    backend_->set_frame_period(fps);
    EXPECT_EQ(backend_->frame_period_ms, 2.0);
  }
  backend_->set_frame_period(60);
}

TEST_F(Backend, ViewportIsCutToTheCanvas) {
  // The back-end keeps the requested -20 while the canvas origin is moved to 0. The width stays
  // 100: the 20 columns lost on the left are not taken off.
  backend_->apply_viewport(-20, 0, 100, 50);
  EXPECT_EQ(backend_->viewport_x, -20);
  EXPECT_EQ(std::tuple(canvas.origin_x, canvas.origin_y, canvas.clip_width, canvas.clip_height),
            std::tuple(0, 0, 100, 50));
  // From (300, 200), 320 - 300 = 20 columns and 240 - 200 = 40 rows are left.
  backend_->apply_viewport(300, 200, 100, 100);
  EXPECT_EQ(std::tuple(canvas.origin_x, canvas.origin_y, canvas.clip_width, canvas.clip_height),
            std::tuple(300, 200, 20, 40));
  // A width of 0 sets the height aside as well: the clip runs from (5, 6) to the canvas edges, 315
  // x 234, and viewport_width is recorded as 320 rather than 315.
  backend_->apply_viewport(5, 6, 0, 10);
  EXPECT_EQ(std::tuple(canvas.origin_x, canvas.clip_width, canvas.clip_height), std::tuple(5, 315, 234));
  EXPECT_EQ(backend_->viewport_width, 320);
}

TEST_F(Backend, RectanglesPixelsAndReadBack) {
  // A negative width covers columns 6 to 10 here, x itself included. canvas.fill_clipped_rect
  // covers 5 to 9 for the same numbers, so the two cannot be swapped.
  backend_->fill_rect(10, 10, -5, 3, 0xFFFFFF);
  for (int y = 8; y < 15; ++y)
    for (int x = 4; x < 13; ++x)
      EXPECT_EQ(backend_->read_pixel(x, y) != 0, x >= 6 && x <= 10 && y >= 10 && y <= 12) << x << "," << y;
  EXPECT_EQ(backend_->read_pixel(6, 10), 0xF8FCF8);
  EXPECT_EQ(backend_->read_pixel(-1, 0), 0);
  EXPECT_EQ(backend_->read_pixel(320, 0), 0);
  backend_->apply_viewport(100, 100, 10, 10);
  backend_->plot_pixel(15, 0, 0x0000FF);  // past the viewport, inside the canvas: drawn
  backend_->plot_pixel(250, 0, 0x0000FF);  // past the canvas: not drawn
  // Adding the origin of 100 does not fit in 32 bits; the pixel has to be dropped, not wrapped
  // round to another place.
  backend_->plot_pixel(INT32_MAX, INT32_MAX, 0x0000FF);
  EXPECT_EQ(backend_->read_pixel(15, 0), 0x0000F8);
}

TEST_F(Backend, AnimationFramesAndRotozoom) {
  make_coded_sprite(9, 40, 32);
  backend_->set_anim_frame_size(9, 16, 16);  // two frames a row: frame 3 is row 1, column 1
  // 40 / 16 leaves two whole frames and 8 unused columns, so frame 3 starts at sprite pixel (16,
  // 16), and the coded colours below show just that.
  backend_->blit_anim_frame(9, 3, 50, 60);
  EXPECT_EQ(canvas.get_pixel(50, 60), (16 << 8) | 16);
  EXPECT_EQ(canvas.get_pixel(65, 75), (31 << 8) | 31);
  EXPECT_EQ(canvas.get_pixel(66, 60), 0);
  canvas.clear();
  backend_->set_anim_frame_size(9, 10, 8);
  backend_->blit_anim_frame(9, 5, 0, 0);  // four a row: frame 5 is row 1, column 1
  EXPECT_EQ(canvas.get_pixel(0, 0), (8 << 8) | 10);
  canvas.clear();
  backend_->set_anim_frame_size(9, 0, 0);
  backend_->blit_anim_frame(9, 0, 0, 0);  // no frames: nothing drawn
  EXPECT_EQ(canvas.get_pixel(0, 0), 0);

  // Angle 0, zoom 1: the turned square shares the sprite's centre, so the sprite lands where it would unturned.
  backend_->blit_sprite_rotozoom(9, 100, 100, 0.0f, 1.0f);
  EXPECT_EQ(canvas.get_pixel(100, 100), 0);  // pixel (0, 0) of the sprite is black
  EXPECT_EQ(canvas.get_pixel(105, 103), (3 << 8) | 5);
  EXPECT_EQ(canvas.get_pixel(139, 131), (31 << 8) | 39);
}

TEST_F(Backend, CapturesAndSlotsOutOfRange) {
  backend_->fill_rect(0, 0, 4, 4, 0x00FF00);
  EXPECT_EQ(backend_->capture_sprite(3, 0, 0, 10, 6), 1);
  // The reference stays bound to slot 3, so the later checks see what the second capture and the
  // release write there.
  const SpriteInfo& info = backend_->sprite_infos[3];
  EXPECT_EQ(std::tuple(info.texture_width, info.texture_height, info.width, info.height), std::tuple(10, 6, 10, 6));
  backend_->capture_sprite(3, 10, 6, -10, -6);  // a negative size is its magnitude
  EXPECT_EQ(std::tuple(info.texture_width, info.width, info.height), std::tuple(10, 10, 6));
  backend_->free_sprite(3);
  // A freed slot has the texture width of -1 that an unused slot starts with, while its drawn size
  // is 0.
  EXPECT_EQ(std::tuple(info.texture_width, info.texture_height, info.width, info.height), std::tuple(-1, -1, 0, 0));

  int32_t w = 9, h = 9;
  for (int32_t sprite : {-1, 65536, INT32_MIN}) {
    backend_->blit_sprite(sprite, 0, 0);
    backend_->free_sprite(sprite);
    EXPECT_EQ(backend_->capture_sprite(sprite, 0, 0, 4, 4), 0);
    backend_->query_sprite_size(sprite, w, h);
    EXPECT_EQ(w + h, 0);
    EXPECT_EQ(backend_->collide_sprites(sprite, 0, 0, 0, 0, 0), 0);
  }
  backend_->capture_screen_image(8);
  backend_->blit_screen_image(-1);
  backend_->query_font_size(32, w, h);
  EXPECT_EQ(w + h, 0);
  EXPECT_EQ(backend_->read_font_file(-1, "x.png"), 0);
  backend_->install_builtin_font(31);
  backend_->query_font_size(31, w, h);
  EXPECT_EQ(std::tuple(w, h), std::tuple(8, 8));
}

TEST_F(Backend, FrameBackgroundIsRestoredAfterThePresent) {
  backend_->fill_rect(0, 0, 320, 240, 0x0000FF);
  backend_->capture_screen_image(0);
  platform_use_fake_clock(10000, 100);
  // A deadline of 0 is long past on a clock that starts at 10000 ms, so show_frame has nothing to
  // wait for.
  backend_->next_frame_ms = 0.0;
  backend_->fill_rect(0, 0, 5, 5, 0xFFFFFF);
  // Once the frame is shown, screen image 0 is copied back over the canvas: the white square is
  // gone and the red background returns. After image 0 is freed, the next show_frame leaves the
  // canvas black.
  backend_->show_frame();
  EXPECT_EQ(backend_->read_pixel(0, 0), 0x0000F8);
  backend_->free_screen_image(0);
  backend_->show_frame();
  EXPECT_EQ(backend_->read_pixel(0, 0), 0);
}

class Pacing : public Backend {
 protected:
  void SetUp() override {
    Backend::SetUp();
    platform_use_fake_clock(5000, 100);  // every clock reading moves on 0.1 ms
    // Events still in the queue are thrown away, since a quit request among them would end the
    // first wait at once.
    while (SDL_PollEvent(&event_)) {
    }
  }
  SDL_Event event_{};
};

TEST_F(Pacing, SleepsAllButTheLastMillisecondsThenPolls) {
  // Of the 12 whole milliseconds, 9 are slept in one go, 9000000 ns, and the last 3 and the
  // fraction are spent polling, so an inexact sleep cannot overrun the deadline.
  backend_->next_frame_ms = 5012.5;  // the first reading is 5000: 12 whole milliseconds to go
  const double answer = backend_->show_frame();
  EXPECT_EQ(platform_fake_sleeps_ns(), std::vector<uint64_t>{9000000});
  EXPECT_GT(answer, 13.0);
  EXPECT_LT(answer, 14.5);
  // The new deadline is the old one plus a period, not the moment of waking plus a period, so
  // small delays do not add up.
  EXPECT_DOUBLE_EQ(backend_->next_frame_ms, 5012.5 + 1000.0 / 60.0);
}

TEST_F(Pacing, ALateFrameSkipsTheGridPointsThatPassed) {
  for (const int fps : {60, 0}) {  // a rate of 0 paces at 2 ms
    backend_->set_frame_period(fps);
    const double period = backend_->frame_period_ms;
    backend_->next_frame_ms = get_ticks_ms() - 40.0;  // 40 ms late
    const double late = backend_->next_frame_ms;
    EXPECT_EQ(backend_->show_frame(), 1.0);
    EXPECT_TRUE(platform_fake_sleeps_ns().empty());
    // The deadline moves by whole periods. At 60 frames a second, 40 ms late takes three steps of
    // 16.67 ms, to 50 ms past the old deadline: the first grid point not yet passed.
    const double steps = (backend_->next_frame_ms - late) / period;
    EXPECT_NEAR(steps, std::round(steps), 1e-9) << "off the grid at " << fps;
    EXPECT_GE(backend_->next_frame_ms, late + 40.0);
    EXPECT_LT(backend_->next_frame_ms, late + 40.0 + period);
  }
  backend_->set_frame_period(60);
}

TEST_F(Pacing, QuitRequestsEndTheWaitOthersAreDropped) {
  struct Case { Uint8 type; SDLKey key; int32_t quits; };
  for (const Case c : {Case{SDL_KEYUP, SDLK_ESCAPE, 0}, {SDL_MOUSEMOTION, SDLK_UNKNOWN, 0}, {SDL_ACTIVEEVENT, SDLK_UNKNOWN, 0},
                       {SDL_KEYDOWN, SDLK_a, 0}, {SDL_KEYDOWN, SDLK_ESCAPE, 1}, {SDL_QUIT, SDLK_UNKNOWN, 1}}) {
    SDL_Event e{};
    e.type = c.type;
    // SDL_Event is a union, so the key symbol is written just for key events; in the others those
    // bytes belong to different fields.
    if (c.type == SDL_KEYUP || c.type == SDL_KEYDOWN) e.key.keysym.sym = c.key;
    EXPECT_EQ(is_quit_event(e), c.quits);
    ASSERT_EQ(SDL_PushEvent(&e), 0);
    // poll_events answers 1 to go on and 0 to quit. Pressing Escape quits, releasing it does not.
    EXPECT_EQ(backend_->poll_events(), 1 - c.quits) << int(c.type);
    // Empties the queue so that nothing left by one case reaches the next.
    while (SDL_PollEvent(&event_)) {
    }
  }
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  // The deadline lies about 100 ms ahead, so show_frame has to wait and meets the queued quit
  // request while doing so. It then answers 0.0, where a late frame answers 1.0.
  backend_->next_frame_ms = 5100.0;
  SDL_PushEvent(&quit);
  EXPECT_EQ(backend_->show_frame(), 0.0);
  EXPECT_EQ(backend_->next_frame_ms, 5100.0);  // the deadline stays
}

}  // namespace
