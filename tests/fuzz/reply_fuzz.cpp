// Any 41-byte input report (report ID byte and a 40-byte frame) arriving at
// the device manager, while a request waits for its reply or while none
// does. The manager runs as in the program, with its own receive thread;
// only the transport underneath is an in-process stand-in for the card, so
// that each input is one report and nothing else.
//
// Input: byte 0 steers (bit 0: a request is pending; bit 1: two tries;
// bit 2: the request is the one this frame answers), bytes 1-41 the report
// (missing bytes are zero).
#include "HidDevice/Device/HidBase/ICommunicateDevice.h"
#include "HidDevice/DeviceManager/CDeviceManager.h"
#include "HidDevice/Protocol/CParameterController.h"
#include "tests/fuzz/FuzzCheck.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>

using namespace pd7;

namespace {

constexpr std::size_t kReport = 41;
constexpr std::size_t kFrame = 40;
using Report = std::array<std::uint8_t, kReport>;

// Hands queued reports to the receive thread the way the hidraw transport
// does (the frame after the report-ID byte) and tells when the thread is
// back in Read with nothing left, i.e. the last report has been routed.
class StandInCard : public ICommunicateDevice {
public:
    std::function<void(const std::uint8_t* request)> onWrite;

    bool IsOpen() override { return m_open; }
    bool OpenDevice() override { return m_open = true; }
    void CloseDevice() override { m_open = false; }
    bool Write(const std::uint8_t* data, int length) override
    {
        FUZZ_CHECK(length == static_cast<int>(kFrame));
        if (onWrite) onWrite(data);
        return true;
    }
    bool Read(const std::uint8_t** data, std::uint32_t) override
    {
        std::unique_lock lock(m_mutex);
        m_idle = true;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_wake || !m_queue.empty(); });
        m_idle = false;
        if (m_wake) {
            m_wake = false;
            m_input.fill(0);
        } else {
            m_input = m_queue.front();
            m_queue.pop_front();
        }
        if (data) *data = m_input.data() + 1;
        return true;
    }
    void WakeRead() override
    {
        std::lock_guard lock(m_mutex);
        m_wake = true;
        m_changed.notify_all();
    }
    int GetInputPayloadLength() override { return kFrame; }
    int GetOutputPayloadLength() override { return kFrame; }

    void Push(const Report& report)
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(report);
        m_idle = false;
        m_changed.notify_all();
    }
    // Every queued report has been routed; false if that takes longer than
    // any routing can (a hang in the manager).
    bool WaitRouted()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_idle && m_queue.empty(); });
    }

private:
    bool m_open = false;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Report> m_queue;
    Report m_input{};
    bool m_idle = false;
    bool m_wake = false;
};

// The card's answer to a request: the next code, flag 0xFF, sealed.
Report GoodReply(std::uint8_t code)
{
    Report r{};
    r[1] = code;
    r[4] = kReplyAccepted;
    r[5] = 0x5A;
    r[40] = ComputeCheckByte(r.data() + 1, kFrameCheckedBytes);
    return r;
}

struct Rig {
    StandInCard card;
    CParameterController protocol;
    CDeviceManager manager;
    Rig()
    {
        FUZZ_CHECK(manager.Open(&card, &protocol));
    }
    ~Rig() { manager.Close(); }
};

Rig& TheRig()
{
    static Rig* rig = new Rig; // lives until exit; its thread never outlives it
    return *rig;
}

// A plain exchange that must work whatever came before.
void ExchangeStillWorks(Rig& rig)
{
    std::uint8_t request[kFrame] = {0x20, 1, 2};
    std::uint8_t reply[kFrame] = {};
    const Report answer = GoodReply(0x21);
    rig.card.onWrite = [&](const std::uint8_t*) { rig.card.Push(answer); };
    FUZZ_CHECK(rig.manager.SendAndReceive(request, reply, 1, 10000));
    FUZZ_CHECK(std::memcmp(reply, answer.data() + 1, kFrame) == 0);
    FUZZ_CHECK(rig.card.WaitRouted());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    if (size == 0) return 0;
    Rig& rig = TheRig();
    const std::uint8_t steer = data[0];
    Report report{};
    std::memcpy(report.data(), data + 1, std::min(size - 1, kReport));
    const std::uint8_t* frame = report.data() + 1;

    if (!(steer & 1)) {
        // Nothing pending: the report goes to the protocol and changes nothing.
        rig.card.onWrite = nullptr;
        rig.card.Push(report);
        FUZZ_CHECK(rig.card.WaitRouted());
        ExchangeStillWorks(rig);
        return 0;
    }

    const bool answers = (steer & 4) != 0;
    const unsigned tries = (steer & 2) ? 2 : 1;
    std::uint8_t request[kFrame] = {};
    request[0] = answers ? static_cast<std::uint8_t>(frame[0] - 1) : frame[0];
    request[1] = 0x33;
    const std::uint8_t expected = static_cast<std::uint8_t>(request[0] + 1);
    const Report good = GoodReply(expected);
    // Each write is answered with the fuzzed report; when that report is
    // not the awaited one, the right reply follows it.
    rig.card.onWrite = [&](const std::uint8_t*) {
        rig.card.Push(report);
        if (!answers) rig.card.Push(good);
    };
    std::uint8_t reply[kFrame];
    const bool ok = rig.manager.SendAndReceive(request, reply, tries, 10000);
    FUZZ_CHECK(rig.card.WaitRouted());
    rig.card.onWrite = nullptr;

    if (expected == 0) {
        // Command 0xFF: its reply code 0 means "nothing pending" to the
        // manager, so the request is refused at once.
        FUZZ_CHECK(!ok);
    } else if (answers) {
        // The frame carries the awaited code: taken if and only if it checks.
        std::uint8_t copy[kFrame];
        std::memcpy(copy, frame, kFrame);
        const bool valid = rig.protocol.CheckReply(copy, expected);
        FUZZ_CHECK(ok == valid);
        if (ok) FUZZ_CHECK(std::memcmp(reply, frame, kFrame) == 0);
    } else {
        // Any other frame is passed by; the right reply still gets through.
        FUZZ_CHECK(ok);
        FUZZ_CHECK(std::memcmp(reply, good.data() + 1, kFrame) == 0);
    }
    ExchangeStillWorks(rig);
    return 0;
}
