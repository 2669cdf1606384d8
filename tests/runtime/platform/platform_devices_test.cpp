/*
 * Checks how the battery, ADC, drive and GPIO functions answer when their device is missing, too
 * short or complete. The fixture points the device root at a temporary folder, so a test chooses
 * the case by writing a file or leaving it out.
 */
#include "runtime/platform/platform_devices.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "device_folder.h"

namespace {

TEST_F(DeviceFolder, MissingDevicesTakeTheirNotPresentAnswers) {
  // Starts non-zero, so the 0 expected below must come from the failed read.
  uint16_t raw = 99;
  EXPECT_EQ(platform_read_battery_level(raw), DeviceRead::missing);
  EXPECT_EQ(raw, 0);
  EXPECT_EQ(platform_read_adc_state(), 3);
  uint8_t block[drive_identity_size];
  block[40] = 'x';
  EXPECT_FALSE(platform_read_drive_identity(block));
  EXPECT_EQ(block[40], 0);
  EXPECT_EQ(platform_open_gpio_device(), -1);
}

TEST_F(DeviceFolder, BatteryDevicesAreReadWholeOrNotAtAll) {
  const uint16_t level = 712;
  write_device(battery_device_name, &level, 2);
  uint16_t raw = 0;
  EXPECT_EQ(platform_read_battery_level(raw), DeviceRead::ok);
  EXPECT_EQ(raw, 712);
  write_device(battery_device_name, &level, 1);
  EXPECT_EQ(platform_read_battery_level(raw), DeviceRead::short_read);
  EXPECT_EQ(raw, 0);

  const uint16_t adc[2] = {1, 0};
  write_device(adc_device_name, adc, 4);
  EXPECT_EQ(platform_read_adc_state(), 1);
  // Two of the four bytes give the same 3 as a missing device.
  write_device(adc_device_name, adc, 2);
  EXPECT_EQ(platform_read_adc_state(), 3);
}

TEST_F(DeviceFolder, AFileIsNoDriveAndTheGpioDeviceOpensWhenThere) {
  write_device(drive_device_name, "id", 2);
  uint8_t block[drive_identity_size];
  EXPECT_FALSE(platform_read_drive_identity(block));  // the identity request needs a drive
  write_device(gpio_device_name, "\0\0\0\0", 4);
  const int fd = platform_open_gpio_device();
  EXPECT_GE(fd, 0);
  close(fd);
}

}  // namespace
