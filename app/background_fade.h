// The fade to a new background picture.
#pragma once

#include "runtime/core/string_type.h"

// Cross-fades from the current screen to the picture over 1.5 seconds, one
// presented frame at a time; the picture then is the frame background
// (screen image 0). Screen images 1 and 2 are used for the fade and freed. A
// name that does not resolve does nothing.
void fade_to_background(const String& name);
