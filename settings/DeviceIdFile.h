#pragma once
// "data.dat" beside the executable names the USB device to look for. It is
// an INI file despite its name; the program only ever reads it, once, at
// start-up.
#include "settings/DeviceIds.h"

#include <string>

namespace pd7 {

struct DeviceIds {
    int vendorId = kDefaultVendorId;
    int productId = kDefaultProductId;
};

constexpr const char* kDeviceIdFileName = "data.dat";

// Section "Config", keys "vid" and "pid" in decimal. A missing file or key
// gives the card's own id; a value that does not start with digits reads as
// 0. The values come back as read: device matching uses their low 16 bits.
DeviceIds ReadDeviceIds(const std::string& programFolder);

} // namespace pd7
