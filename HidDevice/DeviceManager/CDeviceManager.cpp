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

bool CDeviceManager::ReceiveThreadRunning() const
{
    return m_recvThread && m_recvThread->IsRunning();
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
    // Without a receive thread no reply would ever arrive.
    if (!ReceiveThreadRunning()) {
        DebugOutput("CDeviceManager::Open no receive thread\n");
        return false;
    }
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
    {
        std::lock_guard guard(m_lock);
        ++m_session;
        m_receiving = true;
    }
    if (!m_recvThread->Kick()) {
        Close();
        return false;
    }
    protocol->AttachManager(this);
    return true;
}

void CDeviceManager::Close()
{
    ICommunicateDevice* device;
    ICommProtocol* protocol;
    bool inRead;
    {
        std::lock_guard guard(m_lock);
        m_closing = true;
        m_receiving = false;
        device = m_device;
        protocol = m_protocol;
        inRead = m_inRead;
    }
    // A sender waiting for a reply wakes, sees m_closing and fails.
    m_replyEvent.Set();

    // A pass that is not inside Read now will not enter it again: it sees
    // that receiving has stopped. One that is inside is woken and waited
    // for; the device must not be closed under its read. Its wait is woken,
    // so it returns at once unless the machine starves the thread.
    if (inRead && device) {
        device->WakeRead();
        while (!m_readEnded.Wait(kCloseWaitMs)) {
            DebugOutput("CDeviceManager::Close receive pass still reading after %u ms\n", kCloseWaitMs);
            device->WakeRead();
        }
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
            DebugOutput("Send failed. cmd=0x%02x\n", command);
            continue;
        }
        if (!m_replyEvent.Wait(milliseconds)) {
            DebugOutput("WaitTimeout. cmd=0x%02x\n", command);
            continue;
        }
        {
            std::lock_guard guard(m_lock);
            if (m_closing) break;
            received = m_replySlot;
        }
        if (!protocol->CheckReply(received.data(), expected)) {
            DebugOutput("WaitTimeout. cmd=0x%02x\n", command);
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
        if (!sent) DebugOutput("send failed. cmd=0x%02x\n", request[0]);
    }
    EndUse();
    return sent;
}

void CDeviceManager::RecvThreadProc()
{
    ICommunicateDevice* device;
    ICommProtocol* protocol;
    std::uint64_t session;
    {
        std::lock_guard guard(m_lock);
        if (!m_receiving || !m_device || !m_protocol) return;
        device = m_device;
        protocol = m_protocol;
        session = m_session;
    }
    for (;;) {
        {
            std::lock_guard guard(m_lock);
            if (!m_receiving || m_session != session) break;
            m_inRead = true;
            m_readEnded.Reset();
        }
        const std::uint8_t* data = nullptr;
        const bool ok = device->Read(&data, ICommunicateDevice::kInfinite);
        std::uint8_t frame[kReplyBytes];
        bool taken = false;
        {
            std::lock_guard guard(m_lock);
            m_inRead = false;
            m_readEnded.Set();
            if (!m_receiving || m_session != session) break;
            if (ok) {
                std::memcpy(frame, data, kReplyBytes);
                // Stored and signalled in one step: the sender's next
                // registration resets the event under this lock, so a
                // signal can never land after it and cost it a try.
                if (m_pendingCode != 0 && m_pendingCode == frame[0]) {
                    std::memcpy(m_replySlot.data(), frame, kReplyBytes);
                    m_replyEvent.Set();
                    taken = true;
                }
            }
        }
        if (!ok) {
            DebugOutput(" CDeviceManager::RecvThreadProc() -- read return %d\n", 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(kReadFailPauseMs));
            continue;
        }
        if (!taken) protocol->OnReport(frame);
    }
}

void CDeviceManager::WakeReceivePass()
{
    ICommunicateDevice* device = nullptr;
    {
        std::lock_guard guard(m_lock);
        if (m_inRead) device = m_device;
    }
    if (device) device->WakeRead();
}

} // namespace pd7
