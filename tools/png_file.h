// PNG files of the content tools: written as 8-bit RGB without alpha (the key
// colour marks transparency), read back into an RgbImage for checks and
// previews. Both answer false with one line on standard error on failure.
#pragma once
#include <string>

#include "tools/rgb_image.h"

namespace content {

bool write_png(const std::string& path, const RgbImage& image);
// Reads any 8-bit or 16-bit PNG as RGB; alpha is dropped.
bool read_png(const std::string& path, RgbImage& image);

}  // namespace content
