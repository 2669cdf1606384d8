// A program of one's own on the runtime: a text model spun under the camera
// beside a keyed, textured cube, with 2D text drawn over them. The README's
// "Your own program" walks through it.
#pragma once

// The application entry (see app/program_entry.h): settings,
// start-up, the frame loop, the end. Enter ends it, as Escape does.
void spinning_scene(const char* command_line);
