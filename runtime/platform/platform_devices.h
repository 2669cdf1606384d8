// The handheld's device files: the button device, the battery devices, the
// drive identity and the SD card. A PC has none of them, so each read here
// takes its "not present" answer there. Device names are looked up below a
// root that is "" normally; tests point it at a folder of stand-in files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr const char* gpio_device_name = "/dev/GPIO";
inline constexpr const char* battery_device_name = "/dev/batt";
inline constexpr const char* adc_device_name = "/dev/mmsp2adc";
inline constexpr const char* drive_device_name = "/dev/hda";
// Where the handheld keeps files that outlive the program (a PC never writes there).
inline constexpr const char* sd_card_root = "/mnt/sd/";

// The path a device name is opened under.
std::string platform_device_path(const char* name);
void platform_set_device_root(const char* root);

enum class DeviceRead { missing, short_read, ok };

// "/dev/batt": one unsigned 16-bit raw level.
DeviceRead platform_read_battery_level(uint16_t& raw);

// "/dev/mmsp2adc": the first 16-bit value of a 4-byte read, a state code
// (0 full, 1 two thirds, 2 one third, else empty). 3 (empty) when the device
// cannot be read.
uint16_t platform_read_adc_state();

// "/dev/hda": the 512-byte drive identity block (ioctl 0x0307). The block is
// zeroed first; answers false when the device or the request fails.
inline constexpr size_t drive_identity_size = 512;
bool platform_read_drive_identity(uint8_t (&block)[drive_identity_size]);

// "/dev/GPIO", opened read-write and non-blocking: the descriptor, or -1 when
// the device is not there.
int platform_open_gpio_device();
