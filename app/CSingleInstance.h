#pragma once
// Makes sure one instance of the program runs per user and display session;
// a second start only asks the first one's main window to come up.
#include "platform/InstanceLock.h"

#include <string>

namespace pd7 {

class CSingleInstance {
public:
    static constexpr const char* kMutexName = "{264F6D43-436A-43F4-BB0E-E0B1FD683E75}";

    // False only when another process holds the lock: another instance
    // runs. A lock that no folder can take starts this one unguarded.
    bool Create();
    // Safe to call any number of times.
    void Release() { m_lock.Release(); }
    bool IsHeld() const { return m_lock.IsHeld(); }
    const char* Name() const { return kMutexName; }

    // Finds the running instance's window by class and title, hidden ones
    // too, and asks it to show itself normally and come to the front.
    static bool ActivateExisting(const std::string& windowClass, const std::string& title);

private:
    InstanceLock m_lock;
};

} // namespace pd7
