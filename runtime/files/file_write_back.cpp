#include "runtime/files/file_write_back.h"

#include "runtime/files/ini_document.h"
#include "runtime/files/line_file.h"

void write_back_changed_files() {
  ini_save(ini_document);
  linefile_open(line_file, nullptr);
}
