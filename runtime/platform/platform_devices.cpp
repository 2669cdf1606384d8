/*
 * Each read opens its device, takes one answer and closes it; only the GPIO descriptor stays open,
 * and the caller owns it. Every path is built at open time, so a new root affects later opens
 * only.
 */
#include "runtime/platform/platform_devices.h"

#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

std::string& device_root() {
  static std::string* root = new std::string;  // outlives static destructors
  return *root;
}

// Reads exactly `size` bytes from a device opened read-only.
DeviceRead read_device(const char* name, void* out, size_t size) {
  const int fd = open(platform_device_path(name).c_str(), O_RDONLY);
  if (fd < 0) return DeviceRead::missing;
  const ssize_t n = read(fd, out, size);
  close(fd);
  // A failed read (-1) also counts as short_read; missing means that the open failed.
  return n == static_cast<ssize_t>(size) ? DeviceRead::ok : DeviceRead::short_read;
}

}  // namespace

std::string platform_device_path(const char* name) { return device_root() + name; }

// The root is prepended without a separator: "/tmp/t" gives "/tmp/t/dev/batt". Null restores the
// real paths.
void platform_set_device_root(const char* root) { device_root() = root ? root : ""; }

DeviceRead platform_read_battery_level(uint16_t& raw) {
  uint16_t value = 0;
  const DeviceRead result = read_device(battery_device_name, &value, sizeof value);
  raw = result == DeviceRead::ok ? value : 0;
  return result;
}

uint16_t platform_read_adc_state() {
  uint16_t words[2] = {3, 0};
  // Two bytes alone would count as short and answer 3, though the first word had arrived.
  if (read_device(adc_device_name, words, sizeof words) != DeviceRead::ok) return 3;
  return words[0];
}

bool platform_read_drive_identity(uint8_t (&block)[drive_identity_size]) {
  std::memset(block, 0, sizeof block);
  const int fd = open(platform_device_path(drive_device_name).c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return false;
  const bool ok = ioctl(fd, 0x0307, block) == 0;
  close(fd);
  // Clears whatever a failed request may have written, so false comes with an all-zero block.
  if (!ok) std::memset(block, 0, sizeof block);
  return ok;
}

int platform_open_gpio_device() {
  return open(platform_device_path(gpio_device_name).c_str(), O_RDWR | O_NONBLOCK);
}
