#include "platform/InstanceLock.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pd7 {
namespace {

// True when folder is a folder of this user's that only this user can
// enter, so nobody else can plant or hold a lock file in it.
bool IsPrivateFolder(const std::string& folder)
{
    struct stat st{};
    return lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

// This user's folder under the temporary folder, made when missing if
// create says so; empty when it cannot be had.
std::string PrivateFolder(bool create)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/holvena-pd7-" + std::to_string(getuid());
    if (create && mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
    return IsPrivateFolder(folder) ? folder : std::string();
}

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

// A folder this process can make files in.
bool IsUsableFolder(const std::string& folder)
{
    struct stat st{};
    return !folder.empty() && stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           access(folder.c_str(), W_OK | X_OK) == 0;
}

} // namespace

std::string InstanceLock::LockFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && IsUsableFolder(runtime)) return runtime;
    return PrivateFolder(true);
}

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
    // A runtime folder inherited through su or sudo may be missing, not a
    // folder, or not ours to write: that says nothing about another
    // instance, so the private folder takes the lock instead. Only a lock
    // that another process holds means another instance.
    const char* runtimeVariable = std::getenv("XDG_RUNTIME_DIR");
    const std::string runtime = runtimeVariable ? runtimeVariable : "";
    Result result = TryFolder(runtime, name);
    const bool inRuntime = result == Result::Held;
    if (result == Result::Unavailable) result = TryFolder(PrivateFolder(true), name);
    if (result != Result::Held) return result;
    // An instance started with another view of the runtime folder took its
    // lock elsewhere: in the private folder (its runtime folder could not be
    // used; the toolkit may have made it since), or in this user's usual
    // runtime folder (ours is one inherited from another user).
    const std::string usual = "/run/user/" + std::to_string(getuid());
    const bool elsewhere = (inRuntime && HeldElsewhere(PrivateFolder(false), name, m_fd)) ||
                           (IsPrivateFolder(usual) && HeldElsewhere(usual, name, m_fd));
    if (elsewhere) {
        Release();
        return Result::HeldByAnother;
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
