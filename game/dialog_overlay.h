// The dialog overlay: every question the game asks, as a box with a title,
// one or two lines and the choices "OK" and "Cancel" (or, for the editor's
// load/save menu, three choices). It has no loop of its own: the screen that
// opened it (by setting dialog_code) calls update_dialog once per frame,
// after drawing its own picture, until dialog_code is 0 again. A confirmed
// choice performs the dialog's action inside the step.
//
// The choices follow the action keys (the highlighted one), the left and
// right keys, and the touch screen: a choice counts when a touch is lifted
// after it was last held over it.
#pragma once

#include "runtime/core/string_type.h"

struct DialogFields {
  float dialog_choice = 0;   // highlighted: 1 OK, 2 Cancel; load/save menu 3 load, 4 save, 5 cancel; 0 not set
  float dialog_chosen = 0;   // confirmed in this frame, 0 none
  float dialog_hover = 0;    // under the held touch, 0 none
  float dialog_pressed = 0;  // 1 while a touch is held in the dialog
  float dialog_confirm = 0;  // 1 in a frame in which an action key counts
  float warning_colour = 0;  // 0..3: the colour shown by the editor's pad/slider warning
  float save_replaces = 0;   // what the editor's save would replace: 0 no file, 1 a file, 2 a shipped puzzle's file
  float file_failed = 0;     // 1 while the save or load dialog stays open after its file did not save or load
};
extern DialogFields dialog;

// The first line of the open dialog: for the play screen's dialogs
// dialog_texts[text_code + 9] of the language, for the others their own.
String dialog_first_line(float text_code);

// Its second line for the same text_code: for the editor's save dialog what
// the save would replace (nothing, a file, a shipped puzzle), or that the
// save failed; for its load dialog that the file could not be loaded.
String dialog_second_line(float text_code);

// A message in the dialog box, as game_notice.h tells one: the box at the
// place every screen gives its dialogs ((39, 54), 10 x 5 units), the warning
// sign when asked, the title and two lines where a dialog shows them, and
// "OK" highlighted as the only choice.
void draw_message_box(const String& title, const String& first, const String& second, bool warning);
// True when a touch point lies on that box's "OK" (as on every dialog's).
bool touch_on_ok(float x, float y);

// One step of the open dialog. The box is drawn at (x, y), w x h units of 22
// pixels; text_code picks the lines (the play screen passes dialog_code, the
// options 30, the editor dialog_code - 6). Answers 0.
float update_dialog(float x, float y, float w, float h, const String& title, float text_code);
