// Typing on screen with scripted buttons: button 4 gives '9', button 0 ',',
// button 5 the newline that ends the line, the pad right character 205.
#include "app/text_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/media/input_device.h"
#include "runtime/platform/platform_clock.h"
#include "runtime/platform/platform_input.h"
#include "tests/runtime/media/backend_fixture.h"

namespace {

constexpr uint32_t button0 = 1u << 12;
constexpr uint32_t button4 = 1u << 18;
constexpr uint32_t button5 = 1u << 8;
constexpr uint32_t pad_right = 1u << 6;

class TextInput : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    platform_use_fake_clock(1000, 100);
    graphics_backend->next_frame_ms = 1000.0;
    input_device = new InputDevice;
    input_device->open();
  }
  void TearDown() override {
    platform_end_scripts();
    input_device->close();
    delete input_device;
    input_device = nullptr;
    platform_use_real_clock();
  }
  // Each word is held for three frames, then all buttons are let go for
  // two; the script ends with the newline held.
  static void type(const std::vector<uint32_t>& words) {
    std::vector<ScriptedButtons> script;
    uint32_t frame = platform_frame_count();
    script.push_back({frame, 0});
    for (const uint32_t word : words) {
      script.push_back({frame += 2, word});
      script.push_back({frame += 3, 0});
    }
    script.push_back({frame + 2, button5});
    platform_script_buttons(script);
  }
};

TEST_F(TextInput, NumbersAreReadFromTheLine) {
  int32_t value = -1;
  type({button4});
  input_integer(value, 10, 10);
  EXPECT_EQ(value, 9);
  float number = -1.0f;
  type({button4});
  input_float(number, 10, 10);
  EXPECT_EQ(number, 9.0f);
  type({button0, button4});
  input_integer(value, 10, 10);
  EXPECT_EQ(value, 0);  // ",9" is not a number
}

TEST_F(TextInput, AHeldButtonAppendsOnce) {
  String text("A");
  type({button4 | 0, pad_right});
  input_text(text, 0, 0);
  EXPECT_EQ(std::string(text.data), "A9\xCD");
  type({});
  EXPECT_EQ(std::string(input_file_name().data), "File:");
}

TEST_F(TextInput, TheScreenUnderTheLineIsKept) {
  draw_rect(0, 0, 320, 240, 0x00FF00);
  String text;
  type({button4});
  input_text(text, 100, 100);
  // Every frame showed the saved screen under the line.
  const SDL_Surface* shown = SDL_GetVideoSurface();
  auto shown_pixel = [shown](int x, int y) {
    return static_cast<const uint16_t*>(shown->pixels)[y * shown->pitch / 2 + x];
  };
  EXPECT_EQ(shown_pixel(5, 5), 0x07E0);
  EXPECT_EQ(shown_pixel(319, 239), 0x07E0);
  int glyph_pixels = 0;  // the '9' in its 8 x 8 cell
  for (int y = 100; y < 108; ++y)
    for (int x = 100; x < 108; ++x) glyph_pixels += shown_pixel(x, y) != 0x07E0;
  EXPECT_GT(glyph_pixels, 0);
  EXPECT_TRUE(graphics_backend->screen_images[3].empty());
}

}  // namespace
