#include "DeviceTestSupport.h"
#include "HidDevice/Device/HidBase/CHidBase.h"
#include "HidDevice/DeviceManager/CDeviceManager.h"
#include "HidDevice/Protocol/CParameterController.h"
#include "HidDevice/Protocol/LoadCommands.h"
#include "settings/DeviceIds.h"
#include "tools/cardsim/CardFrameCheck.h"
#include "tools/cardsim/CardTestbed.h"
#include "tools/cardsim/SimulatedCard.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace pd7 {
namespace {

using cardsim::CardFrame;
using cardsim::CardTestbed;
using cardsim::SimulatedCard;
using Frame = std::array<std::uint8_t, 40>;

// The program's protocol object, with the unasked-for frames kept for
// inspection.
class RecordingProtocol : public CParameterController {
public:
    void OnReport(const std::uint8_t* frame) override
    {
        Frame copy;
        std::memcpy(copy.data(), frame, copy.size());
        std::unique_lock lock(m_mutex);
        m_reports.push_back(copy);
        m_changed.notify_all();
        // A slow taker of reports, when a test asks for one.
        m_changed.wait(lock, [this] { return !m_holding; });
    }
    void HoldReports(bool on)
    {
        std::lock_guard lock(m_mutex);
        m_holding = on;
        m_changed.notify_all();
    }
    bool WaitForReports(std::size_t count, unsigned timeoutMs)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_reports.size() >= count; });
    }
    std::vector<Frame> Reports()
    {
        std::lock_guard lock(m_mutex);
        return m_reports;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_holding = false;
    std::vector<Frame> m_reports;
};

// One emulated card, opened through a manager.
class ManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_node = m_bed.AddCard(kDefaultVendorId, kDefaultProductId);
        m_card = std::make_unique<SimulatedCard>(m_bed.MasterFd(m_node));
        m_device = std::make_unique<CHidBase>(m_node);
        ASSERT_TRUE(m_manager.Open(m_device.get(), &m_protocol));
    }
    void TearDown() override
    {
        m_manager.Close();
        m_card.reset();
    }

    static Frame DataRequest(std::uint16_t index)
    {
        Frame request{};
        const std::uint8_t sound[32] = {1, 2, 3, 4, 5, 6, 7, 8};
        BuildLoadData(request.data(), index, sound, sizeof sound);
        return request;
    }

    CardTestbed m_bed;
    std::string m_node;
    std::unique_ptr<SimulatedCard> m_card;
    std::unique_ptr<CHidBase> m_device;
    RecordingProtocol m_protocol;
    CDeviceManager m_manager;
};

TEST_F(ManagerTest, RoundTrip)
{
    EXPECT_TRUE(m_manager.IsOpen());
    EXPECT_TRUE(m_protocol.IsAttached());
    Frame request = DataRequest(0);
    Frame reply;
    reply.fill(0xEE);
    ASSERT_TRUE(m_manager.SendAndReceive(request.data(), reply.data(), 3, 1000));
    EXPECT_EQ(reply[0], 0x95);
    EXPECT_EQ(reply[3], 0xFF);
    // The card saw the request with a check byte of its own reckoning.
    const auto requests = m_card->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0][39], cardsim::CardCheckByte(requests[0].data(), 39));
    EXPECT_TRUE(std::equal(request.begin(), request.end(), requests[0].begin()));
    EXPECT_TRUE(m_protocol.Reports().empty());
}

