// The size a picture file says it has, read from its header alone: a caller
// that weighs what decoding a picture would hold does so before decoding it.
// BMP is tried first and PNG second, as every picture loader tries them.
#pragma once

#include <cstdint>

struct FileStream;

// The width and height of a BMP, else PNG file or memory block; 1 or 0. A
// name that opens no file says so in one line; a file of neither kind says
// what the PNG reader says of it.
int32_t read_picture_size(const char* name, int32_t* width, int32_t* height);

// The BMP part (bmp_reader.cpp): the header at the start of an open stream.
int32_t read_bmp_size(FileStream& stream, int32_t* width, int32_t* height);
