#pragma once
#include <string>

namespace pd7 {

// One hidraw arrival or removal as the hot-plug watcher reports it.
struct HidDeviceChange {
    enum class Action { Arrival, Removal, Other };
    Action action = Action::Other;
    std::string path;      // node path, e.g. "/dev/hidraw3"
    std::string vendorId;  // hexadecimal digits as udev states them; may be empty
    std::string productId; // likewise
};

} // namespace pd7
