// The settings a program compiles into its entry and writes before start-up.
#pragma once

#include <cstdint>

struct ProjectSettings {
  int32_t screen_width;
  int32_t screen_height;
  int32_t frames_per_second;
  int32_t grab_input;
  int32_t fullscreen;
  int32_t video_option;  // kept by the video start-up, never used
  int32_t debug_mode;    // non-zero: the end sequence prints its report
};

extern ProjectSettings project_settings;
