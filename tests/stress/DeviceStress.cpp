// The device link under faults, against the simulated card on emulated
// hidraw nodes (run with the umockdev preload library):
//  1. uploads unplugged at a random chunk: each fails promptly, the card is
//     plugged in again under a new node, and an upload then succeeds;
//  2. a card that sends random garbage frames at full speed while the
//     program keeps exchanging with it: every exchange returns within its
//     deadline, nothing crashes; afterwards, unplugged and plugged in again,
//     an upload succeeds.
// Threads and descriptors of the process must not grow over the run.
//
//   pd7_device_stress [--uploads N] [--garbage-seconds S] [--seed S]
#include "HidDevice/CHidDeviceBuilder.h"
#include "HidDevice/DeviceManager/CDeviceManager.h"
#include "HidDevice/Protocol/CParameterController.h"
#include "HidDevice/Protocol/LoadCommands.h"
#include "settings/DeviceIds.h"
#include "tests/stress/ProcessFigures.h"
#include "tests/support/Wait.h"
#include "tools/cardsim/CardTestbed.h"
#include "tools/cardsim/SimulatedCard.h"
#include "ui/CSendDataTask.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace pd7;
using test::WaitUntil;
using cardsim::CardTestbed;
using cardsim::SimulatedCard;
using Clock = std::chrono::steady_clock;

