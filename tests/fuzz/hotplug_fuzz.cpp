// Any text as the ids a hot-plug event or an enumerated interface carries:
// a hexadecimal id group (ParseHexId) and the "bus:vendor:product" HID_ID
// property that both enumeration and the hot-plug handler read
// (ParseHidId, SplitHidId).
#include "HidDevice/HidId.h"
#include "tests/fuzz/FuzzCheck.h"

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
    // It reads exactly when it holds two colons and the groups between and
    // after them are well-formed ids; the bus group is not looked at.
    const std::string property(text.c_str());
    const auto first = property.find(':');
    const auto second = first == std::string::npos ? std::string::npos : property.find(':', first + 1);
    const std::string vendorGroup = second == std::string::npos ? "" : property.substr(first + 1, second - first - 1);
    const std::string productGroup = second == std::string::npos ? "" : property.substr(second + 1);
    auto wellFormedGroup = [](const std::string& g) { return !g.empty() && g.size() <= 8 && AllHex(g); };
    int vendor = -1, product = -1;
    const bool read = ParseHidId(property, vendor, product);
    FUZZ_CHECK(read == (second != std::string::npos && wellFormedGroup(vendorGroup) && wellFormedGroup(productGroup)));
    if (read) {
        FUZZ_CHECK(static_cast<unsigned long>(vendor) == (std::stoul(vendorGroup, nullptr, 16) & 0xFFFF));
        FUZZ_CHECK(static_cast<unsigned long>(product) == (std::stoul(productGroup, nullptr, 16) & 0xFFFF));
    }
    // The hot-plug handler's view: the same groups, unread.
    const auto groups = SplitHidId(property);
    FUZZ_CHECK(groups.has_value() == (second != std::string::npos));
    if (groups) FUZZ_CHECK(groups->vendor == vendorGroup && groups->product == productGroup);
    return 0;
}