TEST_F(ManagerTest, FailedTriesSendTheSameRequestAgain)
{
    struct Case {
        const char* name;
        std::function<void(SimulatedCard&)> misbehave;
        const char* diagnostic; // besides the wait time-outs
        bool toOnReport;        // the bad reply is nobody's and goes to OnReport
    };
    const Case cases[] = {
        {"silence", [](SimulatedCard& c) { c.SetSilent(true); }, nullptr, false},
        {"bad crc", [](SimulatedCard& c) { c.SetWrongCrc(true); }, "CheckReply error: reply crc", false},
        {"flag 0x00", [](SimulatedCard& c) { c.SetWrongFlag(true); }, "CheckReply error: reply falg", false},
        {"wrong code", [](SimulatedCard& c) { c.SetWrongCode(true); }, nullptr, true},
    };
    std::size_t seen = 0;
    for (const Case& c : cases) {
        c.misbehave(*m_card);
        Frame request = DataRequest(7);
        Frame reply;
        test::StderrCapture capture;
        const auto start = test::Clock::now();
        EXPECT_FALSE(m_manager.SendAndReceive(request.data(), reply.data(), 3, 100)) << c.name;
        EXPECT_GE(test::MsSince(start), c.diagnostic ? 0 : 290) << c.name;
        ASSERT_TRUE(m_card->WaitForRequests(seen + 3, 2000)) << c.name;
        const auto requests = m_card->Requests();
        EXPECT_EQ(requests.size(), seen + 3) << c.name;
        for (std::size_t i = seen; i < requests.size(); ++i)
            EXPECT_TRUE(std::equal(request.begin(), request.end(), requests[i].begin())) << c.name;
        seen = requests.size();
        // One line per failure.
        EXPECT_EQ(capture.Count("WaitTimeout. cmd=0x94\n"), 3) << c.name;
        if (c.diagnostic) {
            EXPECT_EQ(capture.Count(c.diagnostic), 3) << c.name;
            EXPECT_EQ(capture.Count("\n"), 6) << c.name;
        }
        if (c.toOnReport) {
            EXPECT_TRUE(test::WaitUntil([&] { return m_protocol.Reports().size() >= 3; }, 10000)) << c.name;
        }
        m_card->SetSilent(false);
        m_card->SetWrongCrc(false);
        m_card->SetWrongFlag(false);
        m_card->SetWrongCode(false);
    }
}

TEST_F(ManagerTest, SendNotReceiveWritesOnceAndWaitsForNothing)
{
    Frame request = DataRequest(9);
    EXPECT_TRUE(m_manager.SendNotReceive(request.data()));
    ASSERT_TRUE(m_card->WaitForRequests(1, 2000));
    const auto requests = m_card->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0][39], cardsim::CardCheckByte(requests[0].data(), 39));
    // The card's answer finds nobody waiting.
    ASSERT_TRUE(test::WaitUntil([&] { return m_protocol.Reports().size() == 1; }, 10000));
    EXPECT_EQ(m_protocol.Reports()[0][0], 0x95);
}

TEST_F(ManagerTest, ZeroTriesWritesNothing)
{
    Frame request = DataRequest(1);
    Frame reply;
    EXPECT_FALSE(m_manager.SendAndReceive(request.data(), reply.data(), 0, 100));
    Frame next = DataRequest(2);
    ASSERT_TRUE(m_manager.SendAndReceive(next.data(), reply.data(), 1, 1000));
    const auto requests = m_card->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0][1], 2) << "the first request the card saw is the one after the zero-try call";
}

TEST_F(ManagerTest, ALateReplySatisfiesALaterWait)
{
    m_card->SetReplyDelayMs(150);
    Frame request = DataRequest(3);
    Frame reply;
    // The first wait always ends before the reply; many tries keep a busy
    // machine from missing the later ones too.
    EXPECT_TRUE(m_manager.SendAndReceive(request.data(), reply.data(), 20, 100));
    EXPECT_EQ(reply[0], 0x95);
    // The card answers the first request while it is still reading the
    // second one, so the count is waited for rather than read at once.
    EXPECT_TRUE(m_card->WaitForRequests(2, 10000)) << m_card->RequestCount();
}

TEST_F(ManagerTest, FramesNobodyWaitsForGoToOnReport)
{
    CardFrame unsolicited{};
    unsolicited[0] = 0x42;
    unsolicited[5] = 0x99;
    m_card->SendUnsolicited(unsolicited);
    ASSERT_TRUE(test::WaitUntil([&] { return m_protocol.Reports().size() == 1; }, 10000));
    const Frame got = m_protocol.Reports()[0];
    EXPECT_EQ(got[0], 0x42);
    EXPECT_EQ(got[5], 0x99);
}

TEST_F(ManagerTest, CommandFFCannotBeAnswered)
{
    // Its reply code would be 0x00, the value that means "nothing pending",
    // so it is refused without being written.
    Frame request{};
    request[0] = 0xFF;
    Frame reply;
    EXPECT_FALSE(m_manager.SendAndReceive(request.data(), reply.data(), 3, 200));
    // A request after it is answered; the card saw that one and no 0xFF.
    Frame next = DataRequest(1);
    ASSERT_TRUE(m_manager.SendAndReceive(next.data(), reply.data(), 3, 1000));
    for (const auto& seen : m_card->Requests()) EXPECT_NE(seen[0], 0xFF);
    EXPECT_EQ(m_card->RequestCount(), 1u);
}

