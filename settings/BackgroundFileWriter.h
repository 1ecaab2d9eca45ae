#pragma once
// Writes whole file contents on a thread of its own, so that a settings write
// (which waits for fsync, several milliseconds on a disk) does not hold up
// the UI thread. It receives finished contents only: the settings object that
// produced them stays on the main thread. Writes land in the order they were
// given; when a newer content arrives before an older one was started, only
// the newer one is written, since each content is the whole file.
#include "platform/Event.h"
#include "settings/Utf16Text.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace pd7 {

class BackgroundFileWriter {
public:
    explicit BackgroundFileWriter(std::string path);
    // Writes what is still pending, then stops the thread.
    ~BackgroundFileWriter();
    BackgroundFileWriter(const BackgroundFileWriter&) = delete;
    BackgroundFileWriter& operator=(const BackgroundFileWriter&) = delete;

    void Submit(FileBytes content);
    // True while something submitted has not yet been written (or failed).
    bool HasPending() const;
    // Waits until everything submitted so far has landed; false on time-out.
    bool Flush(std::uint32_t timeoutMs);
    // Whether the last write that finished replaced the file.
    bool LastWriteSucceeded() const;
    // Number of physical writes made (coalesced contents count once).
    std::uint64_t WritesMade() const;

private:
    void Run();

    const std::string m_path;
    mutable std::mutex m_mutex;
    std::optional<FileBytes> m_pending;
    std::uint64_t m_submitted = 0; // generation of the newest content
    std::uint64_t m_landed = 0;    // generation of the newest content written
    std::uint64_t m_writes = 0;
    bool m_lastOk = true;
    bool m_stopping = false;
    Event m_wake{Event::Reset::Auto};
    Event m_idle{Event::Reset::Manual, true};
    std::thread m_thread; // last: starts after everything above exists
};

} // namespace pd7
