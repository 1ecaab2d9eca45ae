/*
 * Removes a program's older crash dumps from the folder where a new one has just been written.
 * RemoveOlderCrashDumps learns folder and program name from the open descriptor, lists the folder,
 * and unlinks the oldest files that IsCrashDumpName accepts. If the path, the name or the folder
 * cannot be made out, it returns without removing anything.
 */
#include "tools/dumpwriter/DumpRetention.h"

#include "platform/DebugOutput.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace pd7 {
namespace {

constexpr std::string_view kSuffix = ".dmp";
constexpr std::size_t kStampDigits = 14;

// The path the dump was opened at, as the kernel knows it; empty when it
// is gone.
std::string OpenFilePath(int fd)
{
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    std::string path(4096, '\0');
    const ssize_t n = ::readlink(link.c_str(), path.data(), path.size());
    // readlink adds no closing zero and cuts silently, so a result that fills the buffer may be
    // incomplete and is treated as unknown.
    if (n <= 0 || static_cast<std::size_t>(n) >= path.size()) return {};
    path.resize(static_cast<std::size_t>(n));
    if (path.ends_with(" (deleted)") || path.front() != '/') return {};
    return path;
}

} // namespace

bool IsCrashDumpName(std::string_view fileName, std::string_view program)
{
    // The exact length comes first, which keeps the indexing below in range. For program "demo" it
    // is 4 + 1 + 14 + 4 = 23 characters, so dumps of "demo_x" do not match.
    if (program.empty() || fileName.size() != program.size() + 1 + kStampDigits + kSuffix.size()) return false;
    if (!fileName.starts_with(program) || fileName[program.size()] != '_' || !fileName.ends_with(kSuffix)) return false;
    const std::string_view stamp = fileName.substr(program.size() + 1, kStampDigits);
    return std::all_of(stamp.begin(), stamp.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void RemoveOlderCrashDumps(int dumpFd, std::size_t keep)
{
    struct stat written {};
    // A keep of zero turns the removal off; it also keeps the keep - 1 below from wrapping round.
    if (keep == 0 || ::fstat(dumpFd, &written) != 0) return;
    const std::string path = OpenFilePath(dumpFd);
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return;
    const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = path.substr(slash + 1);
    // The last underscore is the separator, because the program's name may contain underscores and
    // the stamp has digits only.
    const auto underscore = name.rfind('_');
    if (underscore == std::string::npos) return;
    const std::string program = name.substr(0, underscore);
    if (!IsCrashDumpName(name, program)) return;

    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
    if (!dir) return;
    const int dirFd = ::dirfd(dir.get());
    std::vector<std::string> older;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (!IsCrashDumpName(entry->d_name, program)) continue;
        struct stat st {};
        // Links are not followed, so a symbolic link or a folder with a matching name is left
        // alone.
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        // Device and inode together identify the new dump, so it cannot end up in the list for
        // removal.
        if (st.st_dev == written.st_dev && st.st_ino == written.st_ino) continue;
        older.emplace_back(entry->d_name);
    }
    // The time in the name orders them, whatever copying did to their
    // modification times; the new dump is one of the kept.
    std::sort(older.begin(), older.end(), std::greater<>());
    // The new dump takes one of the places: with keep = 3 and five older dumps, indexes 0 and 1
    // stay and 2 to 4 go. A failed removal is reported and the rest are still tried.
    for (std::size_t i = keep - 1; i < older.size(); ++i)
        if (::unlinkat(dirFd, older[i].c_str(), 0) != 0)
            DebugOutput("dumpwriter: cannot remove the old dump %s: %s\n", older[i].c_str(), std::strerror(errno));
}

} // namespace pd7
