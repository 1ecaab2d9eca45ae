/*
 * Runs CHidBase against device nodes that a CardTestbed provides. A typical test adds a card,
 * opens its node through CHidBase and plays the card through MasterFd, reading there what Write
 * sent and writing there what Read should deliver; one test hands that end to a SimulatedCard
 * instead. A written report arrives at the card's end as 41 bytes, ID first, while the card sends
 * 40 bytes without an ID. Reads and writes need OpenDevice first. Messages on stderr are part of
 * the expected behaviour, and waits are checked against the clock with some slack.
 */
#include "DeviceTestSupport.h"
#include "HidDevice/Device/HidBase/CHidBase.h"
#include "settings/DeviceIds.h"
#include "tools/cardsim/CardFrameCheck.h"
#include "tools/cardsim/CardTestbed.h"
#include "tools/cardsim/SimulatedCard.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace pd7 {
namespace {

using cardsim::CardTestbed;

constexpr int kVid = kDefaultVendorId;
constexpr int kPid = kDefaultProductId;

// Reads exactly n bytes from the card's end of a node within timeoutMs.
std::vector<std::uint8_t> ReadFromCardEnd(int master, std::size_t n, int timeoutMs)
{
    std::vector<std::uint8_t> bytes;
    const auto start = test::Clock::now();
    // On a timeout the bytes read so far are returned, so callers must check the size.
    while (bytes.size() < n && test::MsSince(start) < timeoutMs) {
        pollfd p{master, POLLIN, 0};
        // Short slices of 50 ms let the loop look at the deadline again; the wait can overrun it
        // by about one slice.
        if (::poll(&p, 1, 50) <= 0) continue;
        std::uint8_t buffer[256];
        // Asking for no more than is still wanted leaves the bytes of a following report in the
        // node for the next call.
        const ssize_t got = ::read(master, buffer, std::min(sizeof buffer, n - bytes.size()));
        if (got > 0) bytes.insert(bytes.end(), buffer, buffer + got);
    }
    return bytes;
}

TEST(Enumerate, CountsAllMatchesAndStoresTen)
{
    CardTestbed bed;
    for (int i = 0; i < 12; ++i) bed.AddCard(kVid, kPid);
    // One card differs in the product and the next in the vendor, so a match on either id alone
    // would count more than 12.
    bed.AddCard(kVid, kPid + 1);
    bed.AddCard(0x046D, kPid);
    std::vector<std::string> paths;
    EXPECT_EQ(CHidBase::EnumDevices(&paths, kVid, kPid), 12);
    EXPECT_EQ(paths.size(), 10u);
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    for (const auto& path : paths) EXPECT_EQ(path.rfind("/dev/hidraw", 0), 0u) << path;
    // The list is optional: without one the matches are still counted, and the limit of ten
    // applies to stored paths, not to the count.
    EXPECT_EQ(CHidBase::EnumDevices(nullptr, kVid, kPid), 12);
}

TEST(Enumerate, ComparesOnlyTheLow16Bits)
{
    CardTestbed bed;
    bed.AddCard(kVid, kPid);
    // 0x10000 and 0x70000 set bits above the low 16 only, so the ids still match; adding 1 to the
    // vendor changes the low bits and finds nothing.
    EXPECT_EQ(CHidBase::EnumDevices(nullptr, kVid | 0x10000, kPid | 0x70000), 1);
    EXPECT_EQ(CHidBase::EnumDevices(nullptr, kVid + 1, kPid), 0);
}

TEST(Enumerate, SkipsAnInterfaceThatCannotBeOpened)
{
    CardTestbed bed;
    CardTestbed::Options unopenable;
    // The interface has matching ids but no node to open, so it must be missing from both the
    // count and the list.
    unopenable.withNode = false;
    const std::string held = bed.AddDevice(kVid, kPid, cardsim::CardReportDescriptor(), unopenable);
    const std::string good = bed.AddCard(kVid, kPid);
    std::vector<std::string> paths;
    EXPECT_EQ(CHidBase::EnumDevices(&paths, kVid, kPid), 1);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0], good);
}

