// An 8-bit RGB picture as the content tools draw it. Transparency is a key
// colour, not alpha: a pixel of exactly (255, 0, 128) is transparent, and no
// visible pixel may reduce to that key's RGB565 form 0xF810, so every write of a
// visible colour goes through `visible`, which nudges such a colour off the key.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace content {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

constexpr Rgb key_colour{255, 0, 128};
constexpr uint16_t key_rgb565 = 0xF810;

uint16_t to_rgb565(Rgb c);
// The colour itself, or the nearest one whose RGB565 form is not the key.
Rgb visible(Rgb c);
// a + (b - a) * t, t in 0..1, each channel rounded.
Rgb mix(Rgb a, Rgb b, double t);
// Brighter (amount > 0, towards white) or darker (amount < 0, towards black).
Rgb shade(Rgb c, double amount);

class RgbImage {
 public:
  RgbImage() = default;
  RgbImage(int width, int height, Rgb fill = key_colour);
  // Takes the pixels as they are (a reader's view of a file), unchecked.
  RgbImage(int width, int height, std::vector<Rgb> pixels);

  int width() const { return width_; }
  int height() const { return height_; }
  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
  Rgb get(int x, int y) const { return pixels_[index(x, y)]; }
  bool transparent(int x, int y) const { return get(x, y) == key_colour; }
  // Writes a visible colour; points outside the picture are ignored.
  void set(int x, int y, Rgb c);
  void clear(int x, int y);  // back to the key colour
  void fill_rect(int x, int y, int w, int h, Rgb c);
  // Copies the visible pixels of `src` with its top-left corner at (x, y).
  void blit(const RgbImage& src, int x, int y);
  // The tile_w x tile_h picture at (x, y), as a new picture.
  RgbImage crop(int x, int y, int w, int h) const;
  const std::vector<Rgb>& pixels() const { return pixels_; }

 private:
  std::size_t index(int x, int y) const { return static_cast<std::size_t>(y) * width_ + x; }
  int width_ = 0, height_ = 0;
  std::vector<Rgb> pixels_;
};

// Lays tiles out left to right, `per_row` to a row, as the game cuts sheets.
RgbImage make_sheet(const std::vector<RgbImage>& tiles, int per_row);

}  // namespace content
