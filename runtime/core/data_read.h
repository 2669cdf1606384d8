// DATA and READ: a program's constant tables of numbers and texts, read item
// by item in order.
//
// The program supplies each table as a `DataBlock` and keeps it for the whole
// process; the runtime never copies, changes or frees it, apart from the
// `index` of the current block. `restore_data` makes a block current and
// starts it over; each READ hands out the item at `index` and moves on by one.
// Reading without a current table or past its last item ends the program with
// error 20, and the out value keeps what it held.
#pragma once

#include <cstdint>

#include "runtime/core/string_type.h"

struct DataItem {
  float number;      // the value of a number item
  const char* text;  // the text of a text item; null for a number
};

struct DataBlock {
  const DataItem* items;
  int32_t count;
  int32_t index;  // the next item to read
};

DataBlock* restore_data(DataBlock* block);

// A text item reads as strtod narrowed to float (as String::to_float reads
// it: a text that is no number gives 0, "12abc" gives 12).
void read_data_float(float& out);
// read_data_float, then truncated toward zero; saturates at the int32 limits,
// NaN gives 0.
void read_data_int(int32_t& out);
// A number item gives its number text ("1", ".5", "0").
void read_data_string(String& out);
