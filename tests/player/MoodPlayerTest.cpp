// The mood player end to end on SDL's disk audio driver: what reaches the
// "device" is compared with the clip's own samples.
#include "player/MoodConfigPlayer.h"

#include "DiskAudioCapture.h"
#include "platform/TickCount.h"
#include "ui/MoodCatalogue.h"
#include "toolkit/res/ResourceStore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace pd7 {
namespace {

namespace fs = std::filesystem;
using test::DiskAudioCapture;
using Shown = std::vector<std::pair<std::string, std::string>>;

// Turns times into sample counts in the raw device file: kRate / 10 is 4800 samples, or 100 ms.
constexpr int kRate = 48000;
// Upper limit for each wait. The disk driver writes at playback speed, so a wait really lasts as
// long as the sound it needs.
constexpr auto kDeadline = std::chrono::seconds(30);

// A short clip and a longer one from the built-in set.
constexpr std::u16string_view kShort = u"rl_aos";
// Has to be long enough that a stop or change made after about 100 ms still falls in the early
// part of the clip, as the tests below assert.
constexpr std::u16string_view kLong = u"zcr_gg1";

// The expected samples at full volume. A missing clip is recorded as a failure and gives an empty
// vector, since a fatal assertion cannot be used in a function that returns a value.
std::vector<std::int16_t> ClipSamples(std::u16string_view resName)
{
    const auto bytes = ResourceStore::Find("WAVE", MoodCatalogue::ResourceName(resName));
    EXPECT_TRUE(bytes.has_value());
    if (!bytes) return {};
    const auto read = WaveClip::Read(*bytes);
    std::vector<std::int16_t> s(read.clip.FrameCount());
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = read.clip.Sample(i);
    return s;
}

// Scaling gives fractions that have to become whole samples, so one step of difference is allowed:
// 101 at gain 0.4 is 40.4, and both 40 and 41 pass.
bool Near(std::int16_t written, std::int16_t sample, double gain)
{
    return std::abs(written - sample * gain) <= 1.0;
}

// Index of the first written sample, from `from` on, that is not the clip's
// sample at the same distance from `start` (scaled by gain).
std::size_t FirstMismatch(const std::vector<std::int16_t>& w, std::size_t start, const std::vector<std::int16_t>& clip,
                          double gain, std::size_t from = 0)
{
    // `from` is an offset into the clip, not into the file. A result equal to clip.size() means
    // that everything from there on matched; a capture that ends early gives a smaller index.
    std::size_t i = from;
    while (i < clip.size() && start + i < w.size() && Near(w[start + i], clip[i], gain)) ++i;
    return i;
}

// Gives each test its own directory, device file and configuration, and records every notice in
// m_shown. The player appears only with a play, so a test can set the volume before any device is
// open.
class MoodPlayer : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so this must be a writable array, not a
        // pointer to a literal.
        char pattern[] = "/tmp/pd7-player-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        // Must come before the first play, because the driver and file name are taken from the
        // environment when the device opens.
        m_capture = std::make_unique<DiskAudioCapture>(m_dir / "device.raw");
        m_config = std::make_unique<CMoodConfig>();
        m_config->LoadConfig(m_dir.string());
        m_config->SetNotifier([this](const std::string& text, const std::string& caption) {
            m_shown.emplace_back(text, caption);
        });
    }

    void TearDown() override
    {
        m_config.reset(); // closes the device before its file goes
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    // Zero while no player exists, so callers may poll at any time.
    std::uint64_t Started() const { return m_config->Player() ? m_config->Player()->Output().ClipsStarted() : 0; }

    // Waits until `count` clips have reached the device.
    bool WaitStarted(std::uint64_t count)
    {
        const auto until = std::chrono::steady_clock::now() + kDeadline;
        // `count` is the total since the player was created, not the number of new starts: after a
        // second play, wait for 2.
        while (Started() < count) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // Waits until the device file holds `after` samples past the first
    // sound of `clip`; returns everything written and that start.
    std::pair<std::vector<std::int16_t>, std::size_t> WaitPast(const std::vector<std::int16_t>& clip, std::size_t after)
    {
        // Volumes outside 0 to 100 are clamped, so 150 searches at gain 1.0. At gain 0 no start
        // can be found, which is why the silent case does not use this method.
        const double gain = std::clamp(m_firstGain, 0, 100) / 100.0;
        const auto until = std::chrono::steady_clock::now() + kDeadline;
        while (std::chrono::steady_clock::now() < until) {
            // The whole file is read again on each pass, since an earlier read may hold only the
            // silence before the play. The search keeps using the first volume even after a later
            // change, because the first sound was written at that volume.
            auto w = m_capture->Samples();
            if (auto start = DiskAudioCapture::FindStart(w, clip, gain); start && w.size() >= *start + after)
                return {std::move(w), *start};
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The empty result lets callers stop with their own assertion, as this failure does not
        // end the test.
        ADD_FAILURE() << "the device file did not reach " << after << " samples of the clip";
        return {};
    }

    fs::path m_dir;
    std::unique_ptr<DiskAudioCapture> m_capture;
    std::unique_ptr<CMoodConfig> m_config;
    Shown m_shown;
    // The volume the first clip of a test starts at; the default until set.
    int m_firstGain = CMoodConfigSettings::kDefaultVolume;
};

class PlayAtVolume : public MoodPlayer, public testing::WithParamInterface<std::pair<int, double>> {};

TEST_P(PlayAtVolume, DeviceGetsTheClipScaledByTheVolumeSetBeforeThePlayerExisted)
{
    const auto [volume, gain] = GetParam();
    m_config->SetVolume(volume);
    m_firstGain = volume;
    // Setting a volume must not create the player; the value has to be kept and applied once the
    // play creates it.
    EXPECT_FALSE(m_config->HasPlayer());
    const auto clip = ClipSamples(kShort);

    const std::uint32_t before = GetTickCount();
    ASSERT_TRUE(m_config->PlayMood(kShort));
    const std::uint32_t after = GetTickCount();
    // Length in whole milliseconds, rounded down: 24000 samples would give 500.
    EXPECT_EQ(m_config->ClipLength(), clip.size() * 1000 / kRate);
    // Unsigned differences check before <= start <= after even if the tick counter wraps in
    // between. A start earlier than `before` would become a huge number and fail.
    EXPECT_LE(m_config->ClipStart() - before, after - before);

    // 200 ms after the clip, which must be silent, so a repeat or leftover sound would show.
    const std::size_t tail = kRate / 5;
    if (gain == 0) {
        // Idle output is silent too, so the clip must be known to have started before zeros prove
        // anything.
        ASSERT_TRUE(WaitStarted(1));
        ASSERT_TRUE(m_capture->WaitForSamples(clip.size() + tail));
        for (std::int16_t s : m_capture->Samples()) ASSERT_EQ(s, 0);
    } else {
        const auto [w, start] = WaitPast(clip, clip.size() + tail);
        ASSERT_FALSE(w.empty());
        EXPECT_EQ(FirstMismatch(w, start, clip, gain), clip.size());
        for (std::size_t i = clip.size(); i < clip.size() + tail; ++i) ASSERT_EQ(w[start + i], 0) << i;
    }
    EXPECT_TRUE(m_shown.empty());
}

INSTANTIATE_TEST_SUITE_P(Volumes, PlayAtVolume,
                         testing::Values(std::pair{100, 1.0}, std::pair{40, 0.4}, std::pair{150, 1.0},
                                         std::pair{-5, 0.0}));

TEST_F(MoodPlayer, SecondMoodCutsTheFirstOffAndSameMoodRestarts)
{
    struct Case {
        std::u16string_view first, second;
    };
    for (const Case& c : {Case{kLong, kShort}, Case{kLong, kLong}}) {
        SCOPED_TRACE(c.second == kLong ? "same mood" : "other mood");
        // The fixture is rebuilt for each case. Otherwise the start count and device file of the
        // first case would carry over, and the wait for two starts could succeed too early.
        TearDown();
        SetUp();
        const auto a = ClipSamples(c.first), b = ClipSamples(c.second);
        ASSERT_TRUE(m_config->PlayMood(c.first));
        // The first clip must be under way, or there would be nothing to cut off.
        ASSERT_FALSE(WaitPast(a, kRate / 10).first.empty());
        ASSERT_TRUE(m_config->PlayMood(c.second));
        EXPECT_EQ(m_config->ClipLength(), b.size() * 1000 / kRate);
        ASSERT_TRUE(WaitStarted(2));

        // Leaves room for a cut within the first quarter of the first clip, followed by the whole
        // second clip.
        const auto [w, start] = WaitPast(a, a.size() / 4 + b.size());
        ASSERT_FALSE(w.empty());
        const double gain = m_config->Volume() / 100.0;
        const std::size_t cut = FirstMismatch(w, start, a, gain);
        ASSERT_LT(cut, a.size() / 2) << "the first clip was not cut off";
        // The second clip starts at the cut, from its first sample; the two
        // may agree on a few near-silent samples around the seam.
        bool found = false;
        // With a cut found at 5000, seams from 4744 to 5000 are tried. Below 256 the search begins
        // at 0, as the unsigned subtraction would wrap.
        for (std::size_t seam = cut > 256 ? cut - 256 : 0; seam <= cut && !found; ++seam)
            found = start + seam + b.size() <= w.size() && FirstMismatch(w, start + seam, b, gain) == b.size();
        EXPECT_TRUE(found);
    }
    EXPECT_TRUE(m_shown.empty());
}

TEST_F(MoodPlayer, VolumeChangeReachesThePlayingClipAndTheSettingsFile)
{
    const auto a = ClipSamples(kLong);
    ASSERT_TRUE(m_config->PlayMood(kLong));
    ASSERT_FALSE(WaitPast(a, kRate / 10).first.empty());
    const double before = m_config->Volume() / 100.0;
    m_config->SetVolume(30);
    EXPECT_EQ(m_config->Volume(), 30);

    // The write may still be pending after SetVolume, so it is flushed before the file is read.
    ASSERT_TRUE(m_config->FlushWrites(5000));
    std::ifstream in(m_config->IniPath(), std::ios::binary);
    std::string text;
    for (char ch; in.get(ch);)
        if (ch != 0) text += ch; // the file is UTF-16LE; the keys are ASCII
    EXPECT_NE(text.find("Volume=30"), std::string::npos) << text;

    const auto [w, start] = WaitPast(a, a.size());
    ASSERT_FALSE(w.empty());
    // Near-silent samples can fit both volumes, so this index may lie slightly after the real
    // change. That does no harm: the rest is then compared at 0.3.
    const std::size_t change = FirstMismatch(w, start, a, before);
    ASSERT_LT(change, a.size() / 2);
    // Still measured from the same start, so a match to the end also shows that the clip neither
    // restarted nor skipped.
    EXPECT_EQ(FirstMismatch(w, start, a, 0.3, change), a.size());
}

TEST_F(MoodPlayer, StopSilencesAtOnceAndClearsLengthAndStart)
{
    const auto a = ClipSamples(kLong);
    ASSERT_TRUE(m_config->PlayMood(kLong));
    ASSERT_FALSE(WaitPast(a, kRate / 10).first.empty());
    m_config->StopMood();
    EXPECT_EQ(m_config->ClipLength(), 0u);
    EXPECT_EQ(m_config->ClipStart(), 0u);

    const auto [w, start] = WaitPast(a, a.size() / 2);
    ASSERT_FALSE(w.empty());
    const std::size_t stop = FirstMismatch(w, start, a, m_config->Volume() / 100.0);
    ASSERT_LT(stop, a.size() / 4);
    // Every sample from the stop to the middle of the clip must be zero, so a fade-out or a
    // resumed clip would fail.
    for (std::size_t i = stop; i < a.size() / 2; ++i) ASSERT_EQ(w[start + i], 0) << i;
}

TEST_F(MoodPlayer, StopBeforeAnyPlayDoesNothing)
{
    m_config->StopMood();
    EXPECT_FALSE(m_config->HasPlayer());
    EXPECT_EQ(m_config->ClipLength(), 0u);
    EXPECT_TRUE(m_shown.empty());
    EXPECT_FALSE(fs::exists(m_dir / "device.raw")); // no device was opened
}

TEST_F(MoodPlayer, UnknownResourceIsReportedAndLeavesThePlayingClipAlone)
{
    const auto a = ClipSamples(kLong);
    ASSERT_TRUE(m_config->PlayMood(kLong));
    // Taken before the failing plays, to show that those leave the recorded progress untouched.
    const std::uint32_t length = m_config->ClipLength(), started = m_config->ClipStart();
    ASSERT_FALSE(WaitPast(a, kRate / 10).first.empty());

    // One id is plain ASCII but names no clip; the other is a display name, which has no ASCII
    // resource name.
    for (std::u16string_view id : {u"no_such", u"出场音效"}) {
        EXPECT_FALSE(m_config->PlayMood(id));
    }
    EXPECT_FALSE(m_config->PlayMood(u"")); // no id: silently nothing
    // Two equal notices, one for each unknown id; the empty id must add none.
    const Shown expected(2, {CMoodConfig::kTextNoResource, CMoodConfig::kCaptionTip});
    EXPECT_EQ(m_shown, expected);
    EXPECT_EQ(m_config->ClipLength(), length);
    EXPECT_EQ(m_config->ClipStart(), started);

    const auto [w, start] = WaitPast(a, a.size());
    ASSERT_FALSE(w.empty());
    // A match over the full length shows that the failed plays caused no gap or restart.
    EXPECT_EQ(FirstMismatch(w, start, a, m_config->Volume() / 100.0), a.size());
}

TEST_F(MoodPlayer, LoadMoodDataGivesTheResourceBytesOrNullSilently)
{
    // Starts nonzero so that the 0 expected below proves the failed call wrote it.
    std::size_t size = 99;
    EXPECT_EQ(m_config->LoadMoodData(u"no_such", size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(m_config->LoadMoodData(u"", size), nullptr);
    const auto bytes = ResourceStore::Find("WAVE", "SH_ZSFJ");
    ASSERT_TRUE(bytes.has_value());
    // The same address as the stored resource: the caller gets a view of those bytes, not a copy
    // to free.
    EXPECT_EQ(m_config->LoadMoodData(u"sh_zsfj", size), bytes->data());
    EXPECT_EQ(size, bytes->size());
    EXPECT_TRUE(m_shown.empty());
    EXPECT_FALSE(m_config->HasPlayer());
}

} // namespace
} // namespace pd7
