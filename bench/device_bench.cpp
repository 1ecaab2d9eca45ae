// Request/reply round trips per second over an emulated card: through the
// device manager's SendAndReceive, and through a bare write/poll/read loop
// on the same kind of node, which is the ceiling of the transport.
// Run with the umockdev preload library (see tools/cardsim/README.md).
#include "HidDevice/Device/HidBase/CHidBase.h"
#include "HidDevice/DeviceManager/CDeviceManager.h"
#include "HidDevice/Protocol/CParameterController.h"
#include "HidDevice/Protocol/LoadCommands.h"
#include "settings/DeviceIds.h"
#include "tools/cardsim/CardTestbed.h"
#include "tools/cardsim/SimulatedCard.h"

#include <benchmark/benchmark.h>

#include <array>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

using namespace pd7;

// The card, device and manager are set up before the loop, where the library's timer is not yet
// running, so opening the node is not part of the measured rate.
void BM_SendAndReceive(benchmark::State& state)
{
    cardsim::CardTestbed bed;
    const std::string node = bed.AddCard(kDefaultVendorId, kDefaultProductId);
    // Locals are destroyed in reverse order, so the card goes before the bed whose descriptor it
    // was given, and the manager before the device and protocol it was opened with.
    cardsim::SimulatedCard card(bed.MasterFd(node));
    CHidBase device(node);
    CParameterController protocol;
    CDeviceManager manager;
    if (!manager.Open(&device, &protocol)) {
        state.SkipWithError("cannot open the emulated card");
        return;
    }
    std::array<std::uint8_t, 40> request{};
    std::array<std::uint8_t, 40> reply{};
    const std::uint8_t sound[32] = {1, 2, 3};
    std::uint16_t index = 0;
    for (auto _ : state) {
        // A new index makes each request differ from the last; being 16 bits wide, it wraps from
        // 65535 to 0 on long runs.
        BuildLoadData(request.data(), index++, sound, sizeof sound);
        if (!manager.SendAndReceive(request.data(), reply.data(), kLoadDataTries, kLoadDataWaitMs)) {
            state.SkipWithError("exchange failed");
            // SkipWithError only marks the run as failed; the loop has to be left explicitly.
            break;
        }
    }
    // One iteration is one round trip, so items per second reads as round trips per second.
    state.SetItemsProcessed(state.iterations());
    manager.Close();
}

void BM_BareWritePollRead(benchmark::State& state)
{
    cardsim::CardTestbed bed;
    const std::string node = bed.AddCard(kDefaultVendorId, kDefaultProductId);
    cardsim::SimulatedCard card(bed.MasterFd(node));
    const int fd = ::open(node.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        state.SkipWithError("cannot open the emulated card");
        return;
    }
    // One byte longer than the 40-byte frame: report[0] stays 0 and the frame starts at report[1].
    std::array<std::uint8_t, 41> report{};
    std::array<std::uint8_t, 64> in{};
    const std::uint8_t sound[32] = {1, 2, 3};
    std::uint16_t index = 0;
    for (auto _ : state) {
        BuildLoadData(report.data() + 1, index++, sound, sizeof sound);
        // The check byte covers frame bytes 0 to 38, report[1] to report[39], and lands in frame
        // byte 39, report[40].
        report[40] = ComputeCheckByte(report.data() + 1, 39);
        if (::write(fd, report.data(), report.size()) != static_cast<ssize_t>(report.size())) {
            state.SkipWithError("write failed");
            break;
        }
        pollfd p{fd, POLLIN, 0};
        // A timeout (0) or an error (-1) from poll ends the run before read is tried, so a silent
        // card costs one second instead of blocking for good.
        if (::poll(&p, 1, 1000) != 1 || ::read(fd, in.data(), 40) != 40) {
            state.SkipWithError("no reply");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    ::close(fd);
}

// Wall-clock time sets the rate, because the thread sleeps while it waits for a reply and CPU time
// would leave that wait out.
BENCHMARK(BM_SendAndReceive)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_BareWritePollRead)->MinTime(3.0)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
