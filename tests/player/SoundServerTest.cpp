// The player on real sound servers (PulseAudio, and PipeWire, played to
// directly): the desktop's mixer sees the program's stream by name and icon,
// and the next clip after the user picks another default output is heard on
// that output.
#include "player/MoodConfigPlayer.h"

#include "tests/player/PlayerOnSoundServer.h"
#include "tests/support/MonitorCapture.h"
#include "tests/support/SoundServer.h"

#include <gtest/gtest.h>

#include <map>

namespace pd7 {
namespace {

namespace fs = std::filesystem;
using test::MonitorCapture;
using test::SoundServer;
using test::SoundServerKind;

constexpr unsigned kDeadlineMs = 20000;

// The properties of the one playback stream the server has, from
// "pactl list sink-inputs" ("\t\tkey = \"value\"" lines).
std::map<std::string, std::string> StreamProperties(const std::string& listing)
{
    std::map<std::string, std::string> properties;
    std::size_t at = 0;
    while (at < listing.size()) {
        std::size_t end = listing.find('\n', at);
        if (end == std::string::npos) end = listing.size();
        const std::string line = listing.substr(at, end - at);
        at = end + 1;
        const std::size_t eq = line.find(" = \"");
        if (eq == std::string::npos || line.back() != '"') continue;
        const std::size_t key = line.find_first_not_of('\t');
        properties[line.substr(key, eq - key)] = line.substr(eq + 4, line.size() - eq - 5);
    }
    return properties;
}

class SoundServerPlay : public testing::TestWithParam<SoundServerKind>, protected test::PlayerOnSoundServer {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartPlayer(GetParam(), "pd7-server")); }
    void TearDown() override
    {
        EXPECT_TRUE(m_shown.empty()) << m_shown.front();
        StopPlayer();
    }

    // Plays a mood and waits until it is heard on `sink`.
    void ExpectHeardOn(std::u16string_view mood, const std::string& sink)
    {
        MonitorCapture monitor(sink);
        ASSERT_TRUE(monitor.Ok()) << sink << ": " << monitor.Error();
        const auto before = MonitorCapture::Clock::now();
        ASSERT_TRUE(m_config.PlayMood(mood));
        EXPECT_TRUE(test::WaitUntil([&] { return monitor.FirstSoundAfter(before).has_value(); }, kDeadlineMs))
            << "not heard on " << sink;
    }

};

TEST_P(SoundServerPlay, MixerShowsTheProgramByNameAndIcon)
{
    ASSERT_TRUE(m_config.PlayMood(u"zcr_gg1"));
    std::map<std::string, std::string> properties;
    ASSERT_TRUE(test::WaitUntil(
        [&] {
            properties = StreamProperties(m_server->Pactl({"list", "sink-inputs"}).value_or(""));
            return !properties.empty();
        },
        kDeadlineMs))
        << "the server lists no stream of ours";
    EXPECT_EQ(properties["application.name"], AudioOutput::kApplicationName);
    EXPECT_EQ(properties["application.icon_name"], AudioOutput::kIconName);
    EXPECT_EQ(properties["media.name"], AudioOutput::kStreamName);
    // A media role would make the server remember volume and output per role,
    // shared with other programs, instead of per program.
    EXPECT_EQ(properties.count("media.role"), 0u) << properties["media.role"];
    // PipeWire is played to directly: through its PulseAudio service every
    // mood would be heard about 16 ms later.
    EXPECT_EQ(m_config.Player()->Output().Driver(),
              GetParam() == SoundServerKind::PipeWire ? "pipewire" : "pulseaudio");
}

TEST_P(SoundServerPlay, NextClipAfterADefaultChangePlaysOnTheNewDefault)
{
    const std::string headphones = "pd7headphones";
    ASSERT_TRUE(m_server->AddSink(headphones));
    ASSERT_EQ(m_server->DefaultSink(), SoundServer::kSink);
    ASSERT_NO_FATAL_FAILURE(ExpectHeardOn(u"rl_aos", SoundServer::kSink));
    // Silence, so that nothing of the first clip can be taken for the second.
    m_config.StopMood();

    ASSERT_TRUE(m_server->SetDefaultSink(headphones));
    ASSERT_NO_FATAL_FAILURE(ExpectHeardOn(u"zcr_wwlt", headphones));
}

INSTANTIATE_TEST_SUITE_P(Servers, SoundServerPlay,
                         testing::Values(SoundServerKind::PulseAudio, SoundServerKind::PipeWire),
                         [](const auto& info) { return std::string(test::SoundServerName(info.param)); });

} // namespace
} // namespace pd7
