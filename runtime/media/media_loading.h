// Loaders of sprites, fonts and background pictures by name.
//
// Every name goes through the asset context of the resource resolver first:
// a file on disk (exactly or regardless of letter case), a "mem://" block, or
// a member of the archive appended to the program. Pictures are BMP or PNG,
// whatever the name says. A load that fails says so in one line, can't load
// "<name>": <why> (the name not found, the picture refused and why, the
// memory refused), and never ends the program. Sprite numbers outside
// 0..65535 load nothing.
#pragma once

#include <cstdint>

#include "runtime/core/string_type.h"

// The sprite slot is emptied, then filled with the picture keyed with the
// back-end's transparent colour; it stays empty when the picture cannot be had.
void load_sprite(const String& name, int32_t sprite);
// As load_sprite, keyed with 0x8000FF whatever the transparent colour is.
void load_sprite_from_string(const String& name, int32_t sprite);
// load_sprite, then the animation frame size when a picture loaded.
void load_animation(const String& name, int32_t sprite, int32_t frame_w, int32_t frame_h);
// Slot min(max(slot, 0), 31) becomes the current font and gets the font
// picture, or the built-in font when the picture cannot be used.
void load_font(const String& name, int32_t slot);
// The picture becomes the frame background and is drawn at once; when it
// cannot be had, the background is dropped and the canvas cleared.
void load_background(const String& name);

// The name to open for a loader, into out[1024]; false when nothing is found.
bool resolve_asset_name(const String& name, char* out);
