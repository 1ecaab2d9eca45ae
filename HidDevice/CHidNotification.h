#pragma once
#include "HidDevice/Device/HidBase/UdevHandles.h"
#include "HidDevice/HidDeviceChange.h"

namespace pd7 {

// Watches hidraw arrivals and removals through a libudev monitor. It holds
// no event loop: the owner watches Fd() in its own loop and calls ReadEvent
// when it is readable. Events come from udev, not straight from the kernel,
// so by the time an arrival is seen the node carries the user's access
// rights.
class CHidNotification {
public:
    CHidNotification() = default;
    CHidNotification(const CHidNotification&) = delete;
    CHidNotification& operator=(const CHidNotification&) = delete;

    // Ends the current registration, if any; with enable, makes a new one
    // and returns whether that worked.
    bool RegisterHidNotification(bool enable);
    bool IsRegistered() const { return m_monitor != nullptr; }
    int Fd() const;
    // Reads one pending event; false when there was none to read.
    bool ReadEvent(HidDeviceChange& change);

private:
    UdevPtr m_udev;
    UdevMonitorPtr m_monitor;
};

} // namespace pd7
