#include "HidDevice/DeviceManager/CDataRecvThread.h"

#include "HidDevice/DeviceManager/CDeviceManager.h"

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
    m_running = 1;
    if (!StartThread()) {
        m_running = 0;
        return false;
    }
    // The thread's first act is to set m_started, so this wait is short.
    while (!m_started.Wait(1000)) {
    }
    return true;
}

int CDataRecvThread::Run()
{
    while (m_running.load() == 1) {
        m_work.Wait(0xFFFFFFFF);
        if (m_running.load() == 0) break;
        if (m_manager) {
            m_idle.Reset();
            m_inPass = true;
            m_manager->RecvThreadProc();
            m_inPass = false;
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
    // No forced termination on Linux: a pass still running is ended the
    // way Close ends it (receiving cleared, the blocked read woken), and
    // every other wait of this thread is bounded, so the join is short.
    if (m_inPass.load() && m_manager) m_manager->EndReceivePass();
    JoinThread();
}

void CDataRecvThread::Kick()
{
    if (!m_idle.Wait(kKickIdleWaitMs)) {
        CDeviceManager* manager = m_manager;
        Stop();
        Pause(kKickRestartPauseMs);
        Start(manager);
        // Stopping ended the pass the way Close does; the pass this Kick
        // asks for must receive again.
        if (manager) manager->ResumeReceiving();
        Pause(kKickRestartPauseMs);
    }
    m_work.Set();
    Pause(kKickWakePauseMs);
}

} // namespace pd7
