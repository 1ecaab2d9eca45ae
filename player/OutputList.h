#pragma once
// The sound server's outputs (PulseAudio's sinks, or PipeWire's through its
// PulseAudio service), kept up to date on a libpulse loop thread of its own
// as outputs come and go, and which of them is the card's: the one whose
// USB vendor and product ids, read from the server's device properties, are
// the card's. A server that goes away is asked again on the next look.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pd7 {

struct SoundLibraries;

struct SoundOutput {
    std::string name;        // the server's stable name, what a choice keeps
    std::string description; // what the user sees
    std::uint32_t index = 0; // the server's number, in order of arrival
    bool isCard = false;
    bool isDefault = false;  // the server's default output
};

// A USB id as a sound server writes it in "device.vendor.id" and
// "device.product.id": hexadecimal, with or without "0x" (PulseAudio
// "3f57", PipeWire "0x3f57"), in either case. Only the low 16 bits of `id`
// count, as for the HID link.
bool MatchesUsbId(std::string_view value, int id);

// How SDL 2 orders a server's outputs when it lists them: its PulseAudio
// driver in the server's order, its PipeWire driver with the default output
// first and the others in the server's order.
enum class SdlListOrder { ServerOrder, DefaultFirst };

// What SDL 2 calls an output of the server when it lists its devices:
// its description, and for the second and later outputs of one description
// (in the list's order) "description (2)", "(3)"... Empty when `sink` is
// not in `outputs`.
std::string SdlDeviceName(const std::vector<SoundOutput>& outputs, std::string_view sink,
                          SdlListOrder order = SdlListOrder::ServerOrder);

// An output of the server as each of SDL's drivers for it names it; the
// player opens it by the name of the driver that runs.
struct SdlDeviceNames {
    std::string pulseAudio;
    std::string pipeWire;
    static SdlDeviceNames Of(const std::vector<SoundOutput>& outputs, std::string_view sink)
    {
        return {SdlDeviceName(outputs, sink, SdlListOrder::ServerOrder),
                SdlDeviceName(outputs, sink, SdlListOrder::DefaultFirst)};
    }
};

class OutputList {
public:
    OutputList(int vendorId, int productId);
    ~OutputList();
    OutputList(const OutputList&) = delete;
    OutputList& operator=(const OutputList&) = delete;

    // The outputs as the server has them now, the card's first; nothing when
    // no sound server answers. Waits up to `wait` for the server's first
    // answer after (re)connecting. Main thread.
    std::optional<std::vector<SoundOutput>> Outputs(std::chrono::milliseconds wait);
    // Counts every change the server reported, for those who show the list.
    std::uint64_t Changes() const;

private:
    struct Connection;
    bool Connect();

    const SoundLibraries* m_libs = nullptr;
    int m_vendorId;
    int m_productId;

    // Shared with the loop thread.
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<SoundOutput> m_outputs;
    bool m_listed = false; // m_outputs holds an answer of the server
    bool m_failed = false; // the connection is gone (or never came)
    std::uint64_t m_changes = 0;

    std::unique_ptr<Connection> m_connection; // last: its thread goes first
};

} // namespace pd7
