// A sound device that goes away in the middle of a clip, on real sound
// servers (PulseAudio, and PipeWire, which the player plays to directly).
// When an output is there again by the next play, that play is heard on it and
// nothing is shown; only a play with no output at all tells the user, and
// the one after plays once an output is back. No crash, no hang on the dead
// device, nothing left behind.
#include "player/MoodConfigPlayer.h"

#include "tests/player/PlayerOnSoundServer.h"
#include "tests/support/MonitorCapture.h"
#include "tests/support/SoundServer.h"

#include <gtest/gtest.h>

#include <functional>

namespace pd7 {
namespace {

namespace fs = std::filesystem;
using test::MonitorCapture;
using test::SoundServer;
using test::SoundServerKind;

constexpr std::u16string_view kLong = u"zcr_gg1";
constexpr std::u16string_view kShort = u"rl_aos";
constexpr unsigned kDeadlineMs = 20000;

// Open descriptors and threads of this process: a lost device must leave
// nothing behind once a new one plays.
std::size_t Count(const char* folder)
{
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++n;
    return n;
}

struct Loss {
    const char* what;
    std::function<bool(SoundServer&)> vanish;
    std::function<bool(SoundServer&)> comeBack;
    // Whether the server ends our stream, so that the player sees the loss;
    // PipeWire keeps a stream whose sink went and links it to the next one.
    std::function<bool(SoundServerKind)> endsTheStream;
    // Whether a play while it is gone finds no output at all (PipeWire's
    // session manager puts a stand-in sink in place of the last one).
    std::function<bool(SoundServerKind)> leavesNoOutput;
};

const Loss kLosses[] = {
    {"server_killed", [](SoundServer& s) { s.Kill(); return true; }, [](SoundServer& s) { return s.Start(); },
     [](SoundServerKind) { return true; }, [](SoundServerKind) { return true; }},
    {"sink_unplugged", [](SoundServer& s) { return s.RemoveSink(); }, [](SoundServer& s) { return s.AddSink(); },
     [](SoundServerKind k) { return k == SoundServerKind::PulseAudio; },
     [](SoundServerKind k) { return k == SoundServerKind::PulseAudio; }},
};

using Param = std::tuple<SoundServerKind, Loss>;

class DeviceLoss : public testing::TestWithParam<Param>, protected test::PlayerOnSoundServer {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartPlayer(Kind(), "pd7-loss")); }
    void TearDown() override { StopPlayer(); }
    SoundServerKind Kind() const { return std::get<0>(GetParam()); }
    const Loss& TheLoss() const { return std::get<1>(GetParam()); }

    // Starts a long clip, waits until the server takes it, then takes the
    // output away.
    void PlayAndLoseTheDevice()
    {
        ASSERT_TRUE(m_config.PlayMood(kLong));
        const AudioOutput& output = m_config.Player()->Output();
        ASSERT_TRUE(test::WaitUntil([&] { return output.ClipsStarted() >= 1; }, kDeadlineMs));
        // A PipeWire stream still settles its buffers after its first
        // callback: the count to come back to is the one it settles at.
        std::size_t descriptors = 0;
        std::size_t threads = 0;
        std::size_t sameFor = 0;
        ASSERT_TRUE(test::WaitUntil(
            [&] {
                const std::size_t d = Count("/proc/self/fd");
                const std::size_t t = Count("/proc/self/task");
                sameFor = d == descriptors && t == threads ? sameFor + 1 : 0;
                descriptors = d;
                threads = t;
                return sameFor >= 40;
            },
            kDeadlineMs))
            << "the open device never settled";
        m_descriptors = descriptors;
        m_threads = threads;
        ASSERT_TRUE(TheLoss().vanish(*m_server));
        if (TheLoss().endsTheStream(Kind())) {
            ASSERT_TRUE(test::WaitUntil([&] { return output.DeviceLost(); }, kDeadlineMs))
                << "the player never noticed that the device went away";
        }
    }

    // A play that must be heard on the output there now, with nothing shown.
    void ExpectHeard()
    {
        MonitorCapture monitor(SoundServer::kSink);
        ASSERT_TRUE(monitor.Ok()) << monitor.Error();
        const std::size_t shown = m_shown.size();
        const auto before = MonitorCapture::Clock::now();
        EXPECT_TRUE(m_config.PlayMood(kShort));
        EXPECT_EQ(m_shown.size(), shown) << (m_shown.empty() ? "" : m_shown.back());
        const AudioOutput& output = m_config.Player()->Output();
        EXPECT_TRUE(output.IsOpen());
        EXPECT_FALSE(output.DeviceLost());
        EXPECT_TRUE(test::WaitUntil([&] { return monitor.FirstSoundAfter(before).has_value(); }, kDeadlineMs))
            << "the clip after the loss was never heard on the output";
    }

    // The same state as before the loss: one device open, a clip playing.
    void ExpectNothingLeftBehind()
    {
        EXPECT_TRUE(test::WaitUntil(
            [&] { return Count("/proc/self/fd") == m_descriptors && Count("/proc/self/task") == m_threads; },
            5000))
            << "descriptors " << m_descriptors << " -> " << Count("/proc/self/fd") << ", threads " << m_threads
            << " -> " << Count("/proc/self/task");
    }

    std::size_t m_descriptors = 0;
    std::size_t m_threads = 0;
};

TEST_P(DeviceLoss, OutputBackByTheNextPlayPlaysAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(PlayAndLoseTheDevice());
    ASSERT_TRUE(TheLoss().comeBack(*m_server));
    ASSERT_NO_FATAL_FAILURE(ExpectHeard());
    EXPECT_TRUE(m_shown.empty());
    ExpectNothingLeftBehind();
}

TEST_P(DeviceLoss, PlayWhileGoneIsShownOnlyWithoutAnOutputAndTheOneAfterPlays)
{
    ASSERT_NO_FATAL_FAILURE(PlayAndLoseTheDevice());

    const std::uint32_t lengthBefore = m_config.ClipLength();
    if (TheLoss().leavesNoOutput(Kind())) {
        EXPECT_FALSE(m_config.PlayMood(kShort));
        ASSERT_EQ(m_shown.size(), 1u);
        EXPECT_EQ(m_shown[0], CMoodConfig::kTextNoDevice);
        EXPECT_FALSE(m_config.Player()->Output().IsOpen());
        // The failed play leaves the progress of the clip before as it was.
        EXPECT_EQ(m_config.ClipLength(), lengthBefore);
    } else {
        // PipeWire links the stream to its stand-in output until a device
        // is back: the play goes through, and nothing is shown.
        EXPECT_TRUE(m_config.PlayMood(kShort));
        EXPECT_TRUE(m_shown.empty());
    }
    const std::size_t shown = m_shown.size();

    ASSERT_TRUE(TheLoss().comeBack(*m_server));
    ASSERT_NO_FATAL_FAILURE(ExpectHeard());
    EXPECT_EQ(m_shown.size(), shown);
    ExpectNothingLeftBehind();
}

INSTANTIATE_TEST_SUITE_P(
    Vanishing, DeviceLoss,
    testing::Combine(testing::Values(SoundServerKind::PulseAudio, SoundServerKind::PipeWire),
                     testing::ValuesIn(kLosses)),
    [](const auto& info) {
        return std::string(test::SoundServerName(std::get<0>(info.param))) + "_" + std::get<1>(info.param).what;
    });

} // namespace
} // namespace pd7
