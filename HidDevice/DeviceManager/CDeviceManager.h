#pragma once
#include "HidDevice/DeviceManager/ICommDeviceMgmt.h"
#include "HidDevice/DeviceManager/KvLock.h"
#include "platform/Event.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace pd7 {

class CDataRecvThread;

// Couples one transport with one protocol and turns reports into checked
// request/reply exchanges. Three threads meet here: the main thread opens
// and closes, a sender (the upload worker) exchanges, and the receive
// thread reads every report and routes it to the waiting sender or to the
// protocol.
class CDeviceManager : public ICommDeviceMgmt {
public:
    static constexpr std::uint32_t kCloseWaitMs = 3000;
    static constexpr std::uint32_t kReadFailPauseMs = 200;
    static constexpr int kSendNotReceiveTries = 5;

    CDeviceManager();
    ~CDeviceManager() override;
    CDeviceManager(const CDeviceManager&) = delete;
    CDeviceManager& operator=(const CDeviceManager&) = delete;

    bool IsOpen() override;
    bool Open(ICommunicateDevice* device, ICommProtocol* protocol) override;
    void Close() override;
    bool SendAndReceive(std::uint8_t* request, std::uint8_t* reply, unsigned tries, std::uint32_t milliseconds) override;
    bool SendNotReceive(std::uint8_t* request) override;
    void RecvThreadProc() override;

    // Whether the receive thread runs: without it no device can be opened.
    bool ReceiveThreadRunning() const;

private:
    friend class CDataRecvThread;
    // Wakes the receive pass if it is waiting inside the device's Read.
    void WakeReceivePass();

    // A sender holds the device and protocol for the length of its exchange;
    // Close waits for all senders to let go before it closes the device.
    bool BeginUse(ICommunicateDevice*& device, ICommProtocol*& protocol);
    void EndUse();
    void ClearPending();

    std::unique_ptr<CDataRecvThread> m_recvThread;
    ICommunicateDevice* m_device = nullptr;  // not owned; guarded by m_lock
    ICommProtocol* m_protocol = nullptr;     // not owned; guarded by m_lock

    // The pending reply, guarded by m_lock. The receive thread copies a
    // matching frame into m_replySlot, never into the caller's buffer, and
    // the sender checks a copy it takes under the lock: a late reply can
    // then never change bytes that are being checked or handed back.
    std::uint8_t m_pendingCode = 0; // 0: nothing pending
    std::array<std::uint8_t, 40> m_replySlot{};
    bool m_closing = false;
    int m_users = 0;
    KvLock m_lock;

    // The receive pass, guarded by m_lock. Each Open starts a new session;
    // a pass serves the session it started in and ends as soon as that is
    // over, so a pass that outlived its session (a slow OnReport) never
    // touches the next device. The pass enters the device's Read only
    // under the lock, so Close knows whether it must wake and wait for it.
    std::uint64_t m_session = 0;
    bool m_receiving = false;
    bool m_inRead = false;
    Event m_readEnded{Event::Reset::Manual, true}; // set while no pass is inside Read

    Event m_replyEvent{Event::Reset::Auto, false};
    Event m_noUsers{Event::Reset::Manual, true};
};

} // namespace pd7