TEST(OpenDevice, ReportLengthsOutsideOneTo128AreRefused)
{
    struct Case {
        const char* name;
        const char* descriptor;
        bool opens;
        int inputPayload;
        int outputPayload;
    };
    // Payload lengths leave out the ID position: 41 gives 40 and 65 gives 64. A missing output
    // report and a 200-byte payload fall outside the range; such a device stays closed, keeps both
    // lengths at -1 and prints one line.
    const Case cases[] = {
        {"sound card", "06 00 FF 09 01 A1 01 15 00 26 FF 00 75 08 95 28 09 02 81 02 95 28 09 03 91 02 C0", true, 40, 40},
        {"FIDO 64-byte", "06 D0 F1 09 01 A1 01 09 20 15 00 26 FF 00 75 08 95 40 81 02 09 21 15 00 26 FF 00 75 08 95 40 91 02 C0", true, 64, 64},
        {"no output report", "06 00 FF 09 01 A1 01 15 00 26 FF 00 75 08 95 28 09 02 81 02 C0", false, -1, -1},
        {"200-byte input", "06 00 FF 09 01 A1 01 15 00 26 FF 00 75 08 96 C8 00 09 02 81 02 95 28 09 03 91 02 C0", false, -1, -1},
    };
    CardTestbed bed;
    for (const Case& c : cases) {
        const std::string node = bed.AddDevice(kVid, kPid, test::Hex(c.descriptor));
        CHidBase device(node);
        test::StderrCapture capture;
        EXPECT_EQ(device.OpenDevice(), c.opens) << c.name;
        EXPECT_EQ(device.IsOpen(), c.opens) << c.name;
        EXPECT_EQ(device.GetInputPayloadLength(), c.inputPayload) << c.name;
        EXPECT_EQ(device.GetOutputPayloadLength(), c.outputPayload) << c.name;
        EXPECT_EQ(capture.Count("invalide device report byte length."), c.opens ? 0 : 1) << c.name;
    }
}

TEST(OpenDevice, AMissingNodeFailsSilently)
{
    CardTestbed bed;
    CHidBase device("/dev/hidraw-none");
    test::StderrCapture capture;
    EXPECT_FALSE(device.OpenDevice());
    EXPECT_EQ(capture.Text(), "");
}

TEST(OpenDevice, SecondOpenIsRefusedAndTheDeviceStaysOpen)
{
    CardTestbed bed;
    CHidBase device(bed.AddCard(kVid, kPid));
    ASSERT_TRUE(device.OpenDevice());
    test::StderrCapture capture;
    // The refused call must leave the first opening as it was; it is not a reopen.
    EXPECT_FALSE(device.OpenDevice());
    EXPECT_EQ(capture.Text(), "One device is already opened.\n");
    EXPECT_TRUE(device.IsOpen());
    device.CloseDevice();
    EXPECT_FALSE(device.IsOpen());
    // Closing puts the payload length back to -1, the same value a refused open leaves.
    EXPECT_EQ(device.GetOutputPayloadLength(), -1);
    device.CloseDevice(); // closing twice is fine
}

TEST(ReadWrite, BeforeOpenTheyAreRefused)
{
    CHidBase device("/dev/hidraw0");
    const std::uint8_t data[4] = {1, 2, 3, 4};
    test::StderrCapture capture;
    EXPECT_FALSE(device.Read(nullptr, 10));
    EXPECT_FALSE(device.Write(data, 4));
    // One line each, so that failures in a row stay apart.
    EXPECT_EQ(capture.Text(), "Please OpenDevice before Read.\nPlease OpenDevice before Write.\n");
}

TEST(Write, WholeReportWithIdZeroAndLengthChecks)
{
    CardTestbed bed;
    const std::string node = bed.AddCard(kVid, kPid);
    CHidBase device(node);
    ASSERT_TRUE(device.OpenDevice());
    const int master = bed.MasterFd(node);

    // One byte longer than the 40-byte payload, so that the over-long case still points at real
    // data. Values start at 0x80, so no data byte can be mistaken for the zero ID or for zero
    // padding.
    std::array<std::uint8_t, 41> data;
    for (int i = 0; i < 41; ++i) data[i] = static_cast<std::uint8_t>(0x80 + i);
    struct Case {
        const std::uint8_t* data;
        int length;
        bool accepted;
    };
    // The refused cases come first: a byte that one of them sent would turn up in the report read
    // for the first accepted case. The 5-byte write follows the 40-byte one, so old data left
    // behind it would show: bytes 1 to 5 must be 0x80 to 0x84 and bytes 6 to 40 zero.
    const Case cases[] = {{data.data(), 41, false}, {data.data(), 0, false}, {data.data(), -1, false}, {nullptr, 4, false},
                          {data.data(), 40, true}, {data.data(), 5, true}};
    for (const Case& c : cases) {
        test::StderrCapture capture;
        EXPECT_EQ(device.Write(c.data, c.length), c.accepted) << c.length;
        EXPECT_EQ(capture.Count("invalide parameter."), c.accepted ? 0 : 1) << c.length;
        if (!c.accepted) continue;
        const auto report = ReadFromCardEnd(master, 41, 2000);
        ASSERT_EQ(report.size(), 41u);
        EXPECT_EQ(report[0], 0) << "report ID";
        for (int i = 0; i < 40; ++i) EXPECT_EQ(report[1 + i], i < c.length ? data[i] : 0) << "byte " << i;
    }
}

