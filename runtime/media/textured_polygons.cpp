// Polygons built vertex by vertex and drawn through the rendering pipeline
// as one triangle fan, optionally textured with a sprite image and coloured
// per vertex.
//
// Vertices are viewport coordinates of the back-end's 2D projection. Texture
// coordinates are fractions of the sprite's texture size, v counted from the
// bottom of the picture. A sprite without pixels, or with a texture size
// below 1 x 1, gives no texture: its polygons are drawn with colours only.
#include "runtime/media/textured_polygons.h"

#include "render/pipeline/render_state.h"
#include "runtime/media/graphics_backend.h"

GrowableArray<PolygonVertex> polygon_buffer{128, 512};
int32_t polygon_sprite = 0;

bool OpenGLRainbows::texture_size(int32_t sprite, float& width, float& height) {
  const Image16* image = sprite_image(sprite);
  if (image == nullptr || image->empty()) return false;
  const SpriteInfo& info = sprite_infos[sprite];
  if (info.texture_width < 1 || info.texture_height < 1) return false;
  width = info.texture_width;
  height = info.texture_height;
  return true;
}

void OpenGLRainbows::select_texture(int32_t sprite) {
  polygon_sprite = sprite;
  Image16* image = sprite_image(sprite);
  if (image == nullptr) {
    bind_texture(nullptr, 0, 0);
    return;
  }
  bind_texture(image->pixels, image->width, image->height);
  set_color_key(image->key_color, image->has_key);
}

void OpenGLRainbows::start_polygon(int32_t sprite) {
  select_texture(sprite);
  polygon_buffer.reserve(8);
  polygon_buffer.count = 0;
}

void OpenGLRainbows::append_polygon_vertex(int32_t x, int32_t y, float tx, float ty, int32_t colour) {
  PolygonVertex vertex{};
  vertex.x = static_cast<float>(x);
  vertex.y = static_cast<float>(y);
  float tw = 0.0f;
  float th = 0.0f;
  if (texture_size(polygon_sprite, tw, th)) {
    vertex.u = tx / tw;
    vertex.v = (static_cast<float>(sprite_infos[polygon_sprite].height) - ty) / th;
  }
  const uint32_t c = static_cast<uint32_t>(colour);
  vertex.r = static_cast<float>(c & 0xFF) / 255.0f;
  vertex.g = static_cast<float>((c >> 8) & 0xFF) / 255.0f;
  vertex.b = static_cast<float>((c >> 16) & 0xFF) / 255.0f;
  vertex.a = colour == transparent_colour ? 0.0f : alpha_factor;
  polygon_buffer.append(vertex);
}

void OpenGLRainbows::render_polygon() {
  float tw = 0.0f;
  float th = 0.0f;
  const int32_t has_uv = texture_size(polygon_sprite, tw, th) ? 1 : 0;
  draw_vertex_array(6, polygon_buffer.count, reinterpret_cast<const float*>(polygon_buffer.data), 0, 0, has_uv, 1, 1);
}
