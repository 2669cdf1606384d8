// Animation frames drawn through the rendering pipeline as textured quads:
// turned about their centre and zoomed, or stretched to a rectangle.
//
// A sprite's frames are cells of frame_width x frame_height laid out row by
// row across the picture; texture coordinates are fractions of the texture
// size with v counted from the bottom of the picture. A sprite without a
// usable texture is drawn as the same quad without texture coordinates.
#include <cmath>

#include "render/pipeline/render_state.h"
#include "runtime/media/graphics_backend.h"

namespace {

// The frame's cell in texture units: left, bottom, width, height.
struct TextureCell {
  float left = 0.0f, bottom = 0.0f, width = 0.0f, height = 0.0f;
};

TextureCell frame_texture_cell(const SpriteInfo& info, int32_t frame, float tw, float th) {
  const int32_t fw = info.frame_width;
  const int32_t fh = info.frame_height;
  const int32_t per_row = info.width / fw;
  const int64_t column = per_row > 0 ? int64_t{frame} % per_row : frame;
  const int64_t row = per_row > 0 ? int64_t{frame} / per_row : 0;
  TextureCell cell;
  cell.width = static_cast<float>(fw) / tw;
  cell.left = cell.width * static_cast<float>(column);
  cell.bottom = static_cast<float>(info.height - (row + 1) * fh) / th;
  cell.height = static_cast<float>(fh) / th;
  return cell;
}

// Four vertices of x, y, u, v as one fan.
void draw_quad(const float (&quad)[16], int32_t textured) { draw_vertex_array(6, 4, quad, 0, 0, textured, 0, 0); }

}  // namespace

void OpenGLRainbows::render_anim_frame_rotozoom(int32_t sprite, int32_t frame, int32_t x, int32_t y, float angle,
                                                float zoom) {
  const SpriteInfo* info = sprite_info(sprite);
  if (info == nullptr || info->frame_width == 0 || info->frame_height == 0) return;
  if (!std::isfinite(angle) || !std::isfinite(zoom)) return;
  float tw = 0.0f;
  float th = 0.0f;
  const bool textured = texture_size(sprite, tw, th);
  float l = 0.0f, b = 0.0f, r = 0.0f, t = 0.0f;
  if (textured) {
    // Half a texel inside each edge, so neighbouring frames never bleed in.
    const TextureCell cell = frame_texture_cell(*info, frame, tw, th);
    l = 0.5f / tw + cell.left;
    b = 0.5f / th + cell.bottom;
    r = l + cell.width - 1.0f / tw;
    t = b + cell.height - 1.0f / th;
  }
  const float hw = static_cast<float>(info->frame_width) * zoom * 0.5f;
  const float hh = static_cast<float>(info->frame_height) * zoom * 0.5f;
  const float cx = static_cast<float>(x) + static_cast<float>(info->frame_width / 2);
  const float cy = static_cast<float>(y) + static_cast<float>(info->frame_height / 2);
  const float radians = angle * 0.017453292f;
  const float s = std::sin(radians);
  const float k = std::cos(radians);
  select_texture(sprite);
  const float quad[16] = {cx - hw * k - hh * s, cy - hh * k + hw * s, l, t,  //
                          cx - hw * k + hh * s, cy + hh * k + hw * s, l, b,  //
                          cx + hw * k + hh * s, cy + hh * k - hw * s, r, b,  //
                          cx + hw * k - hh * s, cy - hh * k - hw * s, r, t};
  draw_quad(quad, textured);
}

void OpenGLRainbows::render_anim_frame_stretched(int32_t sprite, int32_t frame, int32_t x, int32_t y, int32_t w,
                                                 int32_t h) {
  const SpriteInfo* info = sprite_info(sprite);
  if (info == nullptr || info->frame_width == 0 || info->frame_height == 0) return;
  float tw = 0.0f;
  float th = 0.0f;
  const bool textured = texture_size(sprite, tw, th);
  TextureCell cell;
  if (textured) cell = frame_texture_cell(*info, frame, tw, th);
  const float left = cell.left;
  const float right = cell.left + cell.width;
  const float bottom = cell.bottom;
  const float top = cell.bottom + cell.height;
  // The far edges lie 0.1 beyond the rectangle.
  const float x0 = static_cast<float>(x);
  const float y0 = static_cast<float>(y);
  const float x1 = x0 + static_cast<float>(w) + 0.1f;
  const float y1 = y0 + static_cast<float>(h) + 0.1f;
  select_texture(sprite);
  const float quad[16] = {x0, y0, left, top, x0, y1, left, bottom, x1, y1, right, bottom, x1, y0, right, top};
  draw_quad(quad, textured);
}
