#pragma once
#include "HidDevice/HidDeviceChange.h"

#include <cstdint>

namespace pd7 {

class CHidDeviceBuilder;

// What the main window does with a device-change message: follow the card
// as it is plugged in and out. It runs on the main thread.
class CHidHotplugHandler {
public:
    static constexpr std::uint32_t kRemovalPauseMs = 200;

    CHidHotplugHandler(CHidDeviceBuilder& builder, int vendorId, int productId)
        : m_builder(builder), m_vendorId(vendorId), m_productId(productId) {}

    void OnDeviceChange(const HidDeviceChange& change);

private:
    void OnRemoval(const HidDeviceChange& change);
    void OnArrival(const HidDeviceChange& change);

    CHidDeviceBuilder& m_builder;
    const int m_vendorId;
    const int m_productId;
};

} // namespace pd7
