// The game's index rule on its own arrays, the text tables and the title
// bitmap's DATA table.
#include "game/game_state.h"

#include <gtest/gtest.h>

#include "game/text_tables.h"
#include "runtime/core/string_compare.h"
#include "tests/game/game_fixture.h"
#include "tests/runtime/core/fatal_error_expect.h"

namespace {

// The state is reset before the text tables are built, because some texts are chosen from the
// option values at that moment; a test that changes such an option has to build the tables again.
class GameStateTest : public testing::Test {
 protected:
  void SetUp() override {
    fresh_game_state();
    set_up_text_tables();
  }
};

TEST_F(GameStateTest, IndicesAreTruncatedAndCountFromTheEndOnce) {
  // Each record holds its own index, so a value read back names the element reached: -1 gives 1000
  // - 1 = 999, while -1001 is still negative after the one addition and ends in error 9.
  for (float i = 0; i < 1000; ++i) at(game.records, i) = i;
  EXPECT_EQ(at(game.records, -1), 999);
  EXPECT_EQ(at(game.records, -1000), 0);
  EXPECT_EQ(at(game.records, 2.9f), 2);
  // Truncation comes before the sign test: -0.5 becomes 0, not 999.
  EXPECT_EQ(at(game.records, -0.5f), 0);
  EXPECT_EQ(at(game.board, 16, 5), 0);  // beyond the 16 x 12 cells, inside the array
  EXPECT_EQ(at(game.board, 5, 12), 0);
  EXPECT_FATAL_ERROR(at(game.records, -1001), 9);
  EXPECT_FATAL_ERROR(at(game.records, 1000), 9);
  EXPECT_FATAL_ERROR(at(game.board, 0, -1), 9);  // the second index never counts from the end
  EXPECT_FATAL_ERROR(at(game.board, 0, 100), 9);
  // The fixture leaves this list with no elements, so even index 0 is out of range.
  EXPECT_FATAL_ERROR(at(game.pad_list, 0), 9);
}

TEST_F(GameStateTest, TextsOfTheCurrentLanguage) {
  // The language changes after the tables were built, so the lookup itself must pick the language.
  game.language = 1;
  EXPECT_EQ(language_text(game.menu_texts, 1, 3), String("Einstellungen"));
  EXPECT_EQ(language_text(game.dialog_texts, 17, 30), String("Puzzle komplett."));
  EXPECT_EQ(language_text(game.tool_texts, 3, 20), String("[Gr%nes Feld]"));
  EXPECT_EQ(language_text(game.dialog_texts, 19, 30), String(""));  // no German text
  game.language = 0;
  EXPECT_EQ(language_text(game.dialog_texts, 22, 30), String("Save Puzzle "));
  EXPECT_EQ(language_text(game.control_type_texts, 1, 3), String("Direct"));
  EXPECT_EQ(game.menu_texts.size1, 100);
  EXPECT_EQ(game.dialog_texts.size1, 150);
}

TEST_F(GameStateTest, OptionValueTextsFollowTheOptionsAtSetUp) {
  game.background_scroll = 1;
  game.language = 1;
  // SetUp built the tables with the option at 0; this second call takes up the 1. Entries 16 and
  // 46 show that both languages are filled, whichever is current.
  set_up_text_tables();
  EXPECT_EQ(at(game.menu_texts, 16), String("Off"));
  EXPECT_EQ(at(game.menu_texts, 46), String("Aus"));
}

TEST(TitleDataTest, SevenRowsOfThirtyOneBlocksOrGaps) {
  EXPECT_EQ(data_block.items, data_table);
  // 7 rows x 31 columns = 217.
  EXPECT_EQ(data_block.count, 217);
  int blocks = 0;
  for (const DataItem& item : data_table) {
    EXPECT_EQ(item.text, nullptr);
    EXPECT_TRUE(item.number == 0 || item.number == 1);
    blocks += item.number == 1;
  }
  EXPECT_GT(blocks, 60);
  for (int row = 0; row < 7; ++row) {  // every row holds part of the name
    int in_row = 0;
    // Rows lie one after another: row 6, column 30 is item 6 * 31 + 30 = 216, the last.
    for (int col = 0; col < 31; ++col) in_row += data_table[row * 31 + col].number == 1;
    EXPECT_GT(in_row, 0) << row;
  }
}

}  // namespace
