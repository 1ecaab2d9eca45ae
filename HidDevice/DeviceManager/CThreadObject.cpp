#include "HidDevice/DeviceManager/CThreadObject.h"

#include <system_error>

namespace pd7 {

CThreadObject::~CThreadObject()
{
    // The derived object has stopped the thread already; this only catches
    // a thread that was never started or has ended by itself.
    if (m_started.IsSet()) m_stop.Set();
    JoinThread();
}

bool CThreadObject::StartThread()
{
    m_ended.Reset();
    try {
        m_thread = std::thread(&CThreadObject::ThreadEntry, this);
    } catch (const std::system_error&) {
        m_ended.Set();
        return false;
    }
    return true;
}

void CThreadObject::JoinThread()
{
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
}

void CThreadObject::ThreadEntry()
{
    m_started.Set();
    m_stop.Reset();
    Run();
    m_started.Reset();
    m_ended.Set();
}

} // namespace pd7
