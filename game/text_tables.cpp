/*
 * Fills the text tables of the game state, which are then read by index. A German text sits a
 * fixed distance after its English one, but the distance differs between tables, so indexes cannot
 * be renumbered here alone. The notice table is full, with its German half starting at 24, so a
 * ninth notice means moving that half. German letters are written as ASCII characters because text
 * drawing turns each byte into one sprite: a UTF-8 umlaut is two bytes and would come out as two
 * wrong glyphs.
 */
#include "game/text_tables.h"

#include <initializer_list>

#include "game/game_state.h"

namespace {

// One listed text and its place in the table; the index must be below the size passed to
// fill_table.
struct TextEntry {
  int index;
  const char* text;
};

// Gives the table its size (every entry empty) and stores the listed texts.
void fill_table(RecordArray<String>& table, int size, std::initializer_list<TextEntry> entries) {
  table.dimension(size);
  // Texts are stored in listed order, so if an index appears twice the later text stays.
  for (const TextEntry& entry : entries) at(table, static_cast<float>(entry.index)) = entry.text;
}

}  // namespace

// clang-format off
void set_up_text_tables() {
  // The German text is at the English index + 3: "Direct" at 1 pairs with "Direkt" at 4.
  fill_table(game.control_type_texts, 6,
             {{0, "Default"}, {1, "Direct"}, {2, "Sticky"}, {3, "Standard"}, {4, "Direkt"}, {5, "klebrig"}});

  // The German text is at the English index + 20, so "[Wall]" at 9 pairs with "[Wand]" at 29.
  // Entries 16..19 and 36..39 stay empty, which leaves room for four more texts per language
  // before the German block would have to move.
  fill_table(game.tool_texts, 40,
             {{0, "[Space]"},           {1, "[Yellow Pad]"},     {2, "[Blue Pad]"},
              {3, "[Green Pad]"},       {4, "[Pink Pad]"},       {5, "[Yellow Slider]"},
              {6, "[Blue Slider]"},     {7, "[Green Slider]"},   {8, "[Pink Slider]"},
              {9, "[Wall]"},            {10, "[Load/Save Data]"}, {11, "[Clear Data]"},
              {12, "[Puzzle -]"},       {13, "[Puzzle +]"},      {14, "[Test]"},
              {15, "[Exit]"},
              {20, "[Leeres Feld]"},    {21, "[Gelbes Feld]"},   {22, "[Blaues Feld]"},
              {23, "[Gr%nes Feld]"},    {24, "[Rosa Feld]"},     {25, "[Gelber Schieber]"},
              {26, "[Blauer Schieber]"}, {27, "[Gr%ner Schieber]"}, {28, "[Rosa Schieber]"},
              {29, "[Wand]"},           {30, "[Laden/Speichern Puzzle]"}, {31, "[Puzzle L$schen]"},
              {32, "[Puzzle -]"},       {33, "[Puzzle +]"},      {34, "[Test]"},
              {35, "[Beenden]"}});

  // The order matches game.language, 0 for English and 1 for German; the index 2 * game.language
  // used below relies on it.
  fill_table(game.language_names, 2, {{0, "English"}, {1, "Deutsch"}});

  // One pair per language, indexed by 2 * language + setting, where setting 0 is on and 1 is off:
  // German off is 2 * 1 + 1 = 3, "Aus".
  fill_table(game.on_off_texts, 10, {{0, "On"}, {1, "Off"}, {2, "Ein"}, {3, "Aus"}});

  // Two distances apply here. Entries 0..2 have their German texts 3 further on, while from 6 on
  // the distance is 30, so "Language" at 6 pairs with "Sprache" at 36. Entries 16 and 46 are not
  // listed because they depend on the current settings and are set right after.
  fill_table(game.menu_texts, 100,
             {{0, "Start Game"},         {1, "Options"},       {2, "Exit"},
              {3, "Spiel Beginnen"},     {4, "Einstellungen"}, {5, "Beenden"},
              {6, "Language"},           {7, "Background Scroll"}, {8, "Control Type"},
              {9, "Cursor Speed"},       {10, "Clear Records"}, {11, "How To Play"},
              {12, "Puzzle Editor"},     {13, "Exit"},          {15, "English"},
              {17, "Default"},
              {36, "Sprache"},           {37, "Hintergrund Scrolling"}, {38, "Steuerungsart"},
              {39, "Cursorgeschwindigkeit"}, {40, "L$sche Rekorde"}, {41, "Spielanleitung"},
              {42, "Puzzle Editor"},     {43, "Beenden"},       {45, "Deutsch"}});
  // This line and the next must follow both fills above: they read on_off_texts, and dimensioning
  // menu_texts empties it. Entry 16 takes the English word, while 46 follows the language:
  // language 1 with background_scroll 0 gives entry 2, "Ein".
  at(game.menu_texts, 16) = at(game.on_off_texts, game.background_scroll);
  at(game.menu_texts, 46) = at(game.on_off_texts, 2 * game.language + game.background_scroll);

  // The distance to the German text is 30, as with "[Undo]" at 4 and "[R%ckg#ngig]" at 34. It also
  // holds for the high entries, 61 with 91 and 70 with 100.
  fill_table(game.dialog_texts, 150,
             {{1, "[Previous Puzzle]"},   {2, "[Next Puzzle]"},     {3, "[Restart Puzzle]"},
              {4, "[Undo]"},              {5, "[Exit]"},            {8, "Congratulations!"},
              {9, "Congratulations!"},    {10, "Play previous puzzle?"}, {11, "Play next puzzle?"},
              {12, "Restart puzzle?"},    {13, "Undo last move?"},  {14, "Leave this puzzle?"},
              {17, "Puzzle Complete"},    {18, "New Record!"},      {19, "Return to Select Puzzle"},
              {22, "Save Puzzle "},       {23, "Load Puzzle &"},    {24, "Clear Puzzle?"},
              {25, "Warning!"},           {26, "Exit Puzzle Editor?"}, {27, "Any progress will be lost."},
              {28, "Exit"},               {30, "Clear profile"},
              {31, "[Vorheriges Puzzle]"}, {32, "[N#chstes Puzzle]"}, {33, "[Puzzle neu starten]"},
              {34, "[R%ckg#ngig]"},       {35, "[Beenden]"},        {38, "Herzlichen Gl%ckwunsch!"},
              {39, "Herzlichen Gl%ckwunsch!"}, {40, "Vorheriges Puzzle?"}, {41, "N#chstes Puzzle?"},
              {42, "Puzzle neu starten?"}, {43, "R%ckg#ngig?"},     {44, "Puzzle verlassen?"},
              {47, "Puzzle komplett."},   {48, "Neuer Rekord!!"},   {52, "Puzzle speichern &"},
              {53, "Puzzle Laden &"},     {54, "Puzzle l$schen"},   {55, "Achtung!"},
              {56, "Puzzle Editor beenden?"}, {57, "Ausgef%hrte Z%ge verfallen"}, {60, "Profil l$schen"},
              {61, "Exit Game"},          {70, "Return to (Puzzle Select(?"},
              {91, "Beenden"},            {100, "Zur%ck zur Puzzel Auswahl?"}});

  // The distance is 9 here: "Save Puzzle" at 1 pairs with "Puzzle Speichern" at 10.
  fill_table(game.editor_texts, 30,
             {{1, "Save Puzzle"}, {2, "Load Puzzle"}, {3, "Clear Puzzle"}, {4, "Warning!!"}, {7, "Exit"},
              {8, "Load/Save Puzzle"}, {10, "Puzzle Speichern"}, {11, "Puzzle Laden"}, {12, "Puzzle l$schen"},
              {13, "Achtung!"}, {16, "Beenden"}, {17, "Laden/Speichern"}});

  // Per notice (game_notice.h): the title, then two lines; a notice that
  // names a puzzle has its number after its first line.
  fill_table(game.notice_texts, 48,
             {{0, "Profile damaged!"},          {1, "Bad values were reset."},
              {3, "Puzzle file damaged!"},      {4, "Puzzle &"},                    {5, "opens as an empty board."},
              {6, "Profile not saved!"},        {7, "Could not save the records"},  {8, "and options."},
              {9, "Save Puzzle"},               {10, "Puzzle saved: &"},
              {12, "Previous Puzzle"},          {13, "No previous puzzle!"},
              {15, "Next Puzzle"},              {16, "No next puzzle!"},
              {18, "Profile unreadable!"},      {19, "It is left as it is;"},       {20, "nothing will be saved."},
              {21, "Profile not saved!"},       {22, "The profile is unreadable"},  {23, "and is left as it is."},
              {24, "Profil besch#digt!"},       {25, "Falsche Werte wurden"},       {26, "zur%ckgesetzt."},
              {27, "Puzzle-Datei besch#digt!"}, {28, "Puzzle &"},                    {29, "wird leer ge$ffnet."},
              {30, "Profil nicht gespeichert!"}, {31, "Rekorde und Optionen"},      {32, "nicht gespeichert!"},
              {33, "Puzzle Speichern"},         {34, "Puzzle gespeichert: &"},
              {36, "Vorheriges Puzzle"},        {37, "Kein vorheriges Puzzle!"},
              {39, "N#chstes Puzzle"},          {40, "Kein n#chstes Puzzle!"},
              {42, "Profil nicht lesbar!"},     {43, "Es bleibt unver#ndert;"},     {44, "nichts wird gespeichert."},
              {45, "Profil nicht gespeichert!"}, {46, "Das Profil ist nicht lesbar"}, {47, "und bleibt unver#ndert."}});
}
// clang-format on
