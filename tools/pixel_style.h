// The shared look of the game's pictures: one palette and the few shape
// helpers every sheet is drawn with (rounded boxes, bevelled glossy blocks,
// polygons, outlines), so sliders, pads, buttons and dialogs read as one set.
// Coordinates are whole pixels; shapes are tested at pixel centres.
#pragma once
#include <array>
#include <utility>
#include <vector>

#include "tools/rgb_image.h"

namespace content {

namespace palette {
// The four puzzle colours, by CellKind colour 1..4 (index 0 unused).
constexpr std::array<Rgb, 5> piece = {Rgb{0, 0, 0}, Rgb{250, 196, 40}, Rgb{56, 124, 232},
                                      Rgb{64, 186, 84}, Rgb{236, 88, 168}};
constexpr Rgb ink{30, 32, 60};          // dark text and outlines
constexpr Rgb outline{24, 22, 44};      // outlines of sprites and outlined text
constexpr Rgb highlight{222, 74, 30};   // highlighted text
constexpr Rgb white{255, 255, 255};
constexpr Rgb cream{248, 244, 232};
constexpr Rgb stone{116, 122, 150};
constexpr Rgb bar_top{58, 70, 122};
constexpr Rgb bar_bottom{30, 36, 70};
constexpr Rgb gold{255, 214, 80};
}  // namespace palette

using Point = std::pair<double, double>;

// Inside the box [x0, x1] x [y0, y1] with corners cut to radius r.
bool in_round_box(int x, int y, int x0, int y0, int x1, int y1, int r);
bool in_polygon(double x, double y, const std::vector<Point>& poly);
void fill_polygon(RgbImage& img, const std::vector<Point>& poly, Rgb c);

// Every transparent pixel next to a visible one (4 neighbours, or 8 with
// `diagonal`) becomes `c`.
void add_outline(RgbImage& img, Rgb c, bool diagonal);

// A rounded, bevelled block with a glossy upper half: the sliders, buttons
// and title blocks share it. The box includes its 1-pixel dark outline.
void draw_glossy_block(RgbImage& img, int x0, int y0, int x1, int y1, int radius, Rgb base);

// A small stable hash for texture variation that repeats with the tile.
unsigned texture_hash(int a, int b, int seed);

}  // namespace content
