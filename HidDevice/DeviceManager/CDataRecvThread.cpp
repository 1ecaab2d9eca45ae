#include "HidDevice/DeviceManager/CDataRecvThread.h"

#include "HidDevice/DeviceManager/CDeviceManager.h"
#include "platform/DebugOutput.h"

#include <chrono>
#include <thread>

namespace pd7 {

namespace {
void Pause(std::uint32_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
} // namespace

CDataRecvThread::~CDataRecvThread()
{
    Stop();
}

bool CDataRecvThread::Start(CDeviceManager* manager)
{
    if (!manager || m_started.IsSet() || HasThread()) return false;
    m_manager = manager;
    m_work.Reset();
    m_idle.Set();
    m_running = 1;
    if (!StartThread()) {
        m_running = 0;
        return false;
    }
    // The thread's first act is to set m_started. A thread that is slow to
    // be scheduled still runs: the work event waits for it.
    if (!m_started.Wait(kStartWaitMs)) DebugOutput("CDataRecvThread::Start thread slow to start\n");
    return true;
}

int CDataRecvThread::Run()
{
    while (m_running.load() == 1) {
        m_work.Wait(0xFFFFFFFF);
        if (m_running.load() == 0) break;
        if (m_manager) {
            m_idle.Reset();
            m_manager->RecvThreadProc();
            m_idle.Set();
        }
    }
    return 0;
}

void CDataRecvThread::Stop()
{
    if (!HasThread()) return;
    m_running = 0;
    m_work.Set();
    m_stop.Set();
    // No forced termination on Linux. A pass that still serves the open
    // device ends when the manager stops receiving; a read of a pass whose
    // device has been closed is woken here; every other wait of the pass is
    // bounded. The thread uses this object, so it is joined, never left.
    if (m_manager) m_manager->WakeReceivePass();
    if (!WaitForEnd(kStopWaitMs)) {
        DebugOutput("CDataRecvThread::Stop thread did not end in %u ms\n", kStopWaitMs);
        if (m_manager) m_manager->WakeReceivePass();
    }
    JoinThread();
}

bool CDataRecvThread::Kick()
{
    if (!IsRunning()) return false;
    if (!m_idle.Wait(kKickIdleWaitMs)) {
        // The previous pass has not returned (its protocol is slow to take a
        // report, say): a fresh thread serves the new pass. The old pass
        // belongs to a session that is over and ends without touching the
        // device again.
        CDeviceManager* manager = m_manager;
        Stop();
        Pause(kKickRestartPauseMs);
        if (!Start(manager)) {
            DebugOutput("CDataRecvThread::Kick cannot start a new receive thread\n");
            return false;
        }
        Pause(kKickRestartPauseMs);
    }
    m_work.Set();
    Pause(kKickWakePauseMs);
    return true;
}

} // namespace pd7
