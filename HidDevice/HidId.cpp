/*
 * Cuts the vendor and product groups out of an id text by its first two colons and reads each as a
 * hexadecimal number.
 */
#include "HidDevice/HidId.h"

#include <cstdint>

namespace pd7 {

std::optional<HidIdGroups> SplitHidId(std::string_view hidId)
{
    const auto first = hidId.find(':');
    if (first == std::string_view::npos) return std::nullopt;
    const auto second = hidId.find(':', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    // A third colon would stay in the product group, where ParseHexId then refuses it.
    return HidIdGroups{std::string(hidId.substr(first + 1, second - first - 1)), std::string(hidId.substr(second + 1))};
}

bool ParseHexId(const std::string& digits, int& value)
{
    // Eight digits fill the 32 bits of number exactly, so the shift below never pushes a digit
    // out.
    if (digits.empty() || digits.size() > 8) return false;
    std::uint32_t number = 0;
    for (char c : digits) {
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return false;
        number = (number << 4) | static_cast<std::uint32_t>(digit);
    }
    value = static_cast<int>(number & 0xFFFF);
    return true;
}

bool ParseHidId(std::string_view hidId, int& vendor, int& product)
{
    const auto groups = SplitHidId(hidId);
    // Vendor is already written when the product group fails, so use neither value after false.
    return groups && ParseHexId(groups->vendor, vendor) && ParseHexId(groups->product, product);
}

} // namespace pd7
