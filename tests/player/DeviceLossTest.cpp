// A sound device that goes away in the middle of a clip, on a real sound
// server: the next play tells the user, the one after plays on the output
// that is there by then. No crash, no hang on the dead device.
#include "player/MoodConfigPlayer.h"

#include "PulseAudioServer.h"

#include <gtest/gtest.h>

#include <functional>

namespace pd7 {
namespace {

namespace fs = std::filesystem;
using test::PulseAudioServer;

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

struct LossCase {
    const char* what;
    std::function<bool(PulseAudioServer&)> vanish;
    std::function<bool(PulseAudioServer&)> comeBack;
};

class DeviceLoss : public testing::TestWithParam<LossCase> {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/pd7-loss-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    fs::path m_dir;
};

TEST_P(DeviceLoss, NextPlayReportsTheLossAndTheOneAfterPlays)
{
    PulseAudioServer server(m_dir / "pulse");
    ASSERT_TRUE(server.Start()) << "the sound server did not start";

    std::vector<std::string> shown;
    CMoodConfig config;
    config.LoadConfig((m_dir / "data").string());
    config.SetNotifier([&](const std::string& text, const std::string&) { shown.push_back(text); });

    ASSERT_TRUE(config.PlayMood(kLong));
    const AudioOutput& output = config.Player()->Output();
    // The server pulls samples from the player: the clip is under way.
    ASSERT_TRUE(test::WaitUntil([&] { return output.ClipsStarted() >= 1; }, kDeadlineMs));
    const std::size_t descriptors = Count("/proc/self/fd");
    const std::size_t threads = Count("/proc/self/task");

    ASSERT_TRUE(GetParam().vanish(server));
    ASSERT_TRUE(test::WaitUntil([&] { return output.DeviceLost(); }, kDeadlineMs))
        << "the player never noticed that the device went away";
    ASSERT_TRUE(GetParam().comeBack(server));

    const std::uint32_t lengthBefore = config.ClipLength();
    EXPECT_FALSE(config.PlayMood(kShort));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], CMoodConfig::kTextNoDevice);
    EXPECT_FALSE(output.IsOpen());
    // The failed play leaves the progress of the clip before as it was.
    EXPECT_EQ(config.ClipLength(), lengthBefore);

    const std::uint64_t started = output.ClipsStarted();
    EXPECT_TRUE(config.PlayMood(kShort));
    EXPECT_TRUE(output.IsOpen());
    EXPECT_TRUE(test::WaitUntil([&] { return output.ClipsStarted() > started; }, kDeadlineMs))
        << "the clip after the loss never reached the new device";
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_FALSE(output.DeviceLost());
    // The same state as before the loss: one device open, a clip playing.
    EXPECT_TRUE(test::WaitUntil(
        [&] { return Count("/proc/self/fd") == descriptors && Count("/proc/self/task") == threads; },
        5000))
        << "descriptors " << descriptors << " -> " << Count("/proc/self/fd") << ", threads " << threads << " -> "
        << Count("/proc/self/task");

    config.StopMood();
}

INSTANTIATE_TEST_SUITE_P(
    Vanishing, DeviceLoss,
    testing::Values(LossCase{"server_killed", [](PulseAudioServer& s) { s.Kill(); return true; },
                             [](PulseAudioServer& s) { return s.Start(); }},
                    LossCase{"sink_unplugged", [](PulseAudioServer& s) { return s.RemoveSink(); },
                             [](PulseAudioServer& s) { return s.AddSink(); }}),
    [](const auto& info) { return std::string(info.param.what); });

} // namespace
} // namespace pd7
