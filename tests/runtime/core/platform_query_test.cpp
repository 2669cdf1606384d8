// Platform queries, with the handheld's devices as fixture files.
#include "runtime/core/platform_query.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <string>

#include "runtime/core/build_stamp.h"
#include "tests/runtime/platform/device_folder.h"

// The program's build stamp, as the game supplies it.
void build_compile_stamp(String& out) { out = "Jun  2 2009-05:23:54"; }

namespace {

// Test fixture whose device files live under a folder of its own, so a test decides which devices
// exist and what they return.
class PlatformQuery : public DeviceFolder {
 protected:
  // Packs a 16-bit value low byte first. Both bytes are kept even when one is zero, since the
  // string is built from characters and not from a terminated text.
  static std::string le16(uint16_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
  // The text is copied into the std::string before the temporary String that owns it goes away.
  static std::string answer(const char* key) { return get_platform_info(String(key)).data; }
};

TEST_F(PlatformQuery, KeysAreUpperCasedAndMatchedWhole) {
  // Only \"glext:\" works as a prefix; other keys must match in full, so \"DEVICES\" and \"tim\"
  // find nothing. With no device files written, the battery reads 0 and the drive has no identity.
  const struct {
    const char* key;
    const char* answer;
  } cases[] = {{"", "GP2X"},          {"device", "WIZ"},           {"DeViCe", "WIZ"},
               {"DEVICES", "NO_DATA"}, {"glext:any text", "0"},     {"GLEXT:", "0"},
               {"GLEXT", "NO_DATA"},   {"compiled", "Jun  2 2009-05:23:54"}, {"ID", "NO_DATA"},
               {"battery", "0"},       {"tim", "NO_DATA"},          {"anything", "NO_DATA"}};
  for (const auto& c : cases) EXPECT_EQ(answer(c.key), c.answer) << c.key;

  const String key("device");
  String out;
  get_platform_info(out, key);
  EXPECT_STREQ(out.data, "WIZ");
  EXPECT_STREQ(key.data, "device");  // the caller's key is not changed
  // The clock moves between calls, so only the length of the time text can be checked.
  EXPECT_EQ(answer("TIME").size(), std::strlen("2009-06-02 09:05:00"));
}

TEST_F(PlatformQuery, BatteryLevelFromTheRawDevice) {
  const struct {
    uint16_t raw;
    int32_t percent;
  } cases[] = {{745, 100}, {712, 50}, {679, 1}, {678, 0}, {746, 100}, {0, 0}, {65535, 100}};
  // The rows fit a straight line from 678 at 0 to 745 at 100, cut to whole percent: 712 is 34 of
  // 67 steps, or 50.7, and gives 50. Readings outside that span are held at 0 or 100.
  for (const auto& c : cases) {
    write_device("/dev/batt", le16(c.raw));
    EXPECT_EQ(read_battery_percent(), c.percent) << c.raw;
  }
  write_device("/dev/batt", le16(712));
  EXPECT_EQ(answer("BATTERY"), "50");
  write_device("/dev/batt", "\x02");  // a short read counts as empty
  EXPECT_EQ(read_battery_percent(), 0);
}

TEST_F(PlatformQuery, BatteryStateFromTheConverterWhenThereIsNoRawDevice) {
  // The first word selects the level in thirds and unknown values give 0; the second word has no
  // influence, as the 7 shows. Both words must be present: a lone zero word gives 0, not 100.
  const struct {
    std::string bytes;
    int32_t percent;
  } cases[] = {{le16(0) + le16(0), 100}, {le16(1) + le16(0), 67}, {le16(2) + le16(7), 33},
               {le16(3) + le16(0), 0},   {le16(9) + le16(0), 0},  {le16(0), 0}};
  for (const auto& c : cases) {
    write_device("/dev/mmsp2adc", c.bytes);
    EXPECT_EQ(read_battery_percent(), c.percent) << c.bytes.size();
  }
  std::filesystem::remove(folder_ / "dev/mmsp2adc");
  EXPECT_EQ(answer("BATTERY"), "0");
}

TEST_F(PlatformQuery, DriveIdentityIsCutInsideTheBlock) {
  write_device("/dev/hda", std::string(512, 'A'));  // a plain file refuses the identity request
  EXPECT_EQ(answer("id"), "NO_DATA");

  uint8_t block[drive_identity_size] = {};
  // The text starts at byte 40, and the zeroed rest of the block ends it.
  std::memcpy(block + 40, "VESK DRIVE 01", 13);
  EXPECT_STREQ(drive_identity_text(block).data, "VESK DRIVE 01");
  std::memset(block, 'A', sizeof block);  // no terminator anywhere
  // Without a terminator the text must stop at the end of the block: 40 + 472 = 512.
  EXPECT_EQ(drive_identity_text(block).length, 472u);
}

TEST_F(PlatformQuery, LocalTimeText) {
  const char* old_tz = std::getenv("TZ");
  // The value is copied because setenv may invalidate the pointer from getenv. The pointer itself
  // is afterwards only tested for null, to tell an unset variable from an empty one.
  const std::string saved = old_tz ? old_tz : "";
  setenv("TZ", "UTC", 1);
  tzset();
  std::tm moment{};
  // Years count from 1900 and months from 0, so 109 and 5 mean June 2009.
  moment.tm_year = 109;
  moment.tm_mon = 5;
  moment.tm_mday = 2;
  moment.tm_hour = 9;
  moment.tm_min = 5;
  EXPECT_STREQ(local_time_text(timegm(&moment)).data, "2009-06-02 09:05:00");
  // The year of the largest time does not fit the calendar structure, so the conversion fails and
  // the fallback text appears.
  EXPECT_STREQ(local_time_text(std::numeric_limits<std::time_t>::max()).data, "NO_DATA");
  if (old_tz) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  // The zone belongs to the whole process, so it is restored and reread for the tests that follow.
  tzset();
}

}  // namespace
