#include "runtime/core/data_read.h"

#include "runtime/core/error_record.h"
#include "runtime/core/number_convert.h"
#include "runtime/core/number_text.h"

namespace {

DataBlock* current_data = nullptr;

// The item at the read position, which then moves on by one; error 20 when
// there is none (a position a program set below 0 included).
const DataItem& take_next_item() {
  if (current_data == nullptr || current_data->index < 0 || current_data->index >= current_data->count) {
    end_with_error(20);
  }
  return current_data->items[current_data->index++];
}

float item_as_float(const DataItem& item) { return item.text != nullptr ? text_to_float(item.text) : item.number; }

}  // namespace

DataBlock* restore_data(DataBlock* block) {
  current_data = block;
  if (block != nullptr) block->index = 0;
  return block;
}

void read_data_float(float& out) { out = item_as_float(take_next_item()); }

void read_data_int(int32_t& out) { out = saturate_to_int32(item_as_float(take_next_item())); }

void read_data_string(String& out) {
  const DataItem& item = take_next_item();
  String value = item.text != nullptr ? String(item.text) : String(item.number);
  out.swap(value);
}
