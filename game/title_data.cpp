// The title bitmap as DATA items: the game's name in block letters, 31
// columns by 7 rows, read row by row from the top, each row from the left;
// 1 places a block of the logo, 0 leaves a gap.
#include "game/game_state.h"

namespace {

constexpr const char* title_rows[7] = {
    "1.....1.1111111..11111..1.....1", "1.....1.1.......1.....1.1....1.", ".1...1..1.......1.......1...1..",
    ".1...1..111111...11111..1111...", "..1.1...1.............1.1...1..", "..1.1...1.......1.....1.1....1.",
    "...1....1111111..11111..1.....1",
};

struct TitleTable {
  DataItem items[title_data_count];
};

constexpr TitleTable make_title_table() {
  TitleTable table{};
  for (int row = 0; row < 7; ++row) {
    for (int col = 0; col < 31; ++col)
      table.items[row * 31 + col] = {title_rows[row][col] == '1' ? 1.0f : 0.0f, nullptr};
  }
  return table;
}

constexpr TitleTable title_table = make_title_table();

}  // namespace

const DataItem (&data_table)[title_data_count] = title_table.items;

constinit DataBlock data_block{title_table.items, title_data_count, 0};
