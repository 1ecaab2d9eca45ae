// How long a mood takes to come out of a real sound server: from the
// PlayMood call to the clip's first samples in the monitor of the server's
// null sink, on a private PulseAudio server and on a private PipeWire server
// (played to directly, as the player does there; its PulseAudio service lists the outputs).
//
// Beside it, in the same run and alternating play by play, the baseline: a
// minimal client of its own that keeps one playback stream of the same
// 512-frame buffer running (silence between clips, as SDL's device does),
// and writes the same clip into its next buffer when told to. The onset of
// the clip's sound is found in the monitor with the same detector for both,
// and its offset inside the clip is taken off.
//
//   sound_server_bench [plays per side and server]   (default 150)
//
// Prints one line per server and side:
//   <server> <program|baseline> <median ms> <p99 ms> <max ms> <plays heard> <plays>
#include "player/MoodConfigPlayer.h"

#include "tests/support/MonitorCapture.h"
#include "tests/support/SoundServer.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

using namespace pd7;
using test::MonitorCapture;
using test::SoundServer;
using test::SoundServerKind;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::u16string_view kMood = u"rl_aos";
constexpr int kThreshold = 64;

// The baseline: one blocking PulseAudio stream, 512 frames a write.
class BaselineClient {
public:
    BaselineClient()
    {
        const pa_sample_spec format{PA_SAMPLE_S16NE, AudioOutput::kSampleRate, 1};
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<std::uint32_t>(-1);
        attr.tlength = AudioOutput::kBufferFrames * sizeof(std::int16_t);
        attr.prebuf = static_cast<std::uint32_t>(-1);
        attr.minreq = static_cast<std::uint32_t>(-1);
        attr.fragsize = static_cast<std::uint32_t>(-1);
        int error = 0;
        m_stream = pa_simple_new(nullptr, "pd7 baseline", PA_STREAM_PLAYBACK, nullptr, "baseline", &format, nullptr,
                                 &attr, &error);
        if (!m_stream) {
            std::fprintf(stderr, "baseline stream: %s\n", pa_strerror(error));
            return;
        }
        m_thread = std::thread([this] { Run(); });
    }
    ~BaselineClient()
    {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        if (m_stream) pa_simple_free(m_stream);
    }
    bool Ok() const { return m_stream != nullptr; }
    void Start(const WaveClip& clip)
    {
        std::lock_guard lock(m_mutex);
        m_clip = clip;
        m_position = 0;
    }
    void Stop() { Start(WaveClip()); }

private:
    void Run()
    {
        std::int16_t buffer[AudioOutput::kBufferFrames];
        while (!m_stop) {
            std::size_t played = 0;
            {
                std::lock_guard lock(m_mutex);
                played = std::min<std::size_t>(AudioOutput::kBufferFrames, m_clip.FrameCount() - m_position);
                for (std::size_t i = 0; i < played; ++i) buffer[i] = m_clip.Sample(m_position + i);
                m_position += played;
            }
            std::fill(buffer + played, buffer + AudioOutput::kBufferFrames, std::int16_t{0});
            int error = 0;
            if (pa_simple_write(m_stream, buffer, sizeof buffer, &error) < 0) break;
        }
    }

    pa_simple* m_stream = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    WaveClip m_clip;
    std::size_t m_position = 0;
};

struct Figures {
    std::vector<double> ms;
    int plays = 0;
};

void Print(const char* server, const char* side, Figures& f)
{
    std::sort(f.ms.begin(), f.ms.end());
    const auto at = [&](double q) { return f.ms.empty() ? 0.0 : f.ms[static_cast<std::size_t>(q * (f.ms.size() - 1))]; };
    std::printf("%s %s %.2f %.2f %.2f %zu %d\n", server, side, at(0.5), at(0.99), f.ms.empty() ? 0.0 : f.ms.back(),
                f.ms.size(), f.plays);
}

bool Measure(SoundServerKind kind, const std::filesystem::path& folder, int plays)
{
    SoundServer server(kind, folder);
    if (!server.Start()) {
        std::fprintf(stderr, "%s did not start\n", test::SoundServerName(kind));
        return false;
    }
    CMoodConfig config;
    config.LoadConfig(""); // settings in memory only
    config.SetVolume(100);  // the baseline writes the clip as it is
    config.SetNotifier([](const std::string& text, const std::string&) { std::fprintf(stderr, "%s\n", text.c_str()); });

    std::size_t size = 0;
    const std::uint8_t* bytes = config.LoadMoodData(kMood, size);
    const WaveClip::Result read = WaveClip::Read({bytes, size});
    if (!bytes || !read.Ok()) return false;
    const WaveClip& clip = read.clip;
    // Where the detector first hears the clip, as an offset into it.
    std::size_t onset = 0;
    while (onset < clip.FrameCount() && std::abs(clip.Sample(onset)) <= kThreshold) ++onset;
    const double onsetMs = 1000.0 * static_cast<double>(onset) / AudioOutput::kSampleRate;

    BaselineClient baseline;
    MonitorCapture monitor(SoundServer::kSink, kThreshold);
    if (!baseline.Ok() || !monitor.Ok()) return false;
    // The first play opens the device; it is not measured.
    if (!config.PlayMood(kMood)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    config.StopMood();

    Figures program, base;
    std::mt19937 random(7);
    for (int i = 0; i < 2 * plays; ++i) {
        // Quiet long enough for the next onset to stand apart, then a
        // moment that varies against both buffers' rhythm.
        const auto quietSince = Clock::now();
        while (Clock::now() - std::max(monitor.LastLoud(), quietSince) < std::chrono::milliseconds(60))
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 12000));

        const bool ours = i % 2 == 0;
        Figures& f = ours ? program : base;
        ++f.plays;
        const auto t0 = Clock::now();
        if (ours) {
            if (!config.PlayMood(kMood)) return false;
        } else {
            baseline.Start(clip);
        }
        std::optional<Clock::time_point> heard;
        test::WaitUntil([&] { return (heard = monitor.FirstSoundAfter(t0)).has_value(); }, 2000);
        if (heard) f.ms.push_back(std::chrono::duration<double, std::milli>(*heard - t0).count() - onsetMs);
        if (ours) config.StopMood();
        else baseline.Stop();
    }
    Print(test::SoundServerName(kind), "program", program);
    Print(test::SoundServerName(kind), "baseline", base);
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const int plays = argc > 1 ? std::max(20, std::atoi(argv[1])) : 150;
    const std::filesystem::path folder = test::MakeTempFolder("pd7-sound-bench");
    if (folder.empty()) return 1;
    bool ok = true;
    for (const auto kind : {SoundServerKind::PulseAudio, SoundServerKind::PipeWire})
        ok = Measure(kind, folder / test::SoundServerName(kind), plays) && ok;
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return ok ? 0 : 1;
}
