#include "game/dialog_overlay.h"

#include "game/game_notice.h"
#include "game/game_state.h"
#include "game/profile_file.h"
#include "game/puzzle_editor.h"
#include "game/puzzle_editor_test_play.h"
#include "game/puzzle_files.h"
#include "game/slide_rules.h"
#include "game/text_routines.h"
#include "runtime/core/string_concat.h"
#include "runtime/core/string_library.h"
#include "runtime/media/draw_commands.h"
#include "runtime/media/input_commands.h"

DialogFields dialog;

namespace {

constexpr float box_sprite = 994;
constexpr float warning_sprite = 995;
constexpr float choice_ok = 1, choice_cancel = 2, choice_load = 3, choice_save = 4, choice_menu_cancel = 5;

bool german() { return game.language == 1; }
const char* in_language(const char* english, const char* german_text) { return german() ? german_text : english; }

// The first line of the editor's and the options' dialogs.
String own_first_line(float code) {
  if (code == dialog_save) return String(in_language("Save Puzzle &", "Puzzle Speichern &")) + game.puzzle_number + "?";
  if (code == dialog_load) return String(in_language("Load Puzzle &", "Puzzle Laden &")) + game.puzzle_number + "?";
  if (code == dialog_clear) return in_language("Clear current puzzle?", "Puzzle l$schen?");
  if (code == dialog_warning || code == dialog_test_warning) {
    return in_language("Please check the number of", "Bitte Anzahl der   Felder");
  }
  if (code == dialog_editor_exit) return in_language("Exit Puzzle Editor?", "Puzzle Editor beenden?");
  if (code == dialog_clear_records) return in_language("Clear profile?", "Profil l$schen?");
  return String();
}

// The save dialog's second line: what the save would replace, or that it
// failed.
String save_second_line() {
  if (dialog.file_failed == 1) return in_language("Could not save the file!", "Speichern fehlgeschlagen!");
  if (dialog.save_replaces == 2) return in_language("Replace shipped puzzle?", "Originalpuzzle ersetzen?");
  if (dialog.save_replaces == 1) return in_language("Overwrite existing file?", "Datei %berschreiben?");
  return String();
}

// What saving puzzle_number would replace, asked once as the save dialog
// opens: whatever stands under its name, readable or not.
float what_save_replaces() {
  if (!puzzle_file_exists(game.puzzle_number)) return 0;
  return game.puzzle_number <= shipped_puzzle_count ? 2 : 1;
}

// Opens the save dialog, on "Cancel", knowing what the save would replace.
void open_save_dialog() {
  game.dialog_code = dialog_save;
  dialog.save_replaces = what_save_replaces();
  game.key_delay = 30;
  dialog.dialog_chosen = dialog.dialog_choice = dialog.dialog_pressed = dialog.dialog_hover = 0;
}

bool is_pad_slider_warning(float text_code) { return text_code == 19 || text_code == 20; }

// A line of the pad/slider warning: the pad and then the slider of the
// colour it warns about stand in the runs of blanks that the texts leave
// for them, in reading order over both lines (`icon` counts them), with
// icon_margin pixels between an icon and the text on either side; the rest
// of the line moves on past each icon.
void draw_line_with_icons(float x, float y, const String& text, int& icon) {
  constexpr float icon_size = 20, icon_margin = 3;
  const int32_t sprites[2] = {whole(115 + dialog.warning_colour), whole(119 + dialog.warning_colour)};
  const uint32_t n = text.get_length();
  float at_x = x;
  for (uint32_t start = 0; start < n;) {
    const bool blank_run = start + 1 < n && text.data[start] == ' ' && text.data[start + 1] == ' ';
    uint32_t end = start;
    if (blank_run) {
      while (end < n && text.data[end] == ' ') ++end;
    } else {
      while (end < n && !(text.data[end] == ' ' && end + 1 < n && text.data[end + 1] == ' ')) ++end;
    }
    const String part = string_mid(text, static_cast<int32_t>(start), static_cast<int32_t>(end - start));
    if (blank_run && icon < 2) {
      if (at_x > x) at_x += icon_margin;
      draw_sprite(sprites[icon++], whole(at_x), whole(y - 2));
      at_x += icon_size + icon_margin;
    } else {
      draw_text(at_x, y, part, 0);
      at_x += text_advance(part, part.get_length());
    }
    start = end;
  }
}

void draw_lines(float x, float y, float text_code) {
  if (!is_pad_slider_warning(text_code)) {
    draw_text(x + 44, y + 44, dialog_first_line(text_code), 0);
    draw_text(x + 44, y + 64, dialog_second_line(text_code), 0);
    return;
  }
  int icon = 0;
  draw_line_with_icons(x + 44, y + 44, dialog_first_line(text_code), icon);
  draw_line_with_icons(x + 44, y + 64, dialog_second_line(text_code), icon);
}

bool on_ok(float px, float py) { return py > 151 && py < 174 && px > 135 && px < 156; }

// The choice under the touch point, 0 for none.
float choice_at(float px, float py) {
  if (game.dialog_code == dialog_load_save) {
    if (!(px > 129 && px < 230)) return 0;
    if (py > 98 && py < 111) return choice_load;
    if (py > 123 && py < 136) return choice_save;
    if (py > 148 && py < 161) return choice_menu_cancel;
    return 0;
  }
  if (on_ok(px, py)) return choice_ok;
  if (py > 151 && py < 174 && px > 190 && px < 257) return choice_cancel;
  return 0;
}

void draw_menu_item(float x, float y, float choice, float font) {
  static constexpr const char* items[3][2] = {
      {"Load Puzzle", "Puzzle Laden"}, {"Save Puzzle", "Puzzle Speichern"}, {"Cancel", "Abbrechen"}};
  const int32_t n = whole(choice - choice_load);
  if (n < 0 || n > 2) return;
  draw_text(x + 90, y + 44 + 25 * static_cast<float>(n), items[n][german() ? 1 : 0], font);
}

void draw_ok(float x, float y, float bh, float font) { draw_text(x + 100, y + bh - 8, "OK", font); }
void draw_title(float x, float y, const String& title) {
  draw_text(x + 31, y + 4, title, 2);
  draw_text(x + 30, y + 3, title, 3);
}
void draw_cancel(float x, float y, float bw, float bh, float font) {
  if (german()) {
    draw_text(x + bw - 66, y + bh - 8, "Abbrechen", font);
  } else {
    draw_text(x + bw - 44, y + bh - 8, "Cancel", font);
  }
}

void close_dialog() {
  game.dialog_code = 0;
  dialog.dialog_hover = dialog.dialog_pressed = dialog.dialog_chosen = 0;
  dialog.file_failed = 0;
}

void cancel() {
  if (game.dialog_code == dialog_complete) {
    game.completion_state = state_playing;
    game.leave_screen = 1;
    game.pending_menu_choice = 1;
  }
  game.key_delay = 20;
  close_dialog();
}

// The dialog stays open after its file did not save or load, and says so;
// OK tries again.
bool keep_open_failed() {
  dialog.file_failed = 1;
  dialog.dialog_pressed = dialog.dialog_chosen = 0;
  game.key_delay = 20;
  return false;
}

// The confirmed action of the open dialog; false when the dialog stays open:
// the warning opened the load/save menu, or a save or load did not hold.
bool perform_action() {
  const float code = game.dialog_code;
  if (code == dialog_previous) {
    game.puzzle_number -= 1;
    open_puzzle();
  } else if (code == dialog_complete && !puzzle_file_exists(game.puzzle_number + 1)) {
    // The last puzzle: no next one to play; back to the puzzle select.
    post_notice(notice_no_next_puzzle);
    game.completion_state = state_playing;
    game.leave_screen = 1;
    game.pending_menu_choice = 1;
  } else if (code == dialog_next || code == dialog_complete) {
    game.puzzle_number += 1;
    open_puzzle();
  } else if (code == dialog_restart && game.editor_mode != 0) {
    // A test play restarts the board under test, not its saved file.
    restart_test_play();
  } else if (code == dialog_restart) {
    open_puzzle();
  } else if (code == dialog_load) {
    // A damaged file keeps the player's drawing.
    if (!load_puzzle_into_editor()) return keep_open_failed();
  } else if (code == dialog_undo) {
    undo_last_slide();
  } else if (code == dialog_exit || code == dialog_editor_exit) {
    game.leave_screen = 1;
  } else if (code == dialog_back_to_select) {
    game.completion_state = state_playing;
    game.leave_screen = 1;
    game.pending_menu_choice = 1;
  } else if (code == dialog_save) {
    // A save that did not hold leaves the puzzle unsaved.
    if (!save_puzzle()) return keep_open_failed();
    post_notice(notice_puzzle_saved, game.puzzle_number);
  } else if (code == dialog_clear) {
    reset_puzzle_state();
  } else if (code == dialog_warning) {
    open_save_dialog();
    return false;
  } else if (code == dialog_test_warning) {
    run_test_play();
  } else if (code == dialog_clear_records) {
    if (!clear_records()) report_unsaved_profile();
  }
  return true;
}

}  // namespace

