/*
 * Reads settings files whole under a size limit, replaces them through a temporary file and a
 * rename, and clears away temporaries that killed writers left. Replacement and cleanup are tied
 * together by the temporary's name, a dot, the target's name, the marker, the writer's pid and a
 * counter: the cleanup reads the pid back to decide whether the file is still in use. A change to
 * that form has to be made in both.
 */
#include "settings/AtomicFile.h"

#include "platform/FileDescriptor.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pd7 {

namespace {

// Ends the walk when links point at each other in a circle.
constexpr int kMaxSymlinkHops = 40;
constexpr const char* kTempMarker = ".tmp-";

std::string DirName(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    // For "/a" the general case below would give an empty string instead of the root.
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string BaseName(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool WriteAll(int fd, std::span<const std::uint8_t> bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // No progress without an error counts as failure, since retrying could loop for ever.
        if (n == 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Whether the process that named a temporary file may still write to it. A
// killed writer whose parent is gone too stays a zombie until something
// reaps it: it writes nothing more.
bool WriterMayStillWrite(pid_t pid)
{
    // Signal 0 sends nothing and only tests whether the pid exists. Other errors, such as a
    // process of another user, mean that it does.
    if (::kill(pid, 0) != 0 && errno == ESRCH) return false;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    // "pid (command) state ...": the command may hold anything, so the
    // state follows the last ')'.
    const auto close = line.rfind(')');
    // When the state cannot be read the writer counts as alive: a leftover file does less harm
    // than deleting one still being written.
    if (close == std::string::npos || close + 2 >= line.size()) return true;
    const char state = line[close + 2];
    return state != 'Z' && state != 'X';
}

} // namespace

FileReadResult ReadWholeFile(const std::string& path, std::size_t maxBytes)
{
    FileReadResult result;
    // O_NONBLOCK: a FIFO or device put in the file's place must not hang us.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.Get() < 0) {
        result.status = errno == ENOENT ? FileReadStatus::Missing : FileReadStatus::Unreadable;
        return result;
    }
    // From here each early return reports Unreadable, so a caller does not take an existing file
    // for a missing one and create it anew.
    result.status = FileReadStatus::Unreadable;
    struct stat st{};
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) > maxBytes)
        return result;
    result.bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    for (;;) {
        // A full buffer does not prove the end of the file; only a read that returns 0 does. A
        // 100-byte file fills its 100 bytes, the buffer grows to 4296, the next read gives 0, and
        // the result is cut back to 100. A file of reported size 0 starts by growing to 4096.
        if (done == result.bytes.size()) {
            // The file may have grown since fstat; keep reading to its end.
            if (result.bytes.size() >= maxBytes) {
                // At the limit one spare byte tells a file of exactly maxBytes from a longer one,
                // which is refused whole rather than returned truncated.
                std::uint8_t probe;
                const ssize_t n = ::read(fd.Get(), &probe, 1);
                if (n != 0) return FileReadResult{FileReadStatus::Unreadable, {}};
                break;
            }
            result.bytes.resize(std::min(maxBytes, result.bytes.size() * 2 + 4096));
        }
        const ssize_t n = ::read(fd.Get(), result.bytes.data() + done, result.bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return FileReadResult{FileReadStatus::Unreadable, {}};
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    result.bytes.resize(done);
    result.status = FileReadStatus::Ok;
    return result;
}

std::string ResolveFinalPath(const std::string& path)
{
    std::string current = path;
    for (int hop = 0; hop < kMaxSymlinkHops; ++hop) {
        struct stat st{};
        // A path that does not exist is returned as it is, so a dangling link resolves to the
        // missing target and a replacement creates the file there.
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        const ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
        // The buffer has one byte more than the reported length, so a full buffer means the name
        // may be cut off, and it is not used.
        if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return current;
        target.resize(static_cast<std::size_t>(n));
        // A relative target counts from the link's own folder: "/a/b" pointing to "../c" becomes
        // "/a/../c".
        current = target.front() == '/' ? target : DirName(current) + "/" + target;
    }
    return current;
}

std::string TemporaryNamePrefix(const std::string& path)
{
    const std::string target = ResolveFinalPath(path);
    return DirName(target) + "/." + BaseName(target) + kTempMarker;
}

bool ReplaceFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes, LinkAtPath link)
{
    // The pid separates processes and the counter separates calls within one, so two threads
    // replacing the same file do not share a temporary.
    static std::atomic<unsigned> counter{0};
    const std::string target = link == LinkAtPath::Follow ? ResolveFinalPath(path) : path;
    const std::string folder = DirName(target);
    const std::string prefix = folder + "/." + BaseName(target) + kTempMarker + std::to_string(::getpid()) + "-";

    struct stat old{};
    bool hasOld = (link == LinkAtPath::Follow ? ::stat(target.c_str(), &old) : ::lstat(target.c_str(), &old)) == 0;
    // A link that is replaced hands nothing of its target on.
    if (hasOld && S_ISLNK(old.st_mode)) hasOld = false;
    // Renaming over a device or FIFO would put a plain file in its place, so anything but a
    // regular file is refused.
    if (hasOld && !S_ISREG(old.st_mode)) return false;

    std::string temp;
    int rawFd = -1;
    for (int attempt = 0; attempt < 100 && rawFd < 0; ++attempt) {
        temp = prefix + std::to_string(counter.fetch_add(1));
        // O_EXCL makes the open fail if the name is taken, and the loop then tries the next
        // number. The file lies in the target's folder because rename cannot cross file systems.
        rawFd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (rawFd < 0 && errno != EEXIST) return false;
    }
    if (rawFd < 0) return false;
    FileDescriptor fd(rawFd);

    bool ok = true;
    if (hasOld) {
        ok = ::fchmod(fd.Get(), old.st_mode & 07777) == 0;
        // Only root can give the file away; for anyone else it is ours already.
        if (ok && (old.st_uid != ::geteuid() || old.st_gid != ::getegid())) {
            const int ignored = ::fchown(fd.Get(), old.st_uid, old.st_gid);
            (void)ignored;
        }
    }
    // The data must be on disk before the rename, or a crash could leave the new name on
    // incomplete contents.
    ok = ok && WriteAll(fd.Get(), bytes) && ::fsync(fd.Get()) == 0;
    // Close comes first in the expression so that it runs even after an earlier failure; its own
    // error stops the rename too.
    ok = fd.Close() && ok;
    ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    // The rename itself must reach the disk too, or a power cut could bring
    // back the old name.
    FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The result is ignored because the new file is already in place, and false would tell the
    // caller that the old one is untouched.
    if (dir.Get() >= 0) ::fsync(dir.Get());
    return true;
}

void RemoveStaleTemporaries(const std::string& path)
{
    const std::string prefix = TemporaryNamePrefix(path);
    const std::string folder = DirName(prefix);
    const std::string namePrefix = BaseName(prefix);
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name.compare(0, namePrefix.size(), namePrefix) != 0) continue;
        char* end = nullptr;
        // For a target "a", the name ".a.tmp-123-0" gives pid 123 with end at the second dash.
        // Names without a positive number and that dash are left alone.
        const long pid = std::strtol(name.c_str() + namePrefix.size(), &end, 10);
        if (pid <= 0 || !end || *end != '-') continue;
        // Another thread of this process may be in the middle of a replacement.
        if (pid == ::getpid()) continue;
        if (WriterMayStillWrite(static_cast<pid_t>(pid))) continue;
        ::unlink((folder + "/" + name).c_str());
    }
}

} // namespace pd7
