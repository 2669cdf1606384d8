// A private folder with a dev/ subfolder standing in for the handheld's
// devices: the device layer reads its device files there while a test runs.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "runtime/platform/platform_devices.h"
#include "tests/runtime/files/temp_folder.h"

class DeviceFolder : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    std::filesystem::create_directory(folder_ / "dev");
    platform_set_device_root(folder_.c_str());
  }
  void TearDown() override {
    platform_set_device_root("");
    TempFolderTest::TearDown();
  }
  // The device file `name` (such as "/dev/batt") holding exactly these bytes.
  static void write_device(const char* name, const std::string& bytes) { write(platform_device_path(name), bytes); }
  static void write_device(const char* name, const void* bytes, size_t size) {
    write_device(name, std::string(static_cast<const char*>(bytes), size));
  }
};
