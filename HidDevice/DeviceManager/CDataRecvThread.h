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
    static constexpr std::uint32_t kKickIdleWaitMs = 2000;
    static constexpr std::uint32_t kKickRestartPauseMs = 400;
    static constexpr std::uint32_t kKickWakePauseMs = 100;

    ~CDataRecvThread() override;

    bool Start(CDeviceManager* manager);
    void Stop();
    void Kick();
    int Run() override;

private:
    std::atomic<int> m_running{0};
    Event m_work{Event::Reset::Auto, false};
    Event m_idle{Event::Reset::Auto, true};
    std::atomic<bool> m_inPass{false};
    CDeviceManager* m_manager = nullptr;
};

} // namespace pd7
