#include "app/CSingleInstance.h"

#include "platform/DebugOutput.h"
#include "platform/X11Windows.h"

#include <chrono>
#include <thread>

namespace pd7 {

bool CSingleInstance::Create()
{
    switch (m_lock.Acquire(kMutexName)) {
    case InstanceLock::Result::Held: return true;
    case InstanceLock::Result::HeldByAnother: return false;
    case InstanceLock::Result::Unavailable: break;
    }
    DebugOutput("single instance: no folder can hold the lock file; starting without it\n");
    return true;
}

bool CSingleInstance::ActivateExisting(const std::string& windowClass, const std::string& title)
{
    // The running instance may hold the lock a moment before its window
    // exists; give it that moment, then give up quietly.
    constexpr int kTries = 30;
    for (int i = 0; i < kTries; ++i) {
        if (RequestActivation(windowClass, title)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

} // namespace pd7