TEST(Read, DeliversOneReportAfterTheIdPosition)
{
    CardTestbed bed;
    const std::string node = bed.AddCard(kVid, kPid);
    CHidBase device(node);
    ASSERT_TRUE(device.OpenDevice());
    std::array<std::uint8_t, 40> report;
    for (int i = 0; i < 40; ++i) report[i] = static_cast<std::uint8_t>(0x10 + i);
    // The card sends the bare 40-byte payload, and Read must point data at its first byte, 0x10,
    // with no ID in front.
    ASSERT_EQ(::write(bed.MasterFd(node), report.data(), report.size()), 40);
    const std::uint8_t* data = nullptr;
    ASSERT_TRUE(device.Read(&data, 2000));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::memcmp(data, report.data(), 40), 0);

    const auto start = test::Clock::now();
    EXPECT_FALSE(device.Read(&data, 150)) << "nothing more to read";
    // The wait must last its 150 ms; 10 ms are allowed for timer inaccuracy.
    EXPECT_GE(test::MsSince(start), 140);
}

TEST(Read, WakeReadEndsAWaitAtOnceWithAZeroedReport)
{
    CardTestbed bed;
    const std::string node = bed.AddCard(kVid, kPid);
    CHidBase device(node);
    ASSERT_TRUE(device.OpenDevice());
    // Leave something in the buffer from an earlier report.
    std::array<std::uint8_t, 40> report;
    report.fill(0x77);
    ASSERT_EQ(::write(bed.MasterFd(node), report.data(), report.size()), 40);
    const std::uint8_t* data = nullptr;
    ASSERT_TRUE(device.Read(&data, 2000));

    bool result = false;
    long long took = -1;
    // The thread writes result and data, which are looked at again only after join. No ASSERT may
    // stand between start and join, since returning with a joinable thread ends the process.
    std::thread reader([&] {
        const auto start = test::Clock::now();
        // With no time limit and no report sent, this read depends on WakeRead; if that failed,
        // join would hang.
        result = device.Read(&data, ICommunicateDevice::kInfinite);
        took = test::MsSince(start);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // let the read start waiting
    const auto woke = test::Clock::now();
    device.WakeRead();
    reader.join();
    EXPECT_TRUE(result);
    // Timed from the wake, so the 100 ms sleep before it does not count.
    EXPECT_LT(test::MsSince(woke), 1000);
    // A zeroed report (not the 0x77 one) shows the read was woken, not fed.
    (void)took;
    for (int i = 0; i < 40; ++i) EXPECT_EQ(data[i], 0) << i;
}

TEST(Write, AStalledTransferFailsThatReportOnlyAndRemovalMakesTheDeviceGone)
{
    // A USB stall (EPIPE, EIO) on a card that is still plugged in costs
    // the one report; ENODEV is the card going away, after which writes
    // fail and reads no longer wait on the node.
    struct Case {
        const char* name;
        int error;
        bool gone;
    };
    const Case cases[] = {{"stall EPIPE", EPIPE, false}, {"stall EIO", EIO, false}, {"removed ENODEV", ENODEV, true}};
    CardTestbed bed;
    for (const Case& c : cases) {
        const std::string node = bed.AddCard(kVid, kPid);
        const int master = bed.MasterFd(node);
        CHidBase device(node);
        ASSERT_TRUE(device.OpenDevice()) << c.name;
        const std::uint8_t frame[40] = {0x94, 1, 2};
        // Makes one write fail with the given error; after a stall the following write goes
        // through again.
        bed.FailWrites(node, 1, c.error);
        {
            test::StderrCapture capture;
            EXPECT_FALSE(device.Write(frame, 40)) << c.name;
            EXPECT_EQ(capture.Text(), "error code " + std::to_string(c.error) + "\n") << c.name;
        }
        // Being gone is not being closed: IsOpen stays true after ENODEV as well, so it cannot
        // tell whether the card is still there.
        EXPECT_TRUE(device.IsOpen()) << c.name;
        EXPECT_EQ(device.Write(frame, 40), !c.gone) << c.name << ": the next report";
        if (!c.gone) {
            EXPECT_EQ(ReadFromCardEnd(master, 41, 2000).size(), 41u) << c.name;
        }

        std::array<std::uint8_t, 40> report;
        report.fill(0x33);
        ASSERT_EQ(::write(master, report.data(), report.size()), 40);
        const std::uint8_t* data = nullptr;
        // The card's end has just sent a report in all three cases. After ENODEV the read must
        // time out although that report is waiting, because the node is no longer watched.
        EXPECT_EQ(device.Read(&data, c.gone ? 300 : 2000), !c.gone) << c.name << ": reads still watch the node";
        if (!c.gone) {
            EXPECT_EQ(data[0], 0x33) << c.name;
        }
    }
}

TEST(SimulatedCard, ARequestWithAWrongCheckByteIsCountedAndNotAnswered)
{
    CardTestbed bed;
    const std::string node = bed.AddCard(kVid, kPid);
    // Declared after bed, so it is destroyed before the testbed whose descriptor it uses.
    cardsim::SimulatedCard card(bed.MasterFd(node));
    CHidBase device(node);
    ASSERT_TRUE(device.OpenDevice());
    std::uint8_t frame[40] = {0x94, 0, 0, 0, 0x11, 0x22};
    struct Case {
        const char* name;
        std::uint8_t checkFlip;
        bool answered;
    };
    const Case cases[] = {{"right check byte", 0x00, true}, {"one bit off", 0x01, false}, {"all bits off", 0xFF, false},
                          {"right again", 0x00, true}};
    unsigned bad = 0;
    for (const Case& c : cases) {
        // The check byte covers bytes 0 to 38 and sits in byte 39, so it can be stamped anew each
        // round. XOR with 0 keeps it right, and any other value makes it wrong.
        frame[39] = static_cast<std::uint8_t>(cardsim::CardCheckByte(frame, 39) ^ c.checkFlip);
        ASSERT_TRUE(device.Write(frame, 40)) << c.name;
        const std::uint8_t* reply = nullptr;
        EXPECT_EQ(device.Read(&reply, c.answered ? 2000 : 300), c.answered) << c.name;
        if (c.answered) {
            EXPECT_EQ(reply[0], 0x95) << c.name;
        }
        if (!c.answered) ++bad;
        // The count runs on across the cases: 0, 1, 2, 2. Looking at it after Read gives the card
        // time to take the frame.
        EXPECT_EQ(card.BadCheckCount(), bad) << c.name;
    }
    EXPECT_EQ(card.UploadOf(0).chunksReceived, 2u) << "only the frames with a right check byte are taken";
}

TEST(GoneDevice, ReadsWaitOutTheirTimeAndWritesFail)
{
    CardTestbed bed;
    const std::string node = bed.AddCard(kVid, kPid);
    CHidBase device(node);
    ASSERT_TRUE(device.OpenDevice());
    bed.Unplug(node);

    const std::uint8_t* data = nullptr;
    // The second round covers a device on which a read has already failed since the removal.
    for (int round = 0; round < 2; ++round) {
        const auto start = test::Clock::now();
        EXPECT_FALSE(device.Read(&data, 200));
        EXPECT_GE(test::MsSince(start), 190) << "a gone device must not make reads return early (round " << round << ")";
    }
    const std::uint8_t frame[40] = {0x94};
    test::StderrCapture capture;
    EXPECT_FALSE(device.Write(frame, 40));
    // Only the start of the message is compared, so the test does not depend on which error number
    // the removal gives.
    EXPECT_EQ(capture.Count("error code "), 1);

    // WakeRead still reaches a read on a gone device.
    std::thread waker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        device.WakeRead();
    });
    // The wake makes Read return true, as on a card that is present; a timeout would give false
    // after 5 seconds. EXPECT rather than ASSERT lets a failure still reach the join.
    EXPECT_TRUE(device.Read(&data, 5000));
    waker.join();
}

} // namespace
} // namespace pd7
