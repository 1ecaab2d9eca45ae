#pragma once
// The sound card's own USB ids: the defaults when "data.dat" does not name
// others. The udev rule, the simulated card and the README use these values.
namespace pd7 {

constexpr int kDefaultVendorId = 0x3F57;  // 16215
constexpr int kDefaultProductId = 0x0D07; // 3335

} // namespace pd7
