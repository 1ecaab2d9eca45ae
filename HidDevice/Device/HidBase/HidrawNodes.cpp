/*
 * Asks udev for the hidraw devices and collects the node paths whose HID parent has the wanted
 * ids. An empty list means that nothing matched, while nullopt means that the udev context or the
 * enumeration could not be created.
 */
#include "HidDevice/Device/HidBase/HidrawNodes.h"

#include "HidDevice/Device/HidBase/UdevHandles.h"
#include "HidDevice/HidId.h"

namespace pd7 {

std::optional<std::vector<std::string>> FindHidrawNodes(int vendorId, int productId)
{
    UdevPtr udev(udev_new());
    if (!udev) return std::nullopt;
    UdevEnumeratePtr enumerate(udev_enumerate_new(udev.get()));
    if (!enumerate) return std::nullopt;
    udev_enumerate_add_match_subsystem(enumerate.get(), "hidraw");
    udev_enumerate_scan_devices(enumerate.get());

    // Only the low 16 bits count: 0x12345 is compared as 0x2345.
    const int wantedVendor = vendorId & 0xFFFF;
    const int wantedProduct = productId & 0xFFFF;
    std::vector<std::string> nodes;
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate.get()))
    {
        UdevDevicePtr device(udev_device_new_from_syspath(udev.get(), udev_list_entry_get_name(entry)));
        // A device can vanish between the scan and this lookup; it is skipped and the rest are
        // still listed.
        if (!device) continue;
        const char* node = udev_device_get_devnode(device.get());
        // The parent is owned by the child; it must not be unreferenced.
        udev_device* hid = udev_device_get_parent_with_subsystem_devtype(device.get(), "hid", nullptr);
        const char* hidId = hid ? udev_device_get_property_value(hid, "HID_ID") : nullptr;
        int vendor = 0, product = 0;
        if (!node || !hidId || !ParseHidId(hidId, vendor, product)) continue;
        if (vendor != wantedVendor || product != wantedProduct) continue;
        nodes.emplace_back(node);
    }
    return nodes;
}

} // namespace pd7
