// Screen mock-ups for looking at the pictures together: the play screen, a
// dialog over it, the main menu and the puzzle select, composed from the
// sheets as the game cuts and draws them, written enlarged to a scratch folder.
#pragma once
#include <map>
#include <string>

#include "tools/rgb_image.h"

namespace content {

using PictureSet = std::map<std::string, RgbImage>;  // by file name, as written

bool write_previews(const PictureSet& set, const std::string& preview_dir, const std::string& puzzle_dir);

}  // namespace content
