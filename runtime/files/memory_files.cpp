/*
 * Keeps one table of live byte blocks and translates between a block and a text name built from
 * its size and address. A lookup parses both fields strictly, then scans the table for an entry
 * with the same two values, so the pointer it hands back comes from the table and not from the
 * text. Blocks are borrowed: the table frees its copies of the asked names, while a block must be
 * unregistered before its owner frees it.
 */
#include "runtime/files/memory_files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/core/growable_array.h"

namespace {

struct LiveBlock {
  const uint8_t* block;
  int32_t size;
  char* asked;  // malloc'ed, or null
  bool funds;
};

// Never destroyed: exit-time destructors (the file channels) still release
// their blocks after the other statics are gone. Made without allocating.
GrowableArray<LiveBlock>& live_blocks() {
  // A union does not destroy its members by itself, and the empty destructor leaves it so; a plain
  // static array would be torn down at exit.
  static union Holder {
    GrowableArray<LiveBlock> blocks{8, 8};
    Holder() {}
    ~Holder() {}
  } holder;
  return holder.blocks;
}

// The -1 for any other character, the terminator included, is what ends the loop in read_hex.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads blanks then 1..max_digits hex digits from text[i]; stops at the first
// other character, so it never passes the terminator.
bool read_hex(const char* text, int& i, int max_digits, uint64_t& value) {
  while (text[i] == ' ') ++i;
  value = 0;
  int digits = 0;
  for (int v; (v = hex_value(text[i])) >= 0; ++i) {
    // At most 16 digits are asked for, so the shifts cannot push a digit out of the 64 bits.
    if (++digits > max_digits) return false;
    value = value << 4 | static_cast<uint64_t>(v);
  }
  return digits > 0;
}

}  // namespace

bool is_memory_name(const char* name) { return name && std::strncmp(name, "mem://", 6) == 0; }

bool register_memory_block(const uint8_t* block, int32_t size, const char* asked, bool funds) {
  if (!block || size < 0) return false;
  GrowableArray<LiveBlock>& blocks = live_blocks();
  for (int32_t i = 0; i < blocks.count; ++i) {
    LiveBlock& live = blocks.data[i];
    // The same name again only updates the entry, without allocating; it also keeps `asked` valid
    // if it is the entry's own string.
    if (live.block == block && asked && live.asked && std::strcmp(asked, live.asked) == 0) {
      live.size = size;
      live.funds = funds;
      return true;
    }
  }
  // Copied before any entry is touched, so a refusal leaves an earlier registration of the block
  // as it was.
  char* kept = asked ? strdup(asked) : nullptr;
  if (asked && !kept) {  // lines would say the block's name
    load_out_of_memory();
    return false;
  }
  for (int32_t i = 0; i < blocks.count; ++i) {
    LiveBlock& live = blocks.data[i];
    if (live.block == block) {
      std::free(live.asked);
      live = {block, size, kept, funds};
      return true;
    }
  }
  if (!blocks.try_append({block, size, kept, funds})) {
    std::free(kept);
    return false;
  }
  return true;
}

void unregister_memory_block(const uint8_t* block) {
  GrowableArray<LiveBlock>& blocks = live_blocks();
  for (int32_t i = 0; i < blocks.count; ++i) {
    if (blocks.data[i].block == block) {
      std::free(blocks.data[i].asked);
      // The last entry fills the gap, so table order is not kept. Stopping at the first match is
      // enough because registering replaces an existing entry for the same block.
      blocks.data[i] = blocks.data[--blocks.count];
      return;
    }
  }
}

void format_memory_name(char* out, const uint8_t* block, int32_t size) {
  std::snprintf(out, kMemoryNameSize, "mem://%8x.%8llx", static_cast<unsigned>(size),
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(block)));
}

namespace {

const LiveBlock* find_live_block(const char* name) {
  if (!is_memory_name(name)) return nullptr;
  // The size fills characters 6..13; checking each character in turn stops at
  // the terminator of a name too short to hold the fields.
  int i = 6;
  uint64_t size_value = 0, address = 0;
  if (!read_hex(name, i, 8, size_value) || i != 14 || name[i] != '.') return nullptr;
  i = 15;
  if (!read_hex(name, i, 16, address) || name[i] != '\0') return nullptr;
  const GrowableArray<LiveBlock>& blocks = live_blocks();
  for (int32_t i = 0; i < blocks.count; ++i) {
    const LiveBlock& live = blocks.data[i];
    if (reinterpret_cast<uintptr_t>(live.block) == address && static_cast<uint64_t>(live.size) == size_value) {
      return &live;
    }
  }
  return nullptr;
}

}  // namespace

bool find_memory_block(const char* name, const uint8_t** block, int32_t* size, bool* funds) {
  const LiveBlock* live = find_live_block(name);
  if (!live) return false;
  *block = live->block;
  *size = live->size;
  if (funds) *funds = live->funds;
  return true;
}

// The string belongs to the table and lasts until the block is unregistered or registered under
// another name.
const char* memory_block_asked_name(const char* name) {
  const LiveBlock* live = find_live_block(name);
  return live ? live->asked : nullptr;
}

MemoryFile::MemoryFile(const uint8_t* block, int32_t size) : block_(block) {
  register_memory_block(block, size);
  format_memory_name(name_, block, size);
}

MemoryFile::~MemoryFile() { unregister_memory_block(block_); }
