#include "runtime/media/picture_size.h"

#include "runtime/files/file_stream.h"
#include "runtime/media/png_reader.h"

int32_t read_picture_size(const char* name, int32_t* width, int32_t* height) {
  {
    // One open: a name that is no file (a folder) is reported once.
    FileStream stream;
    if (!stream_open(stream, name)) return 0;
    if (read_bmp_size(stream, width, height)) return 1;
  }
  int32_t row_bytes, channels;
  if (!open_png_file(name, width, height, &row_bytes, &channels)) return 0;
  close_png_file();
  return 1;
}
