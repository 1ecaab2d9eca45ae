// Any text as the ids a hot-plug event or an enumerated interface carries:
// the hexadecimal id groups the hot-plug handler reads (ParseHexId) and the
// "bus:vendor:product" HID_ID property that enumeration reads.
#include "HidDevice/CHidHotplugHandler.h"
#include "tests/fuzz/FuzzCheck.h"

// The HID_ID reader is private to the transport's source file; it is
// compiled into this target with it (the library's copy is then not linked).
#include "HidDevice/Device/HidBase/CHidBase.cpp"

#include <cstdint>
#include <string>

using namespace pd7;

namespace {

bool AllHex(const std::string& s)
{
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);

    int value = -1;
    const bool parsed = ParseHexId(text, value);
    const bool wellFormed = !text.empty() && text.size() <= 8 && AllHex(text);
    FUZZ_CHECK(parsed == wellFormed);
    if (parsed) {
        FUZZ_CHECK(value >= 0 && value <= 0xFFFF);
        FUZZ_CHECK(static_cast<unsigned long>(value) == (std::stoul(text, nullptr, 16) & 0xFFFF));
    }

    // HID_ID as udev states it; the text up to the first NUL, as a C string.
    const std::string property(text.c_str());
    unsigned vendor = 0, product = 0;
    if (ParseHidId(property.c_str(), vendor, product)) {
        // Where the hot-plug handler would read the same groups, both agree
        // on the 16-bit ids that are compared.
        const auto first = property.find(':');
        const auto second = first == std::string::npos ? std::string::npos : property.find(':', first + 1);
        if (second != std::string::npos) {
            int v = 0, p = 0;
            const std::string vendorGroup = property.substr(first + 1, second - first - 1);
            const std::string productGroup = property.substr(second + 1);
            if (ParseHexId(vendorGroup, v) && ParseHexId(productGroup, p)) {
                FUZZ_CHECK(static_cast<unsigned>(v) == (vendor & 0xFFFF));
                FUZZ_CHECK(static_cast<unsigned>(p) == (product & 0xFFFF));
            }
        }
    }
    return 0;
}
