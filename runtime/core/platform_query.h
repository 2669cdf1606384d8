// Questions about the machine the program runs on, each named by a text key
// that is compared after upper-casing (a..z only):
//   ""            "GP2X"
//   "GLEXT:..."   "0"
//   "ID"          the drive identity text of "/dev/hda", or "NO_DATA"
//   "DEVICE"      "WIZ"
//   "TIME"        local time as YYYY-MM-DD hh:mm:ss, or "NO_DATA"
//   "BATTERY"     the battery level 0..100 as number text
//   "COMPILED"    the program's build stamp
//   anything else "NO_DATA"
// The devices are read through the handheld layer; a machine without them
// answers "NO_DATA" for "ID" and 0 for the battery.
#pragma once

#include <cstdint>
#include <ctime>

#include "runtime/core/string_type.h"

String get_platform_info(const String& key);
void get_platform_info(String& out, const String& key);

// "/dev/batt" (raw levels 679..745 spread over 1..100, above 745 full), else
// the state code of "/dev/mmsp2adc"; a level that cannot be read is 0.
int32_t read_battery_percent();

// The "TIME" answer for a moment; "NO_DATA" when it has no local time.
String local_time_text(std::time_t when);
// The "ID" answer from a 512-byte drive identity block: the text 40 bytes
// in, ending at its NUL or at the block's end.
String drive_identity_text(const uint8_t* block);
