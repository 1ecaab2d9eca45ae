#pragma once
// A process-wide named lock: an flock'ed file in the user's private runtime
// folder. The kernel drops it when the process dies, so a crashed or killed
// instance never leaves a stale lock behind.
#include <string>

namespace pd7 {

class InstanceLock {
public:
    InstanceLock() = default;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock() { Release(); }

    // True only when this process now holds the lock named name.
    bool Acquire(const std::string& name);
    void Release();
    bool IsHeld() const { return m_fd >= 0; }
    // The folder the lock files live in ($XDG_RUNTIME_DIR, else a private
    // folder of this user's under the temporary folder).
    static std::string LockFolder();

private:
    int m_fd = -1;
};

} // namespace pd7
