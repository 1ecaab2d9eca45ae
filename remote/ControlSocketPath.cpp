#include "remote/ControlSocketPath.h"

#include "platform/ProgramFolders.h"

#include <sys/un.h>

namespace pd7 {

std::string ControlSocketPath()
{
    // Asking makes nothing: the running program made the folder when it
    // took its lock.
    std::string folder = RuntimeFolder(false);
    if (folder.empty()) return {};
    std::string path = folder + "/holvena-pd7-control.sock";
    if (path.size() >= sizeof(sockaddr_un{}.sun_path)) return {};
    return path;
}

} // namespace pd7
