// How long a mood takes to be heard: from the PlayMood call to the audio
// callback that hands the clip's first samples to the device, over a few
// hundred plays, printed as median and 99th percentile beside the device's
// buffer period (the goal is to stay within one period).
//
//   player_bench [plays]
//
// Without SDL_AUDIODRIVER set it uses SDL's disk driver writing to a file,
// which paces its callback like a real device; set SDL_AUDIODRIVER to measure
// a real output.
#include "player/MoodConfigPlayer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace pd7;
using Clock = std::chrono::steady_clock;

int main(int argc, char** argv)
{
    const int plays = argc > 1 ? std::max(10, std::atoi(argv[1])) : 300;
    // The disk driver's file, not /dev/null: newer SDL refuses a device node.
    struct RemovedAtExit {
        std::filesystem::path path;
        ~RemovedAtExit() { if (!path.empty()) std::filesystem::remove(path); }
    } diskFile;
    if (!std::getenv("SDL_AUDIODRIVER")) {
        diskFile.path = std::filesystem::temp_directory_path() / ("pd7-player-bench-" + std::to_string(::getpid()) + ".raw");
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", diskFile.path.c_str(), 1);
    }
    CMoodConfig config;
    config.LoadConfig(""); // settings in memory only
    config.SetNotifier([](const std::string& text, const std::string&) { std::fprintf(stderr, "%s\n", text.c_str()); });

    // The first play opens the device; it is not part of the measurement.
    if (!config.PlayMood(u"rl_aos")) return 1;
    const AudioOutput& output = config.Player()->Output();

    std::vector<double> latencies;
    latencies.reserve(static_cast<std::size_t>(plays));
    for (int i = 0; i < plays; ++i) {
        // Vary the moment of the call against the callback's rhythm.
        std::this_thread::sleep_for(std::chrono::microseconds(2000 + (i * 3700) % 11000));
        const std::uint64_t before = output.ClipsStarted();
        const auto t0 = Clock::now();
        if (!config.PlayMood(i % 2 ? u"rl_aos" : u"zcr_wwlt")) return 1;
        const auto deadline = t0 + std::chrono::seconds(2);
        while (output.ClipsStarted() == before) {
            if (Clock::now() > deadline) {
                std::fprintf(stderr, "play %d never reached the device\n", i);
                return 1;
            }
            std::this_thread::yield();
        }
        latencies.push_back(std::chrono::duration<double, std::milli>(output.LastClipStart() - t0).count());
    }
    std::sort(latencies.begin(), latencies.end());
    const auto at = [&](double q) { return latencies[static_cast<std::size_t>(q * (latencies.size() - 1))]; };
    const double period = 1000.0 * output.BufferFrames() / AudioOutput::kSampleRate;
    std::printf("PlayMood -> first samples in the callback, %d plays (driver %s)\n", plays,
                std::getenv("SDL_AUDIODRIVER"));
    std::printf("  median %.2f ms   p99 %.2f ms   max %.2f ms\n", at(0.5), at(0.99), latencies.back());
    std::printf("  buffer %d frames = %.2f ms per period\n", output.BufferFrames(), period);
    return 0;
}
