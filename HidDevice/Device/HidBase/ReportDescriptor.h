#pragma once
#include <cstddef>
#include <cstdint>

namespace pd7 {

// Report byte lengths as Windows states them in its HID capabilities: the
// longest report of each kind plus one byte for the report ID, which is
// counted even when the device does not number its reports. A kind with no
// report at all has length 0.
struct ReportLengths {
    int input = 0;
    int output = 0;
    bool numbered = false; // the device puts a report ID in front of its reports
};

bool ParseReportLengths(const std::uint8_t* descriptor, std::size_t length, ReportLengths& lengths);

} // namespace pd7
