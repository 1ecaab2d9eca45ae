#include "platform/InstanceLock.h"

#include "platform/ProgramFolders.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pd7 {
namespace {

// Whether another process holds the lock file name in folder (other than
// the file ownFd holds); nothing is created.
bool HeldElsewhere(const std::string& folder, const std::string& name, int ownFd)
{
    if (folder.empty()) return false;
    int fd = ::open((folder + "/" + name + ".lock").c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat probe{}, own{};
    if (fstat(fd, &probe) != 0 || fstat(ownFd, &own) != 0 || (probe.st_dev == own.st_dev && probe.st_ino == own.st_ino)) {
        ::close(fd);
        return false;
    }
    const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd); // also lets go of the lock if the probe took it
    return held;
}

} // namespace

InstanceLock::Result InstanceLock::TryFolder(const std::string& folder, const std::string& name)
{
    if (folder.empty()) return Result::Unavailable;
    std::string path = folder + "/" + name + ".lock";
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return Result::Unavailable;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        m_fd = fd;
        return Result::Held;
    }
    const int error = errno;
    ::close(fd);
    return error == EWOULDBLOCK ? Result::HeldByAnother : Result::Unavailable;
}

InstanceLock::Result InstanceLock::Acquire(const std::string& name)
{
    Release();
    // Only a folder closed to other users will do: in one that others can
    // write, anybody could hold the lock (or plant the file) first and keep
    // this user's instances apart, or stand in for the running one.
    std::string folder = RuntimeFolder(true);
    Result result = TryFolder(folder, name);
    if (result == Result::Unavailable) {
        // A runtime folder inherited through su or sudo may take no file;
        // that says nothing about another instance.
        folder = PrivateTemporaryFolder(true);
        result = TryFolder(folder, name);
    }
    if (result != Result::Held) return result;
    // An instance started with another view of the environment (no runtime
    // folder, or one inherited from another user through su or sudo) took
    // its lock in another of this user's private folders.
    for (const std::string& other : OtherRuntimeFolders(folder)) {
        if (HeldElsewhere(other, name, m_fd)) {
            Release();
            return Result::HeldByAnother;
        }
    }
    return Result::Held;
}

void InstanceLock::Release()
{
    if (m_fd < 0) return;
    flock(m_fd, LOCK_UN);
    ::close(m_fd);
    m_fd = -1;
}

} // namespace pd7
