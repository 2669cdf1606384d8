// The runtime's one file-name policy.
//
// A name opens as written first; when it does not, the last path component is
// matched against the directory's entries without regard to letter case (every
// directory component must exist as written). Paths live in buffers of
// kPathSize bytes, terminator included; longer names open nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <dirent.h>

#include "runtime/platform/shown_text.h"

constexpr int kPathSize = 1024;

// Every folder the policy reads is opened here, so a test can count the reads.
inline DIR* (*open_folder)(const char* path) = [](const char* path) { return opendir(path); };

// The folder part of `path` (before its last '/'; "." when there is none)
// into folder[kPathSize]; answers where the last component begins. A match
// for the last component is looked for in that folder ("/" when the part is
// empty) and joined to it as folder + "/" + entry. Null for a path too long
// to hold.
const char* split_last_component(const char* path, char* folder);

// What is at a path: nothing, a regular file, or something else (a folder,
// a device, a FIFO...). Only regular files are ever opened for reading.
enum class PathKind { none, regular, other };

// The spelling of `path` on disk: `path` itself when something is there
// under it, else the first entry of its folder whose name equals the last
// component without regard to case, joined to the folder; into
// out_path[kPathSize] (left alone for none). Prints nothing, opens no file.
PathKind find_spelling(const char* path, char* out_path);

// Opens a regular file for reading ("rb"), and gives its size: the name is
// opened without waiting (O_NONBLOCK, which a regular file's reads do not
// heed) and the opened descriptor's own kind decides, so a FIFO or a device
// put under the name at any moment never blocks a load and is never read:
// anything but a regular file is closed again (errno EINVAL). Prints
// nothing.
FILE* open_regular_file(const char* path, int64_t* size = nullptr);

// The tests' seam: called with the path right before every open of
// open_regular_file, so a test can put something else in its place.
inline void (*before_regular_open)(const char* path) = nullptr;

// Opens `path` with a stdio mode, exactly or through its case-insensitive
// match; without a match, modes holding 'w' or 'a' create `path` itself.
// What is there but is not a regular file is never read or written.
// Prints one "request:" line when nothing opens for reading (when the file
// is there but does not open, the line ends with the system's reason), and
// the one write-failure line when a file cannot be made or opened for
// writing. A
// file opened for reading gives its size through `size`.
FILE* fopen_case(const char* path, const char* mode, int64_t* size = nullptr);

// The one line of a load that failed: can't load "<name>": <why>, the name
// shown as show_text shows it. A memory-file name that the resolver handed
// out for a name is said as that name. Nothing while the load around it holds its lines back
// (load_budget.h's LoadLinesHeld): it says the refusal itself.
void report_load_failure(const char* name, const char* why);

// Why a file that is there did not open, in the words of a load's line:
// memory refused is "out of memory", else the system's reason.
const char* open_failure_reason(int error);

// The one line of a write that failed: can't write to file: <name>: <why>,
// the name shown as show_text shows it.
void report_write_failure(const char* name, const char* why);

// A file name as a message shows it: whole, escaped as show_text escapes
// every shown text (runtime/platform/shown_text.h).
struct ShownName {
  char text[4 * kPathSize + 8];
  explicit ShownName(const char* name);
};

// Writes the spelling of a regular file (`path` itself or its
// case-insensitive match) into out_path[kPathSize] and answers 1; answers 0
// and leaves out_path alone when there is none. Prints nothing and opens
// nothing.
int find_file_case_insensitive(const char* path, char* out_path);
