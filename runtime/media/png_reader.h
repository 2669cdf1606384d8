// PNG reading through libpng: the glue and the transformations it asks for.
//
// Every kind of PNG the format allows reads as 8-bit RGBA rows, decoded by
// libpng straight into the picture: palettes and tRNS chunks expanded,
// 16-bit samples stripped, grey (with or without alpha or a transparent
// value) made RGB, a picture without alpha given alpha 255, interlaced
// pictures deinterlaced. A key colour applies to pictures of three channels
// (RGB, or a palette without tRNS): their pixels of that colour become
// (0, 0, 0, 0) as each row is decoded. Sides up to 16384 and at most
// PICTURE_MOST_PIXELS pixels. One PNG is read at a time: the read state
// lives from `open_png_file` to `close_png_file` (main thread only), and
// libpng's own memory is charged to the current load budget. Chunks other
// than the picture's own are skipped unread. Any libpng error, a short read
// included, prints the load's one line, can't load "<name>": <libpng's
// reason>, and returns through the error return armed in the function that
// is calling into libpng, which answers 0.
#pragma once

#include <cstdint>
#include <png.h>

// Opens the source, reads the header and sets the transformations, with the
// key colour (0xFFFFFFFF for none). On failure everything is closed again
// and the answer is 0. Channels are 4 and row bytes 4 x width.
int32_t open_png_file(const char* name, int32_t* width, int32_t* height, int32_t* row_bytes, int32_t* channels,
                      uint32_t key = 0xFFFFFFFFu);

// Reads every row into block (row stride = row bytes); row_pointers has room
// for one pointer per row. 0 (and the read state closed) on a libpng error.
int32_t read_png_rows(uint8_t* block, uint8_t** row_pointers);

// Destroys the libpng read state and closes the stream.
void close_png_file();

// libpng's read callback over the glue's FileStream.
void read_png_stream(png_structp png, png_bytep destination, png_size_t n);
