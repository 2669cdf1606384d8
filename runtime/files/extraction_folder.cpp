/*
 * Keeps one folder path per process: the first request makes the folder, later ones reuse it, and
 * removal blanks the path; the handheld build answers a fixed path instead.
 */
#include "runtime/files/extraction_folder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <unistd.h>

#include "runtime/files/file_names.h"

#ifdef VESK_HANDHELD

const char* extraction_folder() { return "/mnt/sd/"; }
void remove_extraction_folder() {}

#else

namespace {

char folder[kPathSize] = "";

}  // namespace

const char* extraction_folder() {
  if (folder[0] != '\0') return folder;
  const char* base = std::getenv("TMPDIR");
  if (!base || base[0] == '\0' || std::strlen(base) > 512) base = "/tmp";
  // The longest base needs 512 + 20 + 1 = 533 bytes.
  char pattern[600];  // TMPDIR is at most 512 characters
  std::snprintf(pattern, sizeof pattern, "%s/vesk-members-XXXXXX", base);
  // On failure `folder` stays blank, so the next call tries again.
  if (!mkdtemp(pattern)) {
    std::printf("can't make a folder for archive members: %s\n", pattern);
    return nullptr;
  }
  std::snprintf(folder, sizeof folder, "%s/", pattern);
  return folder;
}

void remove_extraction_folder() {
  if (folder[0] == '\0') return;
  // The folder is private: everything in it was written by this process.
  if (DIR* dir = opendir(folder)) {
    while (dirent* entry = readdir(dir)) {
      if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
      char path[kPathSize + 256];
      std::snprintf(path, sizeof path, "%s%s", folder, entry->d_name);
      unlink(path);
    }
    closedir(dir);
  }
  // rmdir takes only an empty directory, so the entries are unlinked first.
  rmdir(folder);
  folder[0] = '\0';
}

#endif