TEST_F(ManagerTest, AnUploadSurvivesDroppedRequests)
{
    m_card->SetDropEvery(4);
    std::vector<std::uint8_t> sound(32 * 20 + 5);
    for (std::size_t i = 0; i < sound.size(); ++i) sound[i] = static_cast<std::uint8_t>(i * 31 + 7);
    Frame request;
    Frame reply;
    BuildLoadBegin(request.data(), kKeyC, static_cast<std::uint32_t>(sound.size()));
    ASSERT_TRUE(m_manager.SendAndReceive(request.data(), reply.data(), kLoadBeginTries, 1000));
    for (std::uint32_t chunk = 0; chunk < LoadChunkCount(static_cast<std::uint32_t>(sound.size())); ++chunk) {
        BuildLoadData(request.data(), static_cast<std::uint16_t>(chunk), sound.data(), static_cast<std::uint32_t>(sound.size()));
        // A generous wait: this is about recovering from drops, and a busy
        // machine may answer a kept request late.
        ASSERT_TRUE(m_manager.SendAndReceive(request.data(), reply.data(), kLoadDataTries, 1000)) << "chunk " << chunk;
    }
    const auto upload = m_card->UploadOf(kKeyC);
    EXPECT_EQ(upload.announcedChunks, 21);
    EXPECT_EQ(upload.length, sound.size());
    ASSERT_GE(upload.data.size(), sound.size());
    EXPECT_TRUE(std::equal(sound.begin(), sound.end(), upload.data.begin()));
    for (std::size_t i = sound.size(); i < upload.data.size(); ++i) EXPECT_EQ(upload.data[i], 0) << "padding " << i;
}

TEST_F(ManagerTest, OpenWhileAttachedClosesTheFirstDevice)
{
    const std::string second = m_bed.AddCard(kDefaultVendorId, kDefaultProductId);
    SimulatedCard secondCard(m_bed.MasterFd(second));
    CHidBase other(second);
    ASSERT_TRUE(m_manager.Open(&other, &m_protocol));
    EXPECT_FALSE(m_device->IsOpen());
    Frame request = DataRequest(0);
    Frame reply;
    EXPECT_TRUE(m_manager.SendAndReceive(request.data(), reply.data(), 1, 1000));
    EXPECT_EQ(secondCard.RequestCount(), 1u);
    EXPECT_EQ(m_card->RequestCount(), 0u);
    m_manager.Close();
    EXPECT_FALSE(other.IsOpen());
    EXPECT_FALSE(m_protocol.IsAttached());
}

TEST(ManagerOpen, AnOutputReportOtherThan41BytesIsRefused)
{
    CardTestbed bed;
    const std::string node = bed.AddDevice(kDefaultVendorId, kDefaultProductId,
        test::Hex("06 D0 F1 09 01 A1 01 09 20 15 00 26 FF 00 75 08 95 40 81 02 09 21 15 00 26 FF 00 75 08 95 40 91 02 C0"));
    CHidBase device(node);
    CParameterController protocol;
    CDeviceManager manager;
    EXPECT_FALSE(manager.Open(&device, &protocol));
    EXPECT_FALSE(manager.IsOpen());
    EXPECT_FALSE(device.IsOpen());
    EXPECT_FALSE(protocol.IsAttached());
    Frame request{};
    Frame reply;
    EXPECT_FALSE(manager.SendAndReceive(request.data(), reply.data(), 1, 10)) << "nothing is attached";
    EXPECT_FALSE(manager.Open(nullptr, &protocol));
}

TEST_F(ManagerTest, UnplugDuringAWaitFailsTheExchangeCleanly)
{
    // The worker waits long for a card that has gone quiet; the main thread
    // then sees the removal and closes while the worker is still inside.
    for (int round = 0; round < 3; ++round) {
        if (round > 0) {
            m_node = m_bed.AddCard(kDefaultVendorId, kDefaultProductId);
            m_card = std::make_unique<SimulatedCard>(m_bed.MasterFd(m_node));
            m_device = std::make_unique<CHidBase>(m_node);
            ASSERT_TRUE(m_manager.Open(m_device.get(), &m_protocol));
        }
        m_card->SetSilent(true);
        std::atomic<int> result{-1};
        std::thread worker([&] {
            Frame request;
            Frame reply;
            BuildLoadBegin(request.data(), kKeyA, 1000);
            result = m_manager.SendAndReceive(request.data(), reply.data(), kLoadBeginTries, kLoadBeginWaitMs) ? 1 : 0;
        });
        ASSERT_TRUE(m_card->WaitForRequests(1, 3000));
        const auto start = test::Clock::now();
        m_bed.Unplug(m_node);
        m_manager.Close();
        m_device.reset(); // the transport goes as the builder would drop it
        worker.join();
        EXPECT_EQ(result.load(), 0);
        EXPECT_LT(test::MsSince(start), 3000) << "round " << round;
        EXPECT_FALSE(m_manager.IsOpen());
        m_card.reset();
    }
}

