/*
 * Defines the one settings object, preset to 320 by 240 at 60 frames per second.
 */
#include "runtime/core/project_settings.h"

ProjectSettings project_settings = {320, 240, 60, 1, 1, 0, 0};
