/*
 * Works out the per-user folders from the environment and decides which of them may be used. The
 * path functions only build names; DataFolder and CacheFolder also create them. IsPrivateFolder is
 * the common test for the cache and runtime folders, and it runs after creation, so a folder that
 * already existed is judged like a new one. An empty string means failure throughout.
 */
#include "platform/ProgramFolders.h"

#include "platform/FileDescriptor.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pd7 {
namespace {

// Creates every missing component of path; true when it is a folder now.
bool MakeFolders(const std::string& path)
{
    // Starts at 1 to skip the leading slash: "/a/b" makes "/a", then "/a/b". An existing name is
    // no error here, though it may be a plain file, hence the stat at the end.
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
    // A relative or empty value counts as unset. With HOME=/home/u and fallback "/.cache" the
    // result is "/home/u/.cache/HolvenaPd7".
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

bool Exists(const std::string& path)
{
    struct stat st{};
    // lstat does not follow links, so a dangling link still counts as a name already taken.
    return ::lstat(path.c_str(), &st) == 0;
}

// This user's folder under the temporary folder.
std::string TemporaryRuntimeFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/holvena-pd7-" + std::to_string(::getuid());
}

// $XDG_RUNTIME_DIR when it is private.
std::string PrivateRuntimeVariable()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime && *runtime == '/' && IsPrivateFolder(runtime) ? std::string(runtime) : std::string();
}

} // namespace

bool IsPrivateFolder(const std::string& path)
{
    if (path.empty()) return false;
    // O_NOFOLLOW refuses a link as the last component, and the fstat below looks at the folder
    // opened here rather than at the name again. Others may read it: mode 0755 passes, 0775 does
    // not.
    FileDescriptor folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
    struct stat st{};
    return folder.Get() >= 0 && ::fstat(folder.Get(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string ProgramFolder()
{
    char buffer[PATH_MAX];
    // readlink writes no terminating zero, so the string is built from the returned length.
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

std::string StateFolderPath() { return XdgFolder("XDG_STATE_HOME", "/.local/state"); }

std::string CacheFolder()
{
    std::string folder = CacheFolderPath();
    return !folder.empty() && MakeFolders(folder) && IsPrivateFolder(folder) ? folder : std::string();
}

std::string RuntimeFolder(bool create)
{
    if (std::string runtime = PrivateRuntimeVariable(); !runtime.empty()) return runtime;
    return PrivateTemporaryFolder(create);
}

std::string PrivateTemporaryFolder(bool create)
{
    // Under the temporary folder anybody may make any name first; only a
    // folder that is ours and closed to others after the fact will do.
    const std::string temporary = TemporaryRuntimeFolder();
    // The result is ignored because the name may exist already; the check on the next line decides
    // either way.
    if (create) ::mkdir(temporary.c_str(), 0700);
    // When only looking, a missing folder is a valid answer: it is the name that a later call with
    // create would make.
    if (IsPrivateFolder(temporary) || (!create && !Exists(temporary))) return temporary;
    if (create) return CacheFolder();
    const std::string cache = CacheFolderPath();
    // The same rule for the cache folder: missing or private will do, anything else leaves no
    // folder.
    return !Exists(cache) || IsPrivateFolder(cache) ? cache : std::string();
}

std::vector<std::string> OtherRuntimeFolders(const std::string& chosen)
{
    std::vector<std::string> folders;
    for (std::string folder : {PrivateRuntimeVariable(), TemporaryRuntimeFolder(), CacheFolderPath(),
                               "/run/user/" + std::to_string(::getuid())}) {
        // Candidates can coincide, for example when XDG_RUNTIME_DIR is already /run/user/<uid>;
        // each folder is listed once and the chosen one left out. Empty candidates fail the
        // private check below.
        if (folder == chosen || std::find(folders.begin(), folders.end(), folder) != folders.end()) continue;
        if (IsPrivateFolder(folder)) folders.push_back(std::move(folder));
    }
    return folders;
}

} // namespace pd7