TEST_F(ManagerTest, CardPulledMidUploadEndsTheUpload)
{
    m_card->SetUnplugAfterChunks(5);
    Frame request;
    Frame reply;
    BuildLoadBegin(request.data(), kKeyB, 32 * 50);
    ASSERT_TRUE(m_manager.SendAndReceive(request.data(), reply.data(), kLoadBeginTries, 1000));
    const std::vector<std::uint8_t> sound(32 * 50, 0x5A);
    std::uint32_t sent = 0;
    const auto start = test::Clock::now();
    for (std::uint32_t chunk = 0; chunk < 50; ++chunk) {
        BuildLoadData(request.data(), static_cast<std::uint16_t>(chunk), sound.data(), static_cast<std::uint32_t>(sound.size()));
        if (!m_manager.SendAndReceive(request.data(), reply.data(), kLoadDataTries, kLoadDataWaitMs)) break;
        ++sent;
    }
    EXPECT_EQ(sent, 4u) << "the fifth chunk is taken but never answered";
    EXPECT_LT(test::MsSince(start), 3000);
    EXPECT_TRUE(m_card->HungUp());
    // The receive pass now waits quietly; Close still ends it at once.
    const auto closing = test::Clock::now();
    m_manager.Close();
    EXPECT_LT(test::MsSince(closing), 1000);
}

TEST_F(ManagerTest, AStalledWriteCostsOneTryAndTheLinkStaysUp)
{
    // EPIPE and EIO on write are a stall on a card still plugged in: the
    // exchange tries again, the next exchange goes through, and the receive
    // pass keeps reading.
    struct Case {
        const char* name;
        unsigned failing;
        int error;
        bool accepted;
    };
    const Case cases[] = {{"one stall", 1, EPIPE, true}, {"two EIO", 2, EIO, true}, {"every try stalls", 3, EPIPE, false}};
    for (const Case& c : cases) {
        m_bed.FailWrites(m_node, c.failing, c.error);
        Frame request = DataRequest(5);
        Frame reply;
        test::StderrCapture capture;
        EXPECT_EQ(m_manager.SendAndReceive(request.data(), reply.data(), 3, 1000), c.accepted) << c.name;
        EXPECT_EQ(capture.Count("Send failed. cmd=0x94\n"), static_cast<int>(c.failing)) << c.name;
        EXPECT_TRUE(m_manager.IsOpen()) << c.name;
        Frame next = DataRequest(6);
        EXPECT_TRUE(m_manager.SendAndReceive(next.data(), reply.data(), 1, 1000)) << c.name << ": the next exchange";
    }
    CardFrame unsolicited{};
    unsolicited[0] = 0x42;
    m_card->SendUnsolicited(unsolicited);
    EXPECT_TRUE(m_protocol.WaitForReports(1, 10000)) << "the receive pass still reads";
}

TEST_F(ManagerTest, AReplyJustAfterItsExchangeGaveUpCostsTheNextExchangeNothing)
{
    // The card answers about when the first exchange stops waiting. Its
    // reply may be taken for that exchange just before it gives up; the
    // signal that goes with it must not reach the exchange after it.
    m_card->SetReplyDelayMs(20);
    Frame reply;
    for (int round = 0; round < 60; ++round) {
        Frame begin{};
        BuildLoadBegin(begin.data(), kKeyA, 64);
        // Waits around the card's delay, so that some replies land just
        // before the first exchange gives up.
        m_manager.SendAndReceive(begin.data(), reply.data(), 1, 16 + static_cast<std::uint32_t>(round % 8));
        Frame data = DataRequest(static_cast<std::uint16_t>(round));
        test::StderrCapture capture;
        EXPECT_TRUE(m_manager.SendAndReceive(data.data(), reply.data(), 1, 5000)) << "round " << round;
        EXPECT_EQ(capture.Count("WaitTimeout. cmd=0x94"), 0) << "round " << round;
        if (HasFailure()) break;
    }
}

