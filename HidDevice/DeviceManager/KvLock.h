#pragma once
#include <mutex>

namespace pd7 {

// The device manager's one lock. It guards the pending-reply registration
// and the attachment of device and protocol; nobody waits while holding it.
class KvLock {
public:
    virtual ~KvLock() = default;
    void lock() { m_mutex.lock(); }
    void unlock() { m_mutex.unlock(); }

private:
    std::mutex m_mutex;
};

} // namespace pd7