String dialog_first_line(float text_code) {
  if (game.dialog_code < 22 || game.dialog_code == dialog_back_to_select) {
    return language_text(game.dialog_texts, text_code + 9, 30);
  }
  return own_first_line(game.dialog_code);
}

String dialog_second_line(float text_code) {
  if (text_code < 8 || text_code == 61) return language_text(game.dialog_texts, 27, 30);
  if (text_code == 8) return language_text(game.dialog_texts, 11, 30);
  if (text_code == 16) return save_second_line();
  if (text_code == 17 && dialog.file_failed == 1) {
    return in_language("Could not load the file!", "Laden fehlgeschlagen!");
  }
  if (text_code == 17 || text_code == 18 || text_code == 22) {
    return in_language("Any work will be lost!", "Ausgef%hrte Z%ge verfallen");
  }
  if (text_code == 19 || text_code == 20) return in_language("  pads and    sliders.", "und    Schieber kontrollieren.");
  if (text_code == 30) return in_language("All records will be lost!", "Alle Daten werden gel$scht!");
  return String();
}

void draw_message_box(const String& title, const String& first, const String& second, bool warning) {
  constexpr float x = 39, y = 54, bh = 5 * 22;
  draw_sprite(whole(box_sprite), whole(x), whole(y));
  if (warning) draw_sprite(whole(warning_sprite), 44, 100);
  draw_text(x + 44, y + 44, first, 0);
  draw_text(x + 44, y + 64, second, 0);
  draw_title(x, y, title);
  draw_ok(x, y, bh, 1);
}

