#pragma once
// A latency trace for measurements: CLOCK_MONOTONIC timestamps of a few
// marked points (a grabbed hotkey reaching the program, the audio callback
// handing a new clip's first samples to the device), kept in fixed buffers
// and written to a file when the program exits.
//
// Off unless the environment variable PD7_LATENCY_TRACE names a file when
// the program starts; then every Mark costs one clock read and two stores.
// Each point has a single writer thread (the hotkey and remote points the
// main thread, the audio point the audio callback), so a mark takes no
// lock and never allocates: it is safe inside the audio callback.
//
// The file has one line per mark, "<point> <nanoseconds>", in the order of
// the points and then of the marks; a buffer that is full drops later marks.
//
// Header only, so that any library can mark a point without a link
// dependency.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace pd7 {

enum class LatencyPoint : std::uint8_t {
    HotKeyMatched = 0, // a grabbed key press fired a hotkey (repeats do not)
    FirstSamples = 1,  // the audio callback copied a new clip's first samples
    RemotePlay = 2,    // a remote-control request to play a mood reached the program
};

// The marks of one point, constant-initialised so that the buffers stay
// untouched zero pages (no memory) while the trace is off.
struct LatencyBuffer {
    static constexpr std::size_t kCapacity = 4096;
    std::atomic<std::uint32_t> count{0};
    std::int64_t ns[kCapacity]{};
};
inline constexpr std::size_t kLatencyPoints = 3;
constinit inline LatencyBuffer g_latencyBuffers[kLatencyPoints]{};

class LatencyTrace {
public:
    LatencyTrace()
    {
        if (const char* path = std::getenv("PD7_LATENCY_TRACE"); path && *path) {
            m_path = path;
            m_enabled = true;
        }
    }
    ~LatencyTrace() { Write(); }
    LatencyTrace(const LatencyTrace&) = delete;
    LatencyTrace& operator=(const LatencyTrace&) = delete;

    // One writer thread per point.
    void Mark(LatencyPoint point)
    {
        if (!m_enabled) return;
        LatencyBuffer& b = g_latencyBuffers[static_cast<std::size_t>(point)];
        const std::uint32_t n = b.count.load(std::memory_order_relaxed);
        if (n >= LatencyBuffer::kCapacity) return;
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        b.ns[n] = static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
        b.count.store(n + 1, std::memory_order_release);
    }

    bool Enabled() const { return m_enabled; }

    // Writes the file (once); every thread that marks must have stopped.
    void Write()
    {
        if (!m_enabled || m_written) return;
        m_written = true;
        std::FILE* f = std::fopen(m_path.c_str(), "w");
        if (!f) return;
        for (std::size_t p = 0; p < kLatencyPoints; ++p) {
            const std::uint32_t n = g_latencyBuffers[p].count.load(std::memory_order_acquire);
            for (std::uint32_t i = 0; i < n; ++i)
                std::fprintf(f, "%zu %lld\n", p, static_cast<long long>(g_latencyBuffers[p].ns[i]));
        }
        std::fclose(f);
    }

private:
    bool m_enabled = false;
    bool m_written = false;
    std::string m_path;
};

// The switch and file of the process. It is constructed during static
// initialisation, before the application object, and so destroyed (and
// written) after it, when the audio thread has been joined.
inline LatencyTrace g_latencyTrace;

inline void MarkLatency(LatencyPoint point) { g_latencyTrace.Mark(point); }

} // namespace pd7
