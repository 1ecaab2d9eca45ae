#pragma once
// A process-wide named lock: an flock'ed file in this user's private runtime
// folder (RuntimeFolder). The kernel drops it when the process dies, so a
// crashed or killed instance never leaves a stale lock behind.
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
    void Release();
    bool IsHeld() const { return m_fd >= 0; }

private:
    Result TryFolder(const std::string& folder, const std::string& name);

    int m_fd = -1;
};

} // namespace pd7
