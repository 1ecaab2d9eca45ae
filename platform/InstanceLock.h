#pragma once
// A process-wide named lock: an flock'ed file in the user's private runtime
// folder. The kernel drops it when the process dies, so a crashed or killed
// instance never leaves a stale lock behind.
#include <string>

namespace pd7 {

class InstanceLock {
public:
    enum class Result {
        Held,          // this process holds the lock now
        HeldByAnother, // another process holds it
        Unavailable,   // no folder could take the lock file at all
    };

    InstanceLock() = default;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock() { Release(); }

    Result Acquire(const std::string& name);
    // The folder where a lock is taken and where the running program's
    // control socket lives: $XDG_RUNTIME_DIR when this process can use it,
    // else this user's private folder (made when missing); empty when
    // neither can be had.
    static std::string LockFolder();
    void Release();
    bool IsHeld() const { return m_fd >= 0; }

private:
    // The lock file lives in $XDG_RUNTIME_DIR when that folder can take it,
    // else in a private folder of this user's under the temporary folder.
    Result TryFolder(const std::string& folder, const std::string& name);

    int m_fd = -1;
};

} // namespace pd7
