// A full-size upload (1,400,000 bytes, 43,750 chunks) into a key of an
// emulated card, measured three ways:
//   1. the transport's ceiling: bare write/poll/read round trips on a node
//      of the same kind, with no manager and no upload logic;
//   2. the upload's worker exchange alone (UploadSound on its own thread);
//   3. the whole thing as the user sees it: the progress dialog, drawn
//      offscreen, following the worker's 43,750 progress messages, while a
//      10 ms timer on the UI thread records the loop's longest stall.
// Run with the umockdev preload library and an offscreen display:
//   LD_PRELOAD=libumockdev-preload.so.0 QT_QPA_PLATFORM=offscreen
//   TMPDIR=$(mktemp -d) ./upload_bench [round-trips-for-the-ceiling]
// (one command line)
#include "HidDevice/CHidDeviceBuilder.h"
#include "HidDevice/DeviceManager/CDeviceManager.h"
#include "HidDevice/Protocol/CParameterController.h"
#include "HidDevice/Protocol/CProtocol.h"
#include "HidDevice/Protocol/LoadCommands.h"
#include "app/CAppContext.h"
#include "settings/DeviceIds.h"
#include "tools/cardsim/CardTestbed.h"
#include "tools/cardsim/SimulatedCard.h"
#include "ui/CSendDataTask.h"
#include "ui/SendWindow.h"

#include <QElapsedTimer>
#include <QTimer>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace pd7;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

std::vector<std::uint8_t> Sound(std::size_t size)
{
    std::vector<std::uint8_t> sound(size);
    std::uint32_t x = 2463534242u;
    for (auto& b : sound) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<std::uint8_t>(x);
    }
    return sound;
}

// Round trips per second with nothing of the program in the way.
double CeilingRoundTripsPerSecond(int roundTrips)
{
    cardsim::CardTestbed bed;
    const std::string node = bed.AddCard(kDefaultVendorId, kDefaultProductId);
    cardsim::SimulatedCard card(bed.MasterFd(node));
    const int fd = ::open(node.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return 0;
    std::array<std::uint8_t, 41> report{};
    std::array<std::uint8_t, 64> in{};
    const std::uint8_t chunk[32] = {1, 2, 3};
    const auto start = Clock::now();
    int done = 0;
    for (; done < roundTrips; ++done) {
        BuildLoadData(report.data() + 1, static_cast<std::uint16_t>(done), chunk, sizeof chunk);
        report[40] = ComputeCheckByte(report.data() + 1, 39);
        if (::write(fd, report.data(), report.size()) != static_cast<ssize_t>(report.size())) break;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 1000) != 1 || ::read(fd, in.data(), 40) != 40) break;
    }
    const double s = Seconds(start);
    ::close(fd);
    return done == roundTrips && s > 0 ? done / s : 0;
}

struct Card {
    cardsim::CardTestbed bed;
    CParameterController protocol;
    CHidDeviceBuilder builder;
    std::unique_ptr<cardsim::SimulatedCard> card;
    bool Open()
    {
        if (!builder.Init(protocol)) return false;
        const std::string node = bed.AddCard(kDefaultVendorId, kDefaultProductId);
        card = std::make_unique<cardsim::SimulatedCard>(bed.MasterFd(node));
        return builder.Enumerate(kDefaultVendorId, kDefaultProductId) > 0 && builder.OpenFirst();
    }
    ~Card()
    {
        builder.Close();
        card.reset();
    }
};

} // namespace

int main(int argc, char** argv)
{
    const int ceilingTrips = argc > 1 ? std::atoi(argv[1]) : 10000;
    const auto sound = Sound(kMaxUploadBytes);
    const double chunks = LoadChunkCount(kMaxUploadBytes);

    const double ceiling = CeilingRoundTripsPerSecond(ceilingTrips);
    if (ceiling <= 0) {
        std::fprintf(stderr, "the emulated card did not answer; run with the umockdev preload library\n");
        return 1;
    }
    const double ceilingSeconds = (chunks + 1) / ceiling;
    std::printf("transport ceiling: %.0f round trips/s (%d trips); a full-size upload at that rate: %.2f s\n", ceiling,
                ceilingTrips, ceilingSeconds);

    {
        Card c;
        if (!c.Open()) return 1;
        int result = -1;
        const auto start = Clock::now();
        std::thread worker([&] {
            result = UploadSound(*c.builder.Manager(), sound.data(), kMaxUploadBytes, kKeyB, {});
        });
        worker.join();
        const double s = Seconds(start);
        std::printf("worker alone: %s, %.2f s, %.0f chunks/s, %.0f%% of the ceiling\n",
                    result == kUploadSucceeded ? "ok" : "FAILED", s, chunks / s, 100.0 * ceilingSeconds / s);
    }

    if (!App().InitUi(argc, argv)) return 1;
    int code = 0;
    {
        Card c;
        if (!c.Open()) return 1;
        SendWindow dialog(sound.data(), kMaxUploadBytes, kKeyB);
        dialog.SetDeviceManager(c.builder.Manager());
        // The UI thread's pulse: a 10 ms timer; the longest gap between two
        // ticks while the dialog runs is the loop's worst stall.
        QElapsedTimer clock;
        qint64 last = -1;
        qint64 worst = 0;
        QTimer pulse;
        QObject::connect(&pulse, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            if (last >= 0 && now - last > worst) worst = now - last;
            last = now;
        });
        clock.start();
        pulse.start(10);
        const auto start = Clock::now();
        code = dialog.DoModal(0);
        const double s = Seconds(start);
        pulse.stop();
        const auto upload = c.card->UploadOf(kKeyB);
        const bool exact = upload.data.size() == sound.size() && upload.data == sound;
        std::printf("with the dialog: end code %d, result %d, card %s, %.2f s, %.0f chunks/s, %.0f%% of the ceiling; "
                    "longest UI stall %lld ms (timer period 10 ms)\n",
                    code, dialog.Result(), exact ? "exact" : "WRONG", s, chunks / s, 100.0 * ceilingSeconds / s,
                    static_cast<long long>(worst));
    }
    App().Shutdown();
    return code == 2 ? 0 : 1;
}
