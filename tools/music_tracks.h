// The game's music loops, synthesised (see synth.h).
#pragma once
#include "tools/synth.h"

namespace content {

StereoLoop make_menu_music();    // media/fishland.ogg
StereoLoop make_puzzle_music();  // media/frenchip.ogg
StereoLoop make_fanfare();       // media/win.ogg

}  // namespace content
