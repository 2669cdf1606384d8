// The game's text tables in English and German, filled once at start-up.
//
// Texts are stored in the code of the game's fonts: '#', '$' and '%' are the
// German letters a-umlaut, o-umlaut and u-umlaut, '&' and '(' are special
// glyphs of their own. A screen picks the text of the current language with
// language_text (game_state.h).
#pragma once

// Dimensions the eight tables, in the order control_type_texts, tool_texts,
// language_names, on_off_texts, menu_texts, dialog_texts, editor_texts,
// notice_texts, and fills them. menu_texts 16 and 46 take the on_off_texts entries of the
// language and background scroll in force at the call.
void set_up_text_tables();
