// Presenting the canvas on the SDL video surface, and the quarter turn of a
// canvas-sized picture.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "render/pipeline/render_state.h"
#include "runtime/core/error_record.h"
#include "runtime/media/canvas.h"

void Canvas::present() {
  SDL_Surface* surface = SDL_GetVideoSurface();
  if (surface == nullptr) {
    std::printf("SDL_GetVideoSurface == NULL\n");
    std::fflush(stdout);
    end_program();
  }
  if (surface->format->BitsPerPixel == 16 && color_buffer != nullptr && SDL_LockSurface(surface) == 0) {
    // Row by row with the surface's own pitch; only what both sizes share.
    const int32_t rows = std::min<int32_t>(height, surface->h);
    const size_t row_bytes = static_cast<size_t>(std::min<int32_t>(width, surface->w)) * 2;
    auto* target = static_cast<uint8_t*>(surface->pixels);
    for (int32_t y = 0; y < rows; ++y) {
      std::memcpy(target + static_cast<size_t>(y) * surface->pitch, color_buffer + static_cast<size_t>(y) * width,
                  row_bytes);
    }
    SDL_UnlockSurface(surface);
    SDL_UpdateRect(surface, 0, 0, 0, 0);
  }
  bind_render_buffers(color_buffer, depth_buffer);
  pixel_writer = write_pixel_store;
  alpha = 0;
}

void rotate_frame_90(int16_t* pixels) {
  const int32_t w = canvas.width;
  const int32_t h = canvas.height;
  const int32_t count = canvas.pixel_count;
  if (pixels == nullptr || count <= 0) return;
  static int16_t screen_scratch[320 * 240];  // the usual screen turns without allocating
  int16_t* scratch = count == 320 * 240 ? screen_scratch : static_cast<int16_t*>(alloc_array(count * 2));
  if (scratch == nullptr) {
    std::printf("Out of memory\n");
    return;
  }
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) scratch[(w - 1 - x) * h + y] = pixels[y * w + x];
  }
  std::copy_n(scratch, count, pixels);
  if (scratch != screen_scratch) free_array(scratch);
}
