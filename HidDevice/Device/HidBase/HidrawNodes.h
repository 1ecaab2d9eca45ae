#pragma once
// The hidraw device nodes of the interfaces whose HID device carries the
// given vendor and product ids, as udev knows them; not opened.
#include <optional>
#include <string>
#include <vector>

namespace pd7 {

// Empty optional when udev cannot be asked at all.
std::optional<std::vector<std::string>> FindHidrawNodes(int vendorId, int productId);

} // namespace pd7
