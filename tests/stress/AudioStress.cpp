// Play/stop/play cycles over every built-in mood clip on SDL's dummy (or
// disk) audio driver, checking that neither resident memory nor open
// descriptors nor threads grow.
//
//   pd7_audio_stress [--cycles N]     (default 10000)
#include "player/MoodPlayer.h"
#include "tests/stress/ProcessFigures.h"
#include "toolkit/res/ResourceStore.h"
#include "ui/MoodCatalogue.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

using namespace pd7;

int main(int argc, char** argv)
{
    long cycles = 10000;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--cycles") == 0) cycles = std::atol(argv[i + 1]);
    if (!std::getenv("SDL_AUDIODRIVER")) setenv("SDL_AUDIODRIVER", "dummy", 1);

    std::vector<ResourceBytes> clips;
    for (const MoodPage& page : MoodCatalogue::Pages())
        for (const MoodItem& item : page.rows)
            if (auto bytes = ResourceStore::Find("WAVE", MoodCatalogue::ResourceName(item.resName)))
                clips.push_back(*bytes);
    if (clips.empty()) {
        std::fprintf(stderr, "no built-in clips found\n");
        return 1;
    }

    MoodPlayer player;
    player.SetVolume(76);
    // The output opens on first use; figures are taken once it runs and a
    // first round over the clips has filled whatever caches there are.
    const long warmUp = std::min<long>(cycles / 10 + static_cast<long>(clips.size()), cycles);
    long rss0 = 0, fds0 = 0, threads0 = 0;
    long failures = 0;
    long unheard = 0;
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < cycles; ++i) {
        if (i == warmUp) {
            rss0 = stress::VmRssKb();
            fds0 = stress::OpenFds();
            threads0 = stress::Threads();
        }
        const ResourceBytes& clip = clips[static_cast<std::size_t>(i) % clips.size()];
        if (!player.OpenStream(clip) || !player.Play()) ++failures;
        player.Stop();
        const std::uint64_t started = player.Output().ClipsStarted();
        if (!player.Play()) ++failures;
        // Every tenth cycle waits until the device has taken the clip's
        // first samples, so that the output's thread plays its part.
        if (i % 10 == 0) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            while (player.Output().ClipsStarted() == started && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            if (player.Output().ClipsStarted() == started) ++unheard;
        }
        if (i % 3 == 0) player.Close();
    }
    player.Close();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (cycles <= warmUp) {
        rss0 = stress::VmRssKb();
        fds0 = stress::OpenFds();
        threads0 = stress::Threads();
    }
    const long rss1 = stress::VmRssKb(), fds1 = stress::OpenFds(), threads1 = stress::Threads();
    std::printf("audio: %ld play/stop/play cycles over %zu clips in %.1f s, %ld failed plays; "
                "%ld waited-for clips not heard; VmRSS %ld -> %ld KiB, fds %ld -> %ld, threads %ld -> %ld\n",
                cycles, clips.size(), seconds, failures, unheard, rss0, rss1, fds0, fds1, threads0, threads1);
    bool ok = failures == 0 && unheard == 0 && fds1 <= fds0 && threads1 <= threads0;
    // Allocator noise stays far below a megabyte; a leaked clip or buffer
    // per cycle would not.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers keep freed memory in quarantine: memory is not judged.
#else
    if (rss1 - rss0 > 1024) ok = false;
#endif
    if (!ok) std::printf("audio: FAILED\n");
    return ok ? 0 : 1;
}