namespace {

int g_failures = 0;
#define STRESS_CHECK(cond)                                                              \
    do {                                                                                \
        if (!(cond)) {                                                                  \
            std::printf("device: check failed at line %d: %s\n", __LINE__, #cond);      \
            ++g_failures;                                                               \
        }                                                                               \
    } while (0)

long long MsSince(Clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

std::vector<std::uint8_t> Sound(std::size_t bytes, unsigned seed)
{
    std::vector<std::uint8_t> s(bytes);
    std::mt19937 rng(seed);
    for (auto& b : s) b = static_cast<std::uint8_t>(rng());
    return s;
}

struct Link {
    CardTestbed bed;
    CParameterController protocol;
    CHidDeviceBuilder builder;
    std::string node;
    std::unique_ptr<SimulatedCard> card;

    bool Plug()
    {
        node = bed.AddCard(kDefaultVendorId, kDefaultProductId);
        card = std::make_unique<SimulatedCard>(bed.MasterFd(node));
        return builder.Enumerate(kDefaultVendorId, kDefaultProductId) == 1 && builder.OpenFirst();
    }
    // What the hot-plug handler does when the node goes away.
    void Unplug()
    {
        bed.Unplug(node);
        builder.Close();
        card.reset();
    }
    int Upload(const std::vector<std::uint8_t>& sound, std::uint16_t key)
    {
        int result = -1;
        std::thread worker([&] {
            result = UploadSound(*builder.Manager(), sound.data(), static_cast<std::uint32_t>(sound.size()), key, {});
        });
        worker.join();
        return result;
    }
    bool UploadLands(const std::vector<std::uint8_t>& sound, std::uint16_t key)
    {
        if (Upload(sound, key) != kUploadSucceeded) return false;
        const auto upload = card->UploadOf(static_cast<std::uint8_t>(key));
        return upload.data.size() >= sound.size() && std::equal(sound.begin(), sound.end(), upload.data.begin());
    }
};

// The program's descriptors: hidraw nodes (PTY slaves under the emulated
// bus) and eventfds. The testbed keeps, per plugged card and until it ends,
// the card's PTY master (hung up: /dev/null in its place) and its ioctl
// socket; those are the rig's and are not counted.
long ProgramFds()
{
    return stress::OpenFdsExcept({"/dev/ptmx", "/dev/null", "socket:", "pipe:"}, std::getenv("PD7_STRESS_VERBOSE"));
}

} // namespace

int main(int argc, char** argv)
{
    int uploads = 100;
    int garbageSeconds = 60;
    unsigned seed = static_cast<unsigned>(std::random_device{}());
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--uploads") == 0) uploads = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--garbage-seconds") == 0) garbageSeconds = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--seed") == 0) seed = static_cast<unsigned>(std::strtoul(argv[i + 1], nullptr, 10));
    }
    std::printf("device: seed %u\n", seed);
    std::mt19937 rng(seed);

    Link link;
    if (!link.builder.Init(link.protocol) || !link.Plug()) {
        std::printf("device: the simulated card could not be opened (umockdev preload missing?)\n");
        return 1;
    }
    // Figures after the first exchange, once every thread of the link runs.
    STRESS_CHECK(link.UploadLands(Sound(32 * 4, 1), kKeyA));
    const long fds0 = ProgramFds(), threads0 = stress::Threads();

    // 1. Unplugged at a random chunk.
    const auto t1 = Clock::now();
    long long slowestFailMs = 0;
    int endedBeforeUnplug = 0;
    for (int i = 0; i < uploads; ++i) {
        const std::uint32_t chunks = 8 + rng() % 120;
        const unsigned unplugAt = 1 + rng() % (chunks - 1); // always inside the upload
        const auto sound = Sound(32 * chunks, static_cast<unsigned>(i));
        link.card->SetUnplugAfterChunks(unplugAt);
        int result = -1;
        std::atomic<bool> done{false};
        const auto start = Clock::now();
        std::thread worker([&] {
            result = UploadSound(*link.builder.Manager(), sound.data(), static_cast<std::uint32_t>(sound.size()), kKeyB, {});
            done = true;
        });
        // The main thread hears of the removal and closes the link while the
        // worker may still wait for the chunk the card swallowed. On a busy
        // machine a chunk may also time out before the unplug is reached.
        STRESS_CHECK(WaitUntil([&] { return link.card->HungUp() || done.load(); }, 10000));
        if (!link.card->HungUp()) ++endedBeforeUnplug;
        link.Unplug();
        worker.join();
        const long long ms = MsSince(start);
        slowestFailMs = std::max(slowestFailMs, ms);
        STRESS_CHECK(result == kUploadFailed);
        STRESS_CHECK(ms < 10000);
        STRESS_CHECK(!link.builder.Manager()->IsOpen());
        STRESS_CHECK(link.Plug());
        const auto again = Sound(32 * 3 + 5, static_cast<unsigned>(i) + 1000);
        STRESS_CHECK(link.UploadLands(again, kKeyC));
        if (g_failures) break;
    }
    const double s1 = std::chrono::duration<double>(Clock::now() - t1).count();
    std::printf("device: %d uploads unplugged at a random chunk, each followed by a good upload after replug, "
                "in %.1f s (slowest failure %lld ms; %d ended by a time-out before the unplug)\n", uploads, s1, slowestFailMs,
                endedBeforeUnplug);

    // 2. Garbage at full speed, while a sender keeps exchanging.
    std::atomic<bool> stop{false};
    std::atomic<long long> garbageFrames{0};
    const int master = link.bed.MasterFd(link.node);
    std::thread garbage([&] {
        std::mt19937 g(seed ^ 0x5EEDu);
        std::uint8_t frame[40];
        while (!stop.load()) {
            for (auto& b : frame) b = static_cast<std::uint8_t>(g());
            if (::write(master, frame, sizeof frame) == static_cast<ssize_t>(sizeof frame)) ++garbageFrames;
        }
    });
    long exchanges = 0, accepted = 0;
    long long slowestExchangeMs = 0;
    const auto t2 = Clock::now();
    while (MsSince(t2) < garbageSeconds * 1000LL) {
        std::uint8_t request[40] = {0x92};
        std::uint8_t reply[40];
        const auto start = Clock::now();
        // 3 tries of at most 100 ms each: it must return well within a second.
        if (link.builder.Manager()->SendAndReceive(request, reply, 3, 100)) ++accepted;
        const long long ms = MsSince(start);
        slowestExchangeMs = std::max(slowestExchangeMs, ms);
        STRESS_CHECK(ms < 2000);
        ++exchanges;
        if (g_failures) break;
    }
    stop = true;
    garbage.join();
    std::printf("device: %lld garbage frames in %d s while %ld exchanges ran (%ld accepted, slowest %lld ms)\n",
                garbageFrames.load(), garbageSeconds, exchanges, accepted, slowestExchangeMs);
    link.Unplug();
    STRESS_CHECK(link.Plug());
    STRESS_CHECK(link.UploadLands(Sound(32 * 50 + 7, 77), kKeyA));

    const long fds1 = ProgramFds(), threads1 = stress::Threads();
    std::printf("device: fds %ld -> %ld, threads %ld -> %ld\n", fds0, fds1, threads0, threads1);
    STRESS_CHECK(fds1 <= fds0);
    STRESS_CHECK(threads1 <= threads0);
    link.builder.Close();
    std::printf("device: %s\n", g_failures ? "FAILED" : "ok");
    return g_failures ? 1 : 0;
}
