// The canvas: the one render target of the runtime.
//
// A colour buffer of RGB565 pixels (red in bits 15..11, green 10..5, blue
// 4..0) and a depth buffer of int16 values of the same size, row-major with a
// row stride of `width` pixels; depth entries are cleared to 0x7F7F. Both
// buffers exist or neither does. The rendering pipeline borrows them.
//
// 2D drawing uses viewport coordinates: point (x, y) is canvas pixel
// (origin_x + x, origin_y + y). Rectangles and images are clipped to the
// viewport (clip_width x clip_height from the origin) and, in any case, to
// the canvas; lines and single pixels only to the whole canvas.
//
// Commands take colours as 0x00BBGGRR (red in the low byte). `alpha` selects
// how a colour goes into a pixel: 0 stores it, below 0 blends it with
// -alpha / 256 of the new colour, above 0 adds alpha / 256 of it, saturating
// per field; `pixel_writer` always matches the sign of `alpha`.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>

using PixelWriter = void (*)(uint16_t* pixel, uint16_t colour);

// The blend and add rules of the writers, for a weight a of 1..255 (blend)
// or 0..255 (add). Each field (mask 0xF800, 0x07E0 or 0x001F) is computed in
// place, without shifting it down, in 32-bit unsigned arithmetic:
//   blend: ((((colour & m) * a) >> 8) + (((old & m) * (256 - a)) >> 8)) & m.
// The blend is written here with each field shifted down instead, which
// gives the same bits with every product inside 16 bits (so that blend loops
// run 16-bit lanes): red ((r' a + r (256 - a)) >> 8) << 11, green
// (((g' a) >> 3) + ((g (256 - a)) >> 3)) & 0x7E0, blue ((b' a) >> 8) +
// ((b (256 - a)) >> 8).
constexpr uint16_t blend_rgb565(uint16_t old, uint16_t colour, uint32_t a) {
  const auto low16 = [](uint32_t v) { return static_cast<uint16_t>(v); };
  const uint16_t wa = low16(a), wb = low16(256 - a);
  const uint16_t red = low16(low16(low16((colour >> 11) * wa) + low16((old >> 11) * wb)) >> 8 << 11);
  const uint16_t green = low16((low16((colour >> 5 & 0x3F) * wa) >> 3) + (low16((old >> 5 & 0x3F) * wb) >> 3)) & 0x7E0;
  const uint16_t blue = low16((low16((colour & 0x1F) * wa) >> 8) + (low16((old & 0x1F) * wb) >> 8));
  return static_cast<uint16_t>(red | green | blue);
}
constexpr uint16_t add_rgb565(uint16_t old, uint16_t colour, uint32_t a) {
  uint32_t out = 0;
  for (const uint32_t m : {0xF800u, 0x07E0u, 0x001Fu}) {
    const uint32_t f = (old & m) + (((colour & m) * a) >> 8);
    out |= f > m ? m : f & m;
  }
  return static_cast<uint16_t>(out);
}

void write_pixel_store(uint16_t* pixel, uint16_t colour);
void write_pixel_blend(uint16_t* pixel, uint16_t colour);
void write_pixel_add(uint16_t* pixel, uint16_t colour);

// 0x00BBGGRR to RGB565: the top 5, 6 and 5 bits of red, green and blue.
constexpr uint16_t rgb565_from_colour(uint32_t v) {
  return static_cast<uint16_t>(((v << 8) & 0xF800) | ((v >> 5) & 0x07E0) | ((v >> 19) & 0x001F));
}
// RGB565 back to 0x00BBGGRR, the low bits of each byte 0; exact both ways.
constexpr uint32_t colour_from_rgb565(uint16_t p) {
  return ((p >> 11) << 3) | (((p >> 5) & 0x3Fu) << 10) | ((p & 0x1Fu) << 19);
}

// A rectangle in canvas pixels: columns x0 .. x1 - 1, rows y0 .. y1 - 1.
struct CanvasBox {
  int32_t x0, y0, x1, y1;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
};

struct Canvas {
  PixelWriter pixel_writer = write_pixel_store;
  int32_t width = 0;
  int32_t height = 0;
  int32_t origin_x = 0;
  int32_t origin_y = 0;
  int32_t clip_width = 0;
  int32_t clip_height = 0;
  int16_t* depth_buffer = nullptr;
  int32_t depth_dirty = 0;  // 1 after drawing with depth since the last depth clear
  int32_t setup_value = 0;  // kept, not interpreted
  uint8_t orientation = 1;  // 1: turned a quarter, get_size swaps width and height
  uint16_t* color_buffer = nullptr;
  int32_t alpha = 0;  // -255..255
  int32_t pixel_count = 0;

  constexpr Canvas() = default;
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  // Back to the constructed state; buffers are not freed.
  void init();
  void free_buffers();
  // New buffers of w x h, bound to the pipeline; viewport = whole canvas.
  // When the memory is not there the canvas is left without size.
  void resize(int32_t setup, int32_t w, int32_t h, uint8_t turned);
  void set_alpha(int16_t a);
  void get_size(int32_t& w, int32_t& h) const;
  // The pixel at viewport (x, y), 0 outside the canvas.
  uint16_t get_pixel(int32_t x, int32_t y) const;
  void clear();
  void clear_depth();
  void fill_clipped_rect(int32_t x, int32_t y, int32_t w, int32_t h, uint16_t colour);
  // Every point through pixel_writer; only the part inside the canvas is
  // walked, however far the end points lie.
  void trace_line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t colour);
  // Copies the colour buffer to the 16-bit video surface, binds the buffers
  // to the pipeline again and goes back to plain stores.
  void present();

  // The viewport cut to the canvas, in canvas pixels (inline: every draw of
  // a small sprite asks for it).
  CanvasBox viewport_box() const {
    const auto cut = [](int64_t v, int32_t limit) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, limit)); };
    return CanvasBox{cut(origin_x, width), cut(origin_y, height), cut(int64_t{origin_x} + clip_width, width),
                     cut(int64_t{origin_y} + clip_height, height)};
  }
  // How the canvas stores a colour: written through the pixel writer into
  // the pixel at viewport (4, 4) and read back; the pixel is restored. The
  // answer is 0xRRGGBB00 (5, 6 and 5 bits at the top of each byte); 0 for
  // colour 0 or when (4, 4) lies outside the canvas.
  uint32_t quantise_colour(uint32_t colour);
};

extern Canvas canvas;

// Turns a canvas-sized picture a quarter turn counter-clockwise in place:
// source (x, y) goes to row width - 1 - x, column y of a height-wide result.
void rotate_frame_90(int16_t* pixels);
