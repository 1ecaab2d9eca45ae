// Without a usable output device the player reports it, keeps the recorded
// clip, and tries again on the next play.
#include "player/MoodConfigPlayer.h"

#include "DiskAudioCapture.h"

#include <gtest/gtest.h>

#include <fstream>

namespace pd7 {
namespace {

namespace fs = std::filesystem;

struct NoDeviceCase {
    const char* what;
    const char* driver;
    bool emptyAlsaConfig; // ALSA with a configuration that names no device
};

class NoDevice : public testing::TestWithParam<NoDeviceCase> {};

TEST_P(NoDevice, PlayReportsTheDeviceAndTheNextPlayTriesAgain)
{
    char pattern[] = "/tmp/pd7-nodev-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    setenv("SDL_AUDIODRIVER", GetParam().driver, 1);
    if (GetParam().emptyAlsaConfig) {
        std::ofstream(dir / "alsa.conf").put('\n');
        setenv("ALSA_CONFIG_PATH", (dir / "alsa.conf").c_str(), 1);
    }
    std::vector<std::pair<std::string, std::string>> shown;
    {
        CMoodConfig config;
        config.LoadConfig(dir.string());
        config.SetNotifier([&](const std::string& t, const std::string& c) { shown.emplace_back(t, c); });

        EXPECT_FALSE(config.PlayMood(u"zcr_ccyx"));
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].first, "播放失败，请确认播放设备有效！");
        EXPECT_EQ(shown[0].second, "提示");
        EXPECT_EQ(config.ClipLength(), 0u);
        EXPECT_EQ(config.ClipStart(), 0u);

        // A device that appears later is used by the next play.
        test::DiskAudioCapture capture(dir / "device.raw");
        EXPECT_TRUE(config.PlayMood(u"zcr_ccyx"));
        EXPECT_GT(config.ClipLength(), 0u);
        EXPECT_EQ(shown.size(), 1u);
        EXPECT_TRUE(capture.WaitForSamples(512));
    }
    unsetenv("ALSA_CONFIG_PATH");
    std::error_code ec;
    fs::remove_all(dir, ec);
}

INSTANTIATE_TEST_SUITE_P(Drivers, NoDevice,
                         testing::Values(NoDeviceCase{"unknown_driver", "no_such_driver", false},
                                         NoDeviceCase{"alsa_without_device", "alsa", true}),
                         [](const auto& info) { return std::string(info.param.what); });

} // namespace
} // namespace pd7
