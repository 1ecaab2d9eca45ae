#include "HidDevice/DeviceManager/CDeviceManager.h"

#include "HidDevice/Device/HidBase/ICommunicateDevice.h"
#include "HidDevice/DeviceManager/CDataRecvThread.h"
#include "HidDevice/Protocol/ICommProtocol.h"
#include "platform/DebugOutput.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

namespace pd7 {

namespace {
constexpr std::size_t kReplyBytes = 40;
}

CDeviceManager::CDeviceManager()
    : m_recvThread(std::make_unique<CDataRecvThread>())
{
    m_recvThread->Start(this);
}

CDeviceManager::~CDeviceManager()
{
    // The owner should have closed the device; if it has not, closing here
    // is what lets the receive thread end its pass and be joined.
    bool attached;
    {
        std::lock_guard guard(m_lock);
        attached = m_device != nullptr;
    }
    if (attached) Close();
    m_recvThread.reset();
}

bool CDeviceManager::IsOpen()
{
    ICommunicateDevice* device;
    {
        std::lock_guard guard(m_lock);
        device = m_device;
    }
    // The device is only closed and forgotten on this (the main) thread.
    return device && device->IsOpen();
}

bool CDeviceManager::Open(ICommunicateDevice* device, ICommProtocol* protocol)
{
    if (!device || !protocol) return false;
    bool attached;
    {
        std::lock_guard guard(m_lock);
        attached = m_device != nullptr;
    }
    if (attached) Close();
    {
        std::lock_guard guard(m_lock);
        m_device = device;
        m_protocol = protocol;
    }
    if (!device->IsOpen() && !device->OpenDevice()) {
        std::lock_guard guard(m_lock);
        m_device = nullptr;
        m_protocol = nullptr;
        return false;
    }
    // Frames travel after a report-ID byte: the output report must be
    // exactly one frame long.
    if (device->GetOutputPayloadLength() != protocol->GetFrameLength()) {
        Close();
        return false;
    }
    m_loopStopped.Reset();
    m_receiving = 1;
    m_passKicked = true;
    m_recvThread->Kick();
    protocol->AttachManager(this);
    return true;
}

void CDeviceManager::Close()
{
    ICommunicateDevice* device;
    ICommProtocol* protocol;
    {
        std::lock_guard guard(m_lock);
        m_closing = true;
        device = m_device;
        protocol = m_protocol;
    }
    // A sender waiting for a reply wakes, sees m_closing and fails.
    m_replyEvent.Set();

    m_receiving = 0;
    if (device) device->WakeRead();
    if (m_passKicked) {
        // The pass ends as soon as the woken read returns; the device must
        // not be closed under a read that is still running, so a pass late
        // beyond the usual bound is waited for rather than abandoned.
        if (!m_loopStopped.Wait(kCloseWaitMs)) {
            DebugOutput("CDeviceManager::Close receive pass did not stop in %u ms", kCloseWaitMs);
            while (!m_loopStopped.Wait(kCloseWaitMs)) {
                if (device) device->WakeRead();
            }
        }
        m_passKicked = false;
    }
    // Every sender's waits are woken above and its write is a single
    // report, so it lets go of the device promptly.
    while (!m_noUsers.Wait(kCloseWaitMs)) {
        m_replyEvent.Set();
    }

    if (device) device->CloseDevice();
    if (protocol) protocol->DetachManager();
    std::lock_guard guard(m_lock);
    m_device = nullptr;
    m_protocol = nullptr;
    m_closing = false;
}

bool CDeviceManager::BeginUse(ICommunicateDevice*& device, ICommProtocol*& protocol)
{
    std::lock_guard guard(m_lock);
    if (!m_device || !m_protocol || m_closing) return false;
    device = m_device;
    protocol = m_protocol;
    if (m_users++ == 0) m_noUsers.Reset();
    return true;
}

void CDeviceManager::EndUse()
{
    std::lock_guard guard(m_lock);
    if (--m_users == 0) m_noUsers.Set();
}

void CDeviceManager::ClearPending()
{
    std::lock_guard guard(m_lock);
    m_pendingCode = 0;
}

bool CDeviceManager::SendAndReceive(std::uint8_t* request, std::uint8_t* reply, unsigned tries, std::uint32_t milliseconds)
{
    ICommunicateDevice* device = nullptr;
    ICommProtocol* protocol = nullptr;
    if (!BeginUse(device, protocol)) return false;

    protocol->Encrypt(request);
    protocol->FillCheckByte(request);
    std::memset(reply, 0, kReplyBytes);
    const std::uint8_t command = request[0];
    const std::uint8_t expected = static_cast<std::uint8_t>(command + 1);
    // A reply code of 0 (command 0xFF) cannot be told from "nothing
    // pending": no reply would ever be routed to it.
    if (expected == 0) {
        EndUse();
        return false;
    }
    bool registered = false;
    {
        std::lock_guard guard(m_lock);
        // One request at a time: a second sender is turned away.
        if (m_pendingCode == 0 && !m_closing) {
            m_replyEvent.Reset();
            m_replySlot.fill(0);
            m_pendingCode = expected;
            registered = true;
        }
    }
    if (!registered) {
        EndUse();
        return false;
    }

    std::array<std::uint8_t, kReplyBytes> received{};
    bool accepted = false;
    for (unsigned attempt = 0; attempt < tries && !accepted; ++attempt) {
        {
            std::lock_guard guard(m_lock);
            if (m_closing) break;
        }
        if (!device->Write(request, protocol->GetFrameLength())) {
            DebugOutput("Send failed. cmd=0x%02x", command);
            continue;
        }
        if (!m_replyEvent.Wait(milliseconds)) {
            DebugOutput("WaitTimeout. cmd=0x%02x", command);
            continue;
        }
        {
            std::lock_guard guard(m_lock);
            if (m_closing) break;
            received = m_replySlot;
        }
        if (!protocol->CheckReply(received.data(), expected)) {
            DebugOutput("WaitTimeout. cmd=0x%02x", command);
            continue;
        }
        accepted = true;
    }

    ClearPending();
    if (accepted) {
        std::memcpy(reply, received.data(), kReplyBytes);
        protocol->Encrypt(reply);
    }
    EndUse();
    return accepted;
}

bool CDeviceManager::SendNotReceive(std::uint8_t* request)
{
    ICommunicateDevice* device = nullptr;
    ICommProtocol* protocol = nullptr;
    if (!BeginUse(device, protocol)) return false;
    protocol->Encrypt(request);
    protocol->FillCheckByte(request);
    bool sent = false;
    for (int attempt = 0; attempt < kSendNotReceiveTries && !sent; ++attempt) {
        sent = device->Write(request, protocol->GetFrameLength());
        if (!sent) DebugOutput("send failed. cmd=0x%02x", request[0]);
    }
    EndUse();
    return sent;
}

void CDeviceManager::RecvThreadProc()
{
    ICommunicateDevice* device;
    ICommProtocol* protocol;
    {
        std::lock_guard guard(m_lock);
        device = m_device;
        protocol = m_protocol;
    }
    // Close waits for this pass to end before it forgets the device, so the
    // two pointers stay good for the whole pass.
    while (device && protocol && m_receiving.load() == 1) {
        const std::uint8_t* data = nullptr;
        const bool ok = device->Read(&data, ICommunicateDevice::kInfinite);
        if (m_receiving.load() == 0) break;
        if (!ok) {
            DebugOutput(" CDeviceManager::RecvThreadProc() -- read return %d", 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(kReadFailPauseMs));
            continue;
        }
        std::uint8_t frame[kReplyBytes];
        std::memcpy(frame, data, kReplyBytes);
        bool taken = false;
        {
            std::lock_guard guard(m_lock);
            if (m_pendingCode != 0 && m_pendingCode == frame[0]) {
                std::memcpy(m_replySlot.data(), frame, kReplyBytes);
                taken = true;
            }
        }
        if (taken) m_replyEvent.Set();
        else protocol->OnReport(frame);
    }
    m_loopStopped.Set();
}

void CDeviceManager::EndReceivePass()
{
    m_receiving = 0;
    ICommunicateDevice* device;
    {
        std::lock_guard guard(m_lock);
        device = m_device;
    }
    if (device) device->WakeRead();
}

void CDeviceManager::ResumeReceiving()
{
    m_receiving = 1;
}

} // namespace pd7
