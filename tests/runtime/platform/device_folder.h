// A private folder with a dev/ subfolder standing in for the handheld's
// devices: the device layer reads its device files there while a test runs,
// and the folder goes with everything in it afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "runtime/platform/platform_devices.h"

class DeviceFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vesk-devices-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    std::filesystem::create_directory(root_ / "dev");
    platform_set_device_root(root_.c_str());
  }
  void TearDown() override {
    platform_set_device_root("");
    std::filesystem::remove_all(root_);
  }
  // The device file `name` (such as "/dev/batt") holding exactly these bytes.
  static void write_device(const char* name, const std::string& bytes) {
    std::ofstream(platform_device_path(name), std::ios::binary) << bytes;
  }
  static void write_device(const char* name, const void* bytes, size_t size) {
    write_device(name, std::string(static_cast<const char*>(bytes), size));
  }
  std::filesystem::path root_;
};
