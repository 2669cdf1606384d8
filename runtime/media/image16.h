// Image16: the runtime's one picture type, an RGB565 image with a key colour.
//
// A key pixel is a pixel equal to `key_color` in a row whose flag is set:
// drawing skips it. The row flags exist so that drawing copies unflagged rows
// with plain stores and compares pixels only in flagged rows; a pixel equal
// to the key colour in an unflagged row is drawn. `has_key` is set when the
// image holds at least one key pixel (a flag of 1 on a row without key
// pixels only costs time). A new image has key colour 0xF810; a conversion
// or capture that produced no key pixel leaves 0xFFFF.
//
// Pixels and row flags exist together (alloc_array), `width` x `height`
// pixels row-major and `height` flags. An image can have a size and no
// pixels (a capture wholly outside the viewport): every operation treats it
// as empty. Positions given to the drawing operations are viewport
// coordinates of the global canvas; drawing is clipped, so any position is
// valid. Failed allocations leave the image empty and print "Out of memory",
// but inside a load, which says so in its own line.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct RgbaBuffer;

// An inclusive sub-rectangle of a decoded picture.
struct ImageRect {
  int32_t left;
  int32_t right;
  int32_t top;
  int32_t bottom;
};

struct Image16 {
  int32_t width = 0;
  int32_t height = 0;
  uint16_t key_color = 0xF810;
  uint8_t has_key = 0;
  uint16_t* pixels = nullptr;
  uint8_t* row_flags = nullptr;

  Image16() = default;
  ~Image16() { free_pixels(); }
  Image16(const Image16&) = delete;
  Image16& operator=(const Image16&) = delete;

  // Frees pixels and flags; size and has_key 0, the key colour stays.
  void free_pixels();
  bool empty() const { return pixels == nullptr; }

  // The picture, or its rectangle (cut to the picture's right and bottom
  // edges and written back), in RGB565. Pixels with alpha 4 or less become
  // key pixels of the key colour `key` (0x00BBGGRR).
  void convert_from_rgba(const RgbaBuffer& buffer, uint32_t key, ImageRect* rect);
  // Decodes a BMP, else PNG file and converts it; empty on failure.
  void load_file(const char* name, uint32_t key, ImageRect* rect);
  // Writes the pixels as a 24-bit BMP (image16_file.cpp); 1 when written.
  int32_t write_bmp(const char* name) const;
  // The pixels as blue, green, red bytes, rows top-down, each field widened
  // with its low bits 0: what the picture writers take. Null for an image
  // without pixels, or when the memory is refused.
  std::unique_ptr<uint8_t[]> bgr_bytes() const;
  // One RGB565 pixel as those three bytes.
  static void bgr_from_rgb565(uint16_t p, uint8_t* bgr) {
    bgr[0] = static_cast<uint8_t>(p << 3);
    bgr[1] = static_cast<uint8_t>(((p >> 5) & 0x3F) << 2);
    bgr[2] = static_cast<uint8_t>((p >> 11) << 3);
  }

  // Source rectangle [sx1, sx2) x [sy1, sy2) with its corner at (x, y).
  void blit(int32_t x, int32_t y, int32_t sx1, int32_t sy1, int32_t sx2, int32_t sy2) const;
  // The whole image with its corner at (x, y).
  void blit_whole(int32_t x, int32_t y) const;
  // The whole image stretched to [x1, x2) x [y1, y2); corners in any order.
  void blit_stretched(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  // At viewport (0, 0); a canvas-sized image is one block copy that ignores
  // viewport and key.
  void copy_to_canvas() const;

  // The image turned by `angle` degrees (counter-clockwise on the screen)
  // into a square target of side max(width, height) * 142 / 100.
  void rotate_into(float angle, Image16& target) const;
  // Turned and zoomed into `scratch`, then drawn centred where the unturned
  // image's centre would be at (x, y).
  void blit_rotozoom(int32_t x, int32_t y, float angle, float zoom, Image16& scratch) const;
  void transpose();
  void copy_from(const Image16& other);

  void capture_canvas();
  // The viewport rectangle from (x1, y1), |x2 - x1| x |y2 - y1|; the part
  // outside the viewport becomes key pixels of `key` (0x00BBGGRR).
  void capture_canvas_rect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t key);

  // Pixel-exact collision: a pixel is solid when it differs from its image's
  // key colour; positions outside an image are not solid, and an image
  // without pixels never collides.
  int32_t test_collision(int32_t ax, int32_t ay, const Image16& other, int32_t bx, int32_t by) const;
  // As test_collision for one cell of each image: cell (acx, acy, acw, ach)
  // of this image shown at (ax, ay), cell (bcx, bcy, bcw, bch) of the other
  // at (bx, by).
  int32_t test_region_collision(int32_t ax, int32_t ay, int32_t acx, int32_t acy, int32_t acw, int32_t ach,
                                const Image16& other, int32_t bx, int32_t by, int32_t bcx, int32_t bcy,
                                int32_t bcw, int32_t bch) const;
  // The pixel test over [left, right) x [top, bottom) with the images placed
  // at (ax, ay) and (bx, by).
  int32_t test_pixel_overlap(int32_t ax, int32_t ay, const Image16& other, int32_t bx, int32_t by, int32_t left,
                             int32_t right, int32_t top, int32_t bottom) const;

  // A 14 x 14 white cross on blue.
  void make_cross_icon();

  // Gives the image new arrays for w x h (both at least 0); false, empty and
  // "Out of memory" printed when they cannot be had.
  bool allocate(int32_t w, int32_t h);
};
