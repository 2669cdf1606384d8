#include "runtime/platform/platform_devices.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A folder with a dev/ subfolder standing in for the handheld's devices.
class DeviceFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(mkdtemp(root_), nullptr);
    ASSERT_EQ(mkdir((std::string(root_) + "/dev").c_str(), 0700), 0);
    platform_set_device_root(root_);
  }
  void TearDown() override {
    for (const char* name : {battery_device_name, adc_device_name, drive_device_name, gpio_device_name})
      std::remove(platform_device_path(name).c_str());
    rmdir((std::string(root_) + "/dev").c_str());
    rmdir(root_);
    platform_set_device_root("");
  }
  void write_device(const char* name, const void* bytes, size_t size) {
    FILE* f = std::fopen(platform_device_path(name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes, 1, size, f);
    std::fclose(f);
  }
  char root_[32] = "/tmp/vesk_dev_XXXXXX";
};

TEST_F(DeviceFolder, MissingDevicesTakeTheirNotPresentAnswers) {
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
