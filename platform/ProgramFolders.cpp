#include "platform/ProgramFolders.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pd7 {
namespace {

// Creates every missing component of path; true when it is a folder now.
bool MakeFolders(const std::string& path)
{
    for (std::size_t i = 1; i <= path.size(); ++i) {
        if (i != path.size() && path[i] != '/') continue;
        std::string part = path.substr(0, i);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The program's folder in an XDG base folder: the variable's absolute path,
// else the home folder (from $HOME, then the password entry) + fallback.
std::string XdgFolder(const char* variable, const char* fallback)
{
    std::string base;
    if (const char* xdg = std::getenv(variable); xdg && *xdg == '/') {
        base = xdg;
    } else {
        std::string home;
        if (const char* h = std::getenv("HOME"); h && *h == '/') home = h;
        else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir == '/') home = pw->pw_dir;
        if (home.empty()) return {};
        base = home + fallback;
    }
    return base + "/HolvenaPd7";
}

} // namespace

std::string ProgramFolder()
{
    char buffer[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    std::string exe(buffer, static_cast<std::size_t>(n));
    auto slash = exe.rfind('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

std::string DataFolder()
{
    std::string folder = DataFolderPath();
    return !folder.empty() && MakeFolders(folder) ? folder : std::string();
}

std::string DataFolderPath() { return XdgFolder("XDG_DATA_HOME", "/.local/share"); }

std::string CacheFolderPath() { return XdgFolder("XDG_CACHE_HOME", "/.cache"); }

} // namespace pd7
