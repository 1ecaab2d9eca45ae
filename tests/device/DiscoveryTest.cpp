/*
 * Checks how a card is found, opened, lost and found again, using simulated devices in place of
 * hardware. Cards are added to or unplugged from a testbed; the builder enumerates and opens them,
 * while the watcher turns the same changes into events. The tests carry each event from the
 * watcher to the hotplug handler by hand, so nothing reacts to a change until OnDeviceChange is
 * called. Where an open link must also work, a SimulatedCard answers on the node's master
 * descriptor and a request is sent through the manager.
 */
#include "DeviceTestSupport.h"
#include "HidDevice/CHidDeviceBuilder.h"
#include "HidDevice/CHidHotplugHandler.h"
#include "HidDevice/CHidNotification.h"
#include "HidDevice/DeviceManager/CDeviceManager.h"
#include "HidDevice/Protocol/CParameterController.h"
#include "HidDevice/Protocol/LoadCommands.h"
#include "settings/DeviceIds.h"
#include "tools/cardsim/CardTestbed.h"
#include "tools/cardsim/SimulatedCard.h"

#include <gtest/gtest.h>

#include <array>
#include <poll.h>

namespace pd7 {
namespace {

using cardsim::CardTestbed;
using cardsim::SimulatedCard;
using Action = HidDeviceChange::Action;

constexpr int kVid = kDefaultVendorId;
constexpr int kPid = kDefaultProductId;

// Waits for the watcher's descriptor as the main loop would and hands the
// next event of the wanted kind over.
bool NextEvent(CHidNotification& watcher, Action wanted, HidDeviceChange& change, int timeoutMs = 3000)
{
    // The short 50 ms polls let the deadline be checked even when nothing arrives. Events of
    // another kind are read and dropped, so a test that needs both kinds has to ask for them in
    // the order they happen.
    const auto start = test::Clock::now();
    while (test::MsSince(start) < timeoutMs) {
        pollfd p{watcher.Fd(), POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        if (watcher.ReadEvent(change) && change.action == wanted) return true;
    }
    return false;
}

// Proves that the open link carries data both ways, which IsOpen alone does not show. The tests
// put a SimulatedCard on the node first, so that something is there to reply.
bool RoundTrip(CDeviceManager& manager)
{
    std::array<std::uint8_t, 40> request{};
    std::array<std::uint8_t, 40> reply{};
    const std::uint8_t sound[4] = {9, 8, 7, 6};
    BuildLoadData(request.data(), 0, sound, sizeof sound);
    return manager.SendAndReceive(request.data(), reply.data(), 2, 1000);
}

// Each test gets a new fixture. Builders are locals of the test body, so they are destroyed before
// the protocol controller they were initialised with.
class DiscoveryTest : public ::testing::Test {
protected:
    CardTestbed m_bed;
    CParameterController m_protocol;
};

TEST_F(DiscoveryTest, StartUpOpensTheCardThatIsPresent)
{
    // The near miss is added first: it differs by one in the product id, so a match on the vendor
    // alone could pick the wrong node.
    m_bed.AddCard(kVid, kPid + 1);
    const std::string node = m_bed.AddCard(kVid, kPid);
    SimulatedCard card(m_bed.MasterFd(node));
    CHidDeviceBuilder builder;
    ASSERT_TRUE(StartHidDeviceLink(builder, m_protocol, kVid, kPid));
    ASSERT_NE(builder.Manager(), nullptr);
    EXPECT_TRUE(builder.Manager()->IsOpen());
    EXPECT_EQ(builder.CurrentPath(), node);
    EXPECT_TRUE(RoundTrip(*builder.Manager()));
}

TEST_F(DiscoveryTest, StartUpWithoutACardLeavesNothingOpen)
{
    CHidDeviceBuilder builder;
    ASSERT_TRUE(StartHidDeviceLink(builder, m_protocol, kVid, kPid));
    EXPECT_FALSE(builder.Manager()->IsOpen());
    EXPECT_EQ(builder.CurrentPath(), "");
    EXPECT_FALSE(builder.OpenFirst());
}

TEST_F(DiscoveryTest, MoreThanTenMatchesOnlyTheFirstIsTried)
{
    for (int i = 0; i < 11; ++i) m_bed.AddCard(kVid, kPid);
    CHidDeviceBuilder builder;
    ASSERT_TRUE(builder.Init(m_protocol));
    // The return value counts all eleven matches, while the list of paths stops at ten.
    EXPECT_EQ(builder.Enumerate(kVid, kPid), 11);
    EXPECT_EQ(builder.FoundPaths().size(), 10u);
    ASSERT_TRUE(builder.OpenFirst());
    EXPECT_EQ(builder.CurrentPath(), builder.FoundPaths().front());
}

TEST_F(DiscoveryTest, ArrivalOpensTheCardAndOtherIdsAreIgnored)
{
    CHidDeviceBuilder builder;
    ASSERT_TRUE(StartHidDeviceLink(builder, m_protocol, kVid, kPid));
    CHidNotification watcher;
    ASSERT_TRUE(watcher.RegisterHidNotification(true));
    CHidHotplugHandler handler(builder, kVid, kPid);

    HidDeviceChange change;
    // The watcher reports devices of any id; leaving out the foreign ones is the handler's job, so
    // this event must arrive and still open nothing.
    const std::string other = m_bed.AddCard(0x046D, 0xC52B);
    ASSERT_TRUE(NextEvent(watcher, Action::Arrival, change));
    EXPECT_EQ(change.path, other);
    handler.OnDeviceChange(change);
    EXPECT_FALSE(builder.Manager()->IsOpen());

    const std::string node = m_bed.AddCard(kVid, kPid);
    SimulatedCard card(m_bed.MasterFd(node));
    ASSERT_TRUE(NextEvent(watcher, Action::Arrival, change));
    EXPECT_EQ(change.path, node);
    // The ids come as text padded to eight hexadecimal digits, and the handler has to compare them
    // with the configured numbers.
    EXPECT_EQ(change.vendorId, "00003F57");
    EXPECT_EQ(change.productId, "00000D07");
    handler.OnDeviceChange(change);
    EXPECT_TRUE(builder.Manager()->IsOpen());
    EXPECT_EQ(builder.CurrentPath(), node);
    EXPECT_TRUE(RoundTrip(*builder.Manager()));

    // A second card while one is open changes nothing.
    const std::string second = m_bed.AddCard(kVid, kPid);
    ASSERT_TRUE(NextEvent(watcher, Action::Arrival, change));
    handler.OnDeviceChange(change);
    EXPECT_EQ(builder.CurrentPath(), node);
}

TEST_F(DiscoveryTest, RemovalClosesAndReopensAnotherMatch)
{
    const std::string first = m_bed.AddCard(kVid, kPid);
    const std::string second = m_bed.AddCard(kVid, kPid);
    // Held by pointer so that this card can stop before its node is unplugged, while the second
    // one keeps running.
    auto firstCard = std::make_unique<SimulatedCard>(m_bed.MasterFd(first));
    SimulatedCard secondCard(m_bed.MasterFd(second));
    CHidDeviceBuilder builder;
    ASSERT_TRUE(StartHidDeviceLink(builder, m_protocol, kVid, kPid));
    ASSERT_EQ(builder.CurrentPath(), first);
    CHidNotification watcher;
    ASSERT_TRUE(watcher.RegisterHidNotification(true));
    CHidHotplugHandler handler(builder, kVid, kPid);

    firstCard.reset();
    m_bed.Unplug(first);
    HidDeviceChange change;
    ASSERT_TRUE(NextEvent(watcher, Action::Removal, change));
    EXPECT_EQ(change.path, first);
    const auto start = test::Clock::now();
    handler.OnDeviceChange(change);
    // The pause takes place inside OnDeviceChange, so the caller is held up for that long.
    EXPECT_GE(test::MsSince(start), 190) << "the handler pauses before it looks again";
    EXPECT_TRUE(builder.Manager()->IsOpen());
    EXPECT_EQ(builder.CurrentPath(), second);
    EXPECT_TRUE(RoundTrip(*builder.Manager()));
    // The one request is the round trip above; opening the device sent none of its own.
    EXPECT_EQ(secondCard.RequestCount(), 1u);

    // The last card goes: nothing is left open.
    m_bed.Unplug(second);
    ASSERT_TRUE(NextEvent(watcher, Action::Removal, change));
    handler.OnDeviceChange(change);
    EXPECT_FALSE(builder.Manager()->IsOpen());
    EXPECT_EQ(builder.CurrentPath(), "");
}

TEST_F(DiscoveryTest, RemovalMatchesThePathWithoutRegardToCase)
{
    const std::string node = m_bed.AddCard(kVid, kPid);
    CHidDeviceBuilder builder;
    ASSERT_TRUE(StartHidDeviceLink(builder, m_protocol, kVid, kPid));
    CHidHotplugHandler handler(builder, kVid, kPid);

    // The ids are left empty in these removals, so the path alone decides whether the open device
    // is meant.
    HidDeviceChange otherRemoval{Action::Removal, "/dev/hidraw99", "", ""};
    handler.OnDeviceChange(otherRemoval);
    EXPECT_EQ(builder.CurrentPath(), node) << "another interface's removal is ignored";

    std::string upper = node;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The node goes before the handler is told. Otherwise its search for another match could open
    // the same card again and hide whether the removal was recognised.
    m_bed.Unplug(node);
    handler.OnDeviceChange(HidDeviceChange{Action::Removal, upper, "", ""});
    EXPECT_FALSE(builder.Manager()->IsOpen());
}

TEST_F(DiscoveryTest, ArrivalIdsMustBeHexadecimalAndEqualTheConfiguredOnes)
{
    struct Case {
        const char* name;
        const char* vendor;
        const char* product;
        int configuredVendor;
        bool opens;
    };
    // The last case configures 0x13F57. Its low 16 bits equal the card's 0x3F57, so a comparison
    // cut to 16 bits would wrongly open the card.
    const Case cases[] = {
        {"kernel form", "00003F57", "00000D07", kVid, true},
        {"lower case digits", "3f57", "0d07", kVid, true},
        {"not hexadecimal", "00003G57", "00000D07", kVid, false},
        {"empty", "", "00000D07", kVid, false},
        {"other product", "00003F57", "00000D08", kVid, false},
        {"configured id above 0xFFFF", "00003F57", "00000D07", kVid | 0x10000, false},
    };
    for (const Case& c : cases) {
        CardTestbed bed;
        const std::string node = bed.AddCard(kVid, kPid);
        CHidDeviceBuilder builder;
        // Init alone opens nothing, although the card is already there. Whether it ends up open
        // therefore depends on the arrival event alone.
        ASSERT_TRUE(builder.Init(m_protocol));
        CHidHotplugHandler handler(builder, c.configuredVendor, kPid);
        handler.OnDeviceChange(HidDeviceChange{Action::Arrival, node, c.vendor, c.product});
        EXPECT_EQ(builder.Manager()->IsOpen(), c.opens) << c.name;
    }
}

TEST_F(DiscoveryTest, ACardThisUserMayNotOpenIsReportedOncePerPlugIn)
{
    // Without this, a test run as root could open a node of mode 0 and no denial would occur. It
    // is declared first so that it outlasts the builder and the handler.
    test::WithoutFileAccessOverride asAUser;
    ASSERT_TRUE(asAUser.Ok());
    // Other reasons a node cannot be opened are not for the user.
    CardTestbed::Options noNode;
    noNode.withNode = false;
    m_bed.AddDevice(kVid, kPid, cardsim::CardReportDescriptor(), noNode);
    const std::string locked = m_bed.AddCard(kVid, kPid);
    ASSERT_TRUE(m_bed.SetNodeMode(locked, 0));

    CHidDeviceBuilder builder;
    ASSERT_TRUE(StartHidDeviceLink(builder, m_protocol, kVid, kPid));
    EXPECT_FALSE(builder.Manager()->IsOpen());
    // Taking the path also clears it, so the second call comes back empty.
    EXPECT_EQ(builder.TakeAccessDenied(), locked);
    EXPECT_EQ(builder.TakeAccessDenied(), std::nullopt) << "once";
    // Neither device counts as a match, as one has no node and the other may not be opened.
    EXPECT_EQ(builder.Enumerate(kVid, kPid), 0);
    EXPECT_EQ(builder.TakeAccessDenied(), std::nullopt) << "looking again is no new plug-in";

    CHidNotification watcher;
    ASSERT_TRUE(watcher.RegisterHidNotification(true));
    CHidHotplugHandler handler(builder, kVid, kPid);
    HidDeviceChange change;

    // Unplugged and plugged in again, still without access: said again,
    // once, also when the node keeps its name.
    m_bed.Unplug(locked);
    ASSERT_TRUE(NextEvent(watcher, Action::Removal, change));
    handler.OnDeviceChange(change);
    const std::string again = m_bed.AddCard(kVid, kPid);
    // The arrival waits in the watcher until it is read below, so the mode is already in place
    // when the handler tries to open the node.
    ASSERT_TRUE(m_bed.SetNodeMode(again, 0));
    ASSERT_TRUE(NextEvent(watcher, Action::Arrival, change));
    handler.OnDeviceChange(change);
    EXPECT_FALSE(builder.Manager()->IsOpen());
    EXPECT_EQ(builder.TakeAccessDenied(), again);
    EXPECT_EQ(builder.TakeAccessDenied(), std::nullopt);
    // The same event handed over twice stands for an arrival without a removal in between. It must
    // be reported again, unlike the repeated enumeration above.
    handler.OnDeviceChange(change);
    EXPECT_EQ(builder.TakeAccessDenied(), again) << "a new arrival of the same node name";

    // The rule fixed and the card plugged in again: it opens as usual.
    m_bed.Unplug(again);
    ASSERT_TRUE(NextEvent(watcher, Action::Removal, change));
    handler.OnDeviceChange(change);
    const std::string fixed = m_bed.AddCard(kVid, kPid);
    SimulatedCard card(m_bed.MasterFd(fixed));
    ASSERT_TRUE(NextEvent(watcher, Action::Arrival, change));
    handler.OnDeviceChange(change);
    EXPECT_TRUE(builder.Manager()->IsOpen());
    EXPECT_EQ(builder.CurrentPath(), fixed);
    EXPECT_TRUE(RoundTrip(*builder.Manager()));
    EXPECT_EQ(builder.TakeAccessDenied(), std::nullopt);
}

TEST_F(DiscoveryTest, BuilderGoesCleanlyWithAndWithoutACard)
{
    const std::string node = m_bed.AddCard(kVid, kPid);
    SimulatedCard card(m_bed.MasterFd(node));
    for (bool withCard : {true, false}) {
        auto builder = std::make_unique<CHidDeviceBuilder>();
        ASSERT_TRUE(builder->Init(m_protocol));
        if (withCard) {
            ASSERT_EQ(builder->Enumerate(kVid, kPid), 1);
            ASSERT_TRUE(builder->OpenFirst());
        }
        // The controller is attached only while a device is open; Init by itself does not attach
        // it.
        EXPECT_EQ(m_protocol.IsAttached(), withCard);
        const auto start = test::Clock::now();
        builder.reset();
        EXPECT_LT(test::MsSince(start), 2000);
        // The controller outlives the builder, so the builder's end has to detach it.
        EXPECT_FALSE(m_protocol.IsAttached());
    }
}

TEST_F(DiscoveryTest, WatcherCanBeRegisteredAgainAndEnded)
{
    CHidNotification watcher;
    EXPECT_EQ(watcher.Fd(), -1);
    ASSERT_TRUE(watcher.RegisterHidNotification(true));
    // Registering while already registered succeeds, and events must still come through
    // afterwards.
    ASSERT_TRUE(watcher.RegisterHidNotification(true));
    const std::string node = m_bed.AddCard(kVid, kPid);
    HidDeviceChange change;
    ASSERT_TRUE(NextEvent(watcher, Action::Arrival, change));
    EXPECT_EQ(change.path, node);
    // Passing false ends the watch. The result is false here too, so it tells whether a watch is
    // running rather than whether the call worked.
    EXPECT_FALSE(watcher.RegisterHidNotification(false));
    EXPECT_FALSE(watcher.IsRegistered());
    EXPECT_FALSE(watcher.ReadEvent(change));
}

} // namespace
} // namespace pd7