TEST_F(ManagerTest, ASlowReportTakerGetsItsThreadReplacedAndCloseWaitsForTheNewPass)
{
    // The receive pass is held inside OnReport. Close does not need it to
    // return (it is not reading the device); the next Open finds the thread
    // still busy and starts a new one, whose pass then serves the card.
    m_protocol.HoldReports(true);
    CardFrame unsolicited{};
    unsolicited[0] = 0x42;
    m_card->SendUnsolicited(unsolicited);
    ASSERT_TRUE(m_protocol.WaitForReports(1, 10000));
    auto closing = test::Clock::now();
    m_manager.Close();
    EXPECT_LT(test::MsSince(closing), 1000) << "the pass held in OnReport does not hold up Close";
    EXPECT_FALSE(m_device->IsOpen());

    test::StderrCapture capture;
    std::thread releaser([&] {
        // Held past the wait for the pass and the wait for the old thread.
        test::WaitUntil([&] { return capture.Count("CDataRecvThread::Stop thread did not end") > 0; }, 60000);
        m_protocol.HoldReports(false);
    });
    const bool opened = m_manager.Open(m_device.get(), &m_protocol);
    releaser.join();
    ASSERT_TRUE(opened);
    EXPECT_EQ(capture.Count("CDataRecvThread::Stop thread did not end"), 1);
    Frame request = DataRequest(1);
    Frame reply;
    EXPECT_TRUE(m_manager.SendAndReceive(request.data(), reply.data(), 3, 1000)) << "the new pass reads";
    EXPECT_EQ(m_protocol.Reports().size(), 1u) << "the old pass took nothing of the new session";

    // The new pass is waiting in Read: Close wakes it and waits for it
    // before the device is closed (a race ThreadSanitizer would see).
    for (int round = 0; round < 3; ++round) {
        closing = test::Clock::now();
        m_manager.Close();
        EXPECT_LT(test::MsSince(closing), 1000);
        EXPECT_FALSE(m_device->IsOpen());
        ASSERT_TRUE(m_manager.Open(m_device.get(), &m_protocol));
        EXPECT_TRUE(m_manager.SendAndReceive(request.data(), reply.data(), 3, 1000));
    }
}

TEST(ManagerThread, AReceiveThreadThatCannotStartMakesOpenFailAndNothingWaits)
{
    CardTestbed bed;
    const std::string node = bed.AddCard(kDefaultVendorId, kDefaultProductId);
    CHidBase device(node);
    CParameterController protocol;
    // A thread stack larger than the address space: creating a thread fails
    // as it does when the system is out of memory or threads.
    pthread_attr_t saved;
    ASSERT_EQ(pthread_getattr_default_np(&saved), 0);
    pthread_attr_t huge;
    pthread_attr_init(&huge);
    ASSERT_EQ(pthread_attr_setstacksize(&huge, std::size_t{1} << 50), 0);
    ASSERT_EQ(pthread_setattr_default_np(&huge), 0);
    auto manager = std::make_unique<CDeviceManager>();
    ASSERT_EQ(pthread_setattr_default_np(&saved), 0);
    pthread_attr_destroy(&huge);
    pthread_attr_destroy(&saved);

    EXPECT_FALSE(manager->ReceiveThreadRunning());
    const auto start = test::Clock::now();
    test::StderrCapture capture;
    EXPECT_FALSE(manager->Open(&device, &protocol));
    EXPECT_FALSE(manager->IsOpen());
    EXPECT_FALSE(device.IsOpen());
    EXPECT_FALSE(protocol.IsAttached());
    EXPECT_EQ(capture.Count("CDeviceManager::Open no receive thread\n"), 1);
    manager->Close();
    manager.reset();
    EXPECT_LT(test::MsSince(start), 1000) << "no wait for a pass that never ran";
}

TEST(ManagerThread, OpenCloseAndDestructionInQuickSuccession)
{
    // Stop, Close and the start of a pass meet at every point of their
    // steps here; none may hang or (under ThreadSanitizer) race.
    CardTestbed bed;
    const std::string node = bed.AddCard(kDefaultVendorId, kDefaultProductId);
    SimulatedCard card(bed.MasterFd(node));
    CHidBase device(node);
    CParameterController protocol;
    const auto start = test::Clock::now();
    for (int round = 0; round < 12; ++round) {
        CDeviceManager manager;
        ASSERT_TRUE(manager.Open(&device, &protocol));
        if (round % 2) manager.Close();
        // The other rounds leave the destructor to close.
    }
    EXPECT_FALSE(device.IsOpen());
    EXPECT_LT(test::MsSince(start), 30000);
}

TEST(ManagerLifetime, DestroyingAnOpenManagerStopsEverything)
{
    CardTestbed bed;
    const std::string node = bed.AddCard(kDefaultVendorId, kDefaultProductId);
    SimulatedCard card(bed.MasterFd(node));
    CHidBase device(node);
    CParameterController protocol;
    {
        CDeviceManager manager;
        ASSERT_TRUE(manager.Open(&device, &protocol));
    }
    EXPECT_FALSE(device.IsOpen());
    EXPECT_FALSE(protocol.IsAttached());
}

} // namespace
} // namespace pd7
