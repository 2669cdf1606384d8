/*
 * Answers text queries about the device. get_platform_info upper-cases the key and tries it
 * against known names in turn; the answer is fixed text or is built from the drive, clock, battery
 * or build stamp. An unknown key, an unreadable drive and a failed time conversion give the same
 * NO_DATA, so callers cannot tell them apart.
 */
#include "runtime/core/platform_query.h"

#include <cstdio>
#include <cstring>

#include "runtime/core/build_stamp.h"
#include "runtime/core/string_append.h"
#include "runtime/platform/platform_devices.h"

namespace {

constexpr size_t identity_text_offset = 40;

// The whole key, embedded NULs included, equals the name.
bool key_is(const String& key, const char* name) {
  // Comparing lengths first keeps memcmp inside both texts.
  return key.length == std::strlen(name) && std::memcmp(key.data, name, key.length) == 0;
}

String drive_identity() {
  uint8_t block[drive_identity_size];
  if (!platform_read_drive_identity(block)) return String("NO_DATA");
  return drive_identity_text(block);
}

}  // namespace

String drive_identity_text(const uint8_t* block) {
  const char* text = reinterpret_cast<const char*>(block + identity_text_offset);
  String answer;
  // The text may fill the block without a terminating NUL, so the scan stops at the block's end.
  // The caller must supply drive_identity_size bytes.
  string_append_bytes(answer, text,
                      static_cast<uint32_t>(strnlen(text, drive_identity_size - identity_text_offset)));
  return answer;
}

String local_time_text(std::time_t when) {
  // The result lies in storage that localtime shares between calls, so it is formatted at once.
  const std::tm* t = std::localtime(&when);
  if (t == nullptr) return String("NO_DATA");
  char text[64];
  std::snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d:%02d", t->tm_year + 1900, t->tm_mon + 1, t->tm_mday,
                t->tm_hour, t->tm_min, t->tm_sec);
  return String(text);
}

int32_t read_battery_percent() {
  uint16_t raw = 0;
  // A short read leaves raw at 0: empty.
  if (platform_read_battery_level(raw) != DeviceRead::missing) {
    if (raw > 745) return 100;
    if (raw <= 678) return 0;
    // Raw 679 to 745 maps to 1 to 100, truncated: 712 gives 34 * 100 / 67, so 50.
    return static_cast<int32_t>(static_cast<float>(raw - 678) * 100.0f / 67.0f);
  }
  // Reached only when the level device is missing; this gives four coarse steps.
  switch (platform_read_adc_state()) {
    case 0: return 100;
    case 1: return 67;
    case 2: return 33;
    default: return 0;
  }
}

String get_platform_info(const String& key) {
  String upper(key);
  upper.to_upper_in_place();
  if (upper.length == 0) return String("GP2X");
  // Only the prefix counts; whatever follows the colon is ignored.
  if (upper.length >= 6 && std::memcmp(upper.data, "GLEXT:", 6) == 0) return String("0");
  if (key_is(upper, "ID")) return drive_identity();
  if (key_is(upper, "DEVICE")) return String("WIZ");
  if (key_is(upper, "TIME")) return local_time_text(std::time(nullptr));
  if (key_is(upper, "BATTERY")) return String(static_cast<float>(read_battery_percent()));
  if (key_is(upper, "COMPILED")) {
    String stamp;
    build_compile_stamp(stamp);
    return stamp;
  }
  return String("NO_DATA");
}

void get_platform_info(String& out, const String& key) { out = get_platform_info(key); }
