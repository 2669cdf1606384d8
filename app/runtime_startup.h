// Start-up and shutdown of the runtime objects.
//
// Start-up creates every runtime object in one fixed order, with a console
// line for each group ("Init GFX", "Init Network", "Init Input", "Init
// Sound", "Init Window", "Init Finalized"), makes the program's folder the
// current directory and shows "Loading..." on screen. The shutdown releases
// them in a fixed order and can run any number of times; the 3D scene object
// lives until the process ends.
#pragma once

#include "runtime/core/string_type.h"

// The name start-up was given; empty before.
extern String application_name;

// Starts the runtime; answers 0. The application entry calls it once, after
// writing the project settings.
int runtime_startup(const char* name);

// Releases every runtime object but the scene object; every pointer ends null.
void shutdown_runtime();
