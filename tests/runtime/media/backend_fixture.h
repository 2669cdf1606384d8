// The global graphics back-end on SDL's dummy video driver, 320 x 240, for
// the tests of the commands that draw through it. Each test starts with the
// whole canvas as viewport, a black canvas, the default colours and the
// built-in font as font 0.
#pragma once

#include <gtest/gtest.h>

#include <SDL.h>

#include "runtime/media/canvas.h"
#include "runtime/media/draw_commands.h"
#include "runtime/media/graphics_backend.h"

inline void start_test_backend() {
  graphics_backend = new OpenGLRainbows;
  ASSERT_EQ(graphics_backend->init_video(nullptr, 320, 240, 0, 60, 0), 1);
  graphics_backend->install_builtin_font(0);
}

inline void stop_test_backend() {
  delete graphics_backend;
  graphics_backend = nullptr;
  SDL_Quit();
}

inline void reset_test_backend() {
  graphics_backend->apply_viewport(0, 0, 0, 0);
  graphics_backend->store_transparent_colour(0x8000FF);
  graphics_backend->alpha_factor = 1.0f;
  canvas.set_alpha(0);
  canvas.clear();
  set_font(0);
}

// The fixture, on top of another fixture's set-up where a suite needs one
// (BackendTestOn<TempFolderTest> for files in a private folder).
template <class Base>
class BackendTestOn : public Base {
 protected:
  static void SetUpTestSuite() { start_test_backend(); }
  static void TearDownTestSuite() { stop_test_backend(); }
  void SetUp() override {
    Base::SetUp();
    reset_test_backend();
  }
  static OpenGLRainbows& backend() { return *graphics_backend; }
};
using BackendTest = BackendTestOn<::testing::Test>;
