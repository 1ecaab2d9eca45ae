#pragma once
#include "HidDevice/DeviceManager/CThreadObject.h"

#include <atomic>
#include <cstdint>

namespace pd7 {

class CDeviceManager;

// The device manager's receive thread: it lives as long as the manager and
// runs one receive pass per Kick.
class CDataRecvThread : public CThreadObject {
public:
    static constexpr std::uint32_t kStartWaitMs = 2000;
    static constexpr std::uint32_t kStopWaitMs = 2000;
    static constexpr std::uint32_t kKickIdleWaitMs = 2000;
    static constexpr std::uint32_t kKickRestartPauseMs = 400;
    static constexpr std::uint32_t kKickWakePauseMs = 100;

    ~CDataRecvThread() override;

    // False when manager is null, a thread runs already, or the thread
    // cannot be created.
    bool Start(CDeviceManager* manager);
    void Stop();
    // Asks for one more receive pass. A thread still busy with the previous
    // pass after kKickIdleWaitMs is replaced by a new one; false when that
    // new thread cannot be started (no pass will run).
    bool Kick();
    // A thread exists and takes work.
    bool IsRunning() const { return HasThread() && m_running.load() == 1; }
    int Run() override;

private:
    std::atomic<int> m_running{0};
    Event m_work{Event::Reset::Auto, false};
    Event m_idle{Event::Reset::Auto, true};
    CDeviceManager* m_manager = nullptr; // main thread only, set before the thread starts
};

} // namespace pd7
