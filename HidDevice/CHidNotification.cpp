/*
 * Turns udev monitor messages about hidraw nodes into HidDeviceChange values.
 * RegisterHidNotification builds the monitor, Fd exposes its descriptor for waiting, and ReadEvent
 * takes one message and fills in action, node path and ids. Without a monitor Fd gives -1 and
 * ReadEvent gives false.
 */
#include "HidDevice/CHidNotification.h"

#include "HidDevice/HidId.h"

#include <cstring>

namespace pd7 {

bool CHidNotification::RegisterHidNotification(bool enable)
{
    m_monitor.reset();
    m_udev.reset();
    if (!enable) return false;

    UdevPtr udev(udev_new());
    if (!udev) return false;
    UdevMonitorPtr monitor(udev_monitor_new_from_netlink(udev.get(), "udev"));
    if (!monitor) return false;
    if (udev_monitor_filter_add_match_subsystem_devtype(monitor.get(), "hidraw", nullptr) < 0) return false;
    if (udev_monitor_enable_receiving(monitor.get()) < 0) return false;
    // Reached only when every step above worked, so a failure leaves both members empty and
    // IsRegistered false.
    m_udev = std::move(udev);
    m_monitor = std::move(monitor);
    return true;
}

int CHidNotification::Fd() const
{
    return m_monitor ? udev_monitor_get_fd(m_monitor.get()) : -1;
}

bool CHidNotification::ReadEvent(HidDeviceChange& change)
{
    // Cleared first, so a false return or an event without ids does not show values from an
    // earlier call.
    change = HidDeviceChange{};
    if (!m_monitor) return false;
    UdevDevicePtr device(udev_monitor_receive_device(m_monitor.get()));
    if (!device) return false;

    const char* action = udev_device_get_action(device.get());
    if (action && std::strcmp(action, "add") == 0) change.action = HidDeviceChange::Action::Arrival;
    else if (action && std::strcmp(action, "remove") == 0) change.action = HidDeviceChange::Action::Removal;
    // The string belongs to device, so it is copied before device is released.
    if (const char* node = udev_device_get_devnode(device.get())) change.path = node;

    // The ids live on the HID parent as "bus:vendor:product". A removed
    // node may have lost its parent already; a removal needs only the path.
    udev_device* hid = udev_device_get_parent_with_subsystem_devtype(device.get(), "hid", nullptr);
    const char* hidId = hid ? udev_device_get_property_value(hid, "HID_ID") : nullptr;
    if (const auto groups = hidId ? SplitHidId(hidId) : std::nullopt) {
        change.vendorId = groups->vendor;
        change.productId = groups->product;
    }
    return true;
}

} // namespace pd7
