#include "remote/ControlSocketPath.h"

#include "platform/InstanceLock.h"

#include <sys/un.h>

namespace pd7 {

std::string ControlSocketPath()
{
    std::string folder = InstanceLock::LockFolder();
    if (folder.empty()) return {};
    std::string path = folder + "/holvena-pd7-control.sock";
    if (path.size() >= sizeof(sockaddr_un{}.sun_path)) return {};
    return path;
}

} // namespace pd7
