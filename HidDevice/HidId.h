#pragma once
// The ids of a HID interface as udev states them in the HID parent's HID_ID
// property: "bus:vendor:product", each group hexadecimal and padded by the
// kernel to four or eight digits ("0003:00003F57:00000D07"). Enumeration and
// the hot-plug handler read them the same way, so a card that one of them
// takes is never refused by the other.
#include <optional>
#include <string>
#include <string_view>

namespace pd7 {

struct HidIdGroups {
    std::string vendor;
    std::string product;
};

// The vendor and product groups, unread; none when the text does not hold
// two colons.
std::optional<HidIdGroups> SplitHidId(std::string_view hidId);

// An id group read as hexadecimal: its low 16 bits (USB ids are 16 bits).
// False when it is empty, longer than eight digits or holds anything but
// hexadecimal digits.
bool ParseHexId(const std::string& digits, int& value);

// Both of the above: false unless the vendor and product groups both read.
bool ParseHidId(std::string_view hidId, int& vendor, int& product);

} // namespace pd7
