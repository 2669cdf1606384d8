// Memory files: a block of bytes read through any interface that takes a file
// name, named "mem://" + size + "." + address.
//
// The name is written with "mem://%8x.%8llx": the size in lower-case hex, 8
// characters padded with blanks, so the point stands at character 14 and the
// address (64 bits on a PC) begins at character 15. A name is only a name: a
// reader accepts it only while the block it describes is registered here by
// the part of the runtime that handed the block out, and only with the exact
// size registered. Any other "mem://" text is an unknown file.
//
// Main thread only, like every loader.
#pragma once

#include <cstdint>

// Room for the longest memory-file name, terminator included.
constexpr int kMemoryNameSize = 40;

// True when `name` begins with "mem://": writers refuse such names.
bool is_memory_name(const char* name);

// Registers a live block (again: the new size replaces the old); removes it.
// `asked`, when given, is the name a program asked for that the block
// stands for (an archive member), which failure lines say in place of the
// block's own name. `funds`: reading the block funds the load that reads it
// (load_budget.h), as a program's own block does; an archive member's
// block funds nothing, its stored bytes funded the load as they were read.
// False when memory for the registry is refused.
bool register_memory_block(const uint8_t* block, int32_t size, const char* asked = nullptr, bool funds = true);
void unregister_memory_block(const uint8_t* block);

// The name a program asked for that a live block's memory-file name stands
// for, or null (no such block, or none was given).
const char* memory_block_asked_name(const char* name);

// Writes the name of a block into out[kMemoryNameSize].
void format_memory_name(char* out, const uint8_t* block, int32_t size);

// Finds the registered block that `name` describes, and whether reading it
// funds a load. False for any text that is not a well-formed name of a live
// block; reads nothing past the name's end.
bool find_memory_block(const char* name, const uint8_t** block, int32_t* size, bool* funds = nullptr);

// A block registered for as long as this holder lives, and its name.
class MemoryFile {
 public:
  MemoryFile(const uint8_t* block, int32_t size);
  ~MemoryFile();
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  const char* name() const { return name_; }

 private:
  const uint8_t* block_;
  char name_[kMemoryNameSize];
};
