/*
 * Reads the USB vendor and product ids from an INI file in the program folder; an empty folder
 * name or unreadable file gives the defaults.
 */
#include "settings/DeviceIdFile.h"

#include "settings/ProfileFile.h"

namespace pd7 {

DeviceIds ReadDeviceIds(const std::string& programFolder)
{
    DeviceIds ids;
    if (programFolder.empty()) return ids;
    ProfileFile file(programFolder + "/" + kDeviceIdFileName);
    if (file.Refresh() != ProfileFileState::Readable) return ids;
    ids.vendorId = file.Document().GetInt("Config", "vid", kDefaultVendorId);
    ids.productId = file.Document().GetInt("Config", "pid", kDefaultProductId);
    return ids;
}

} // namespace pd7
