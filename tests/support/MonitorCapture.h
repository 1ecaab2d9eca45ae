#pragma once
// Records what a sink of the sound server plays, from its monitor source,
// in small pieces on a thread of its own, and tells when sound was first
// heard after a given moment: what a listener at that output would hear,
// with the time each sample came out of the server.
//
// Uses the PulseAudio client library (PulseAudio, or PipeWire's PulseAudio
// service) at the server named by PULSE_SERVER.
#include <pulse/error.h>
#include <pulse/simple.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace pd7::test {

class MonitorCapture {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kRate = 48000;
    // Frames per read: the resolution of the times below (2.7 ms).
    static constexpr std::size_t kPieceFrames = 128;

    // Starts recording `sink`'s monitor; Ok() tells whether it could.
    explicit MonitorCapture(const std::string& sink, int threshold = 64) : m_threshold(threshold)
    {
        const pa_sample_spec format{PA_SAMPLE_S16NE, kRate, 1};
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<std::uint32_t>(-1);
        attr.fragsize = kPieceFrames * sizeof(std::int16_t);
        int error = 0;
        const std::string source = sink + ".monitor";
        m_stream = pa_simple_new(nullptr, "pd7 monitor", PA_STREAM_RECORD, source.c_str(), "monitor", &format,
                                 nullptr, &attr, &error);
        if (!m_stream) {
            m_error = pa_strerror(error);
            return;
        }
        m_thread = std::thread([this] { Run(); });
    }
    ~MonitorCapture()
    {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        if (m_stream) pa_simple_free(m_stream);
    }
    MonitorCapture(const MonitorCapture&) = delete;
    MonitorCapture& operator=(const MonitorCapture&) = delete;

    bool Ok() const { return m_stream != nullptr; }
    const std::string& Error() const { return m_error; }

    // When the first sample louder than the threshold came out of the sink
    // at or after `since`; nothing if none has yet.
    std::optional<Clock::time_point> FirstSoundAfter(Clock::time_point since) const
    {
        std::lock_guard lock(m_mutex);
        for (const auto& heard : m_heard)
            if (heard >= since) return heard;
        return std::nullopt;
    }
    // When the last sample louder than the threshold came out (the epoch
    // before any).
    Clock::time_point LastLoud() const
    {
        std::lock_guard lock(m_mutex);
        return m_lastLoud;
    }
    // How many samples louder than the threshold came out so far.
    std::uint64_t LoudSamples() const { return m_loud.load(); }

private:
    void Run()
    {
        std::int16_t piece[kPieceFrames];
        const auto pieceTime = std::chrono::nanoseconds(1'000'000'000LL * kPieceFrames / kRate);
        while (!m_stop) {
            int error = 0;
            if (pa_simple_read(m_stream, piece, sizeof piece, &error) < 0) break;
            const auto arrived = Clock::now();
            for (std::size_t i = 0; i < kPieceFrames; ++i) {
                if (std::abs(piece[i]) <= m_threshold) continue;
                m_loud.fetch_add(1);
                // The piece's last sample left the server as it arrived;
                // this one that many frames before.
                const auto at = arrived - pieceTime + pieceTime * static_cast<long>(i) / static_cast<long>(kPieceFrames);
                std::lock_guard lock(m_mutex);
                // Keep only the onsets: a sample after a quiet stretch.
                if (m_heard.empty() || at - m_lastLoud > std::chrono::milliseconds(20)) m_heard.push_back(at);
                m_lastLoud = at;
            }
        }
    }

    int m_threshold;
    pa_simple* m_stream = nullptr;
    std::string m_error;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<std::uint64_t> m_loud{0};
    mutable std::mutex m_mutex;
    std::vector<Clock::time_point> m_heard;
    Clock::time_point m_lastLoud{};
};

} // namespace pd7::test
