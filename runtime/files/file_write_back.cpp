/*
 * Writes back the INI document, then the line file even if the first fails.
 */
#include "runtime/files/file_write_back.h"

#include "runtime/files/ini_document.h"
#include "runtime/files/line_file.h"

bool write_back_changed_files() {
  const bool ini_saved = ini_save(ini_document);
  return linefile_open(line_file, nullptr) == 0 && ini_saved;
}