bool touch_on_ok(float x, float y) { return on_ok(x, y); }

float update_dialog(float x, float y, float w, float h, const String& title, float text_code) {
  const float bw = w * 22, bh = h * 22;
  if (dialog.dialog_choice == 0) dialog.dialog_choice = choice_cancel;
  dialog.dialog_confirm = any_action_key() == 1 && game.key_delay == 0 ? 1.0f : 0.0f;

  draw_sprite(whole(box_sprite), whole(x), whole(y));
  if (game.completion_state == state_playing) draw_sprite(whole(warning_sprite), 44, 100);

  if (game.pointer_button1 == 1) {
    if (game.key_delay == 0) dialog.dialog_pressed = 1;
  } else if (dialog.dialog_pressed == 1 && dialog.dialog_chosen == 0 && game.key_delay == 0) {
    dialog.dialog_pressed = 0;
    if (dialog.dialog_hover > 0) dialog.dialog_chosen = dialog.dialog_hover;
  }
  if (dialog.dialog_confirm == 1) {
    dialog.dialog_chosen = dialog.dialog_choice;
    game.key_delay = 20;
  }
  dialog.dialog_hover = 0;
  if (dialog.dialog_pressed == 1) {
    const float picked = choice_at(game.pointer_x, game.pointer_y);
    if (picked > 0) dialog.dialog_hover = dialog.dialog_choice = picked;
  }

  if (game.dialog_code == dialog_load_save) {
    for (float choice = choice_load; choice <= choice_menu_cancel; ++choice) draw_menu_item(x, y, choice, 0);
  }
  draw_lines(x, y, text_code);
  draw_title(x, y, title);

  if (game.dialog_code != dialog_load_save) {
    draw_ok(x, y, bh, 0);
    draw_cancel(x, y, bw, bh, 0);
    if (is_key_pressed(203) != 0 || is_key_pressed(42) != 0) dialog.dialog_choice = choice_ok;
    if (is_key_pressed(205) != 0 || is_key_pressed(54) != 0) dialog.dialog_choice = choice_cancel;
  }

  if (dialog.dialog_chosen == choice_cancel || dialog.dialog_chosen == choice_menu_cancel) cancel();

  if (game.dialog_code != dialog_load_save) {
    if (dialog.dialog_choice == choice_cancel) draw_cancel(x, y, bw, bh, 1);
    if (dialog.dialog_choice == choice_ok) draw_ok(x, y, bh, 1);
  } else {
    if (dialog.dialog_choice < choice_load) dialog.dialog_choice = choice_menu_cancel;
    draw_menu_item(x, y, dialog.dialog_choice, 1);
    if (is_key_pressed(200) != 0 && game.key_delay == 0 && dialog.dialog_choice > choice_load) {
      dialog.dialog_choice -= 1;
      game.key_delay = 10;
    }
    if (is_key_pressed(208) != 0 && game.key_delay == 0 && dialog.dialog_choice < choice_menu_cancel) {
      dialog.dialog_choice += 1;
      game.key_delay = 10;
    }
  }

  if (dialog.dialog_chosen > 0 && game.dialog_code != dialog_load_save) {
    if (perform_action()) {
      game.key_delay = 30;
      close_dialog();
      dialog.dialog_choice = 0;
    }
  } else if (game.dialog_code == dialog_load_save && dialog.dialog_chosen > 0) {
    // A save of a board whose counts differ is warned about first; a load
    // replaces the board and needs no warning.
    const float chosen = dialog.dialog_chosen;
    if (chosen == choice_load) {
      game.dialog_code = dialog_load;
      game.key_delay = 30;
      dialog.dialog_chosen = dialog.dialog_choice = dialog.dialog_pressed = dialog.dialog_hover = 0;
    } else if (chosen == choice_save && editor.counts_differ == 1) {
      game.dialog_code = dialog_warning;
      game.key_delay = 30;
      dialog.dialog_chosen = dialog.dialog_choice = dialog.dialog_pressed = dialog.dialog_hover = 0;
    } else if (chosen == choice_save) {
      open_save_dialog();
    }
  }
  return 0;
}
