/*
 * Hands whole file contents from the submitting thread to one worker through a single
 * mutex-guarded slot. Submit fills the slot, raises the generation count and wakes the worker. Run
 * empties the slot, replaces the file with the mutex released, then records that generation as
 * landed and signals idle if nothing newer came in.
 */
#include "settings/BackgroundFileWriter.h"

#include "settings/AtomicFile.h"

namespace pd7 {

namespace {
// The thread sleeps in bounded waits; a wake-up with nothing to do is cheap.
constexpr std::uint32_t kIdleWaitMs = 1000;
} // namespace

BackgroundFileWriter::BackgroundFileWriter(std::string path)
    : m_path(std::move(path)), m_thread([this] { Run(); })
{
}

BackgroundFileWriter::~BackgroundFileWriter()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.Set();
    m_thread.join();
}

void BackgroundFileWriter::Submit(FileBytes content)
{
    {
        std::lock_guard lock(m_mutex);
        m_pending = std::move(content);
        ++m_submitted;
        // Done under the mutex: a reset after unlocking could wipe out the Set of a worker that
        // had already finished, and Flush would then time out with nothing pending.
        m_idle.Reset();
    }
    m_wake.Set();
}

bool BackgroundFileWriter::HasPending() const
{
    std::lock_guard lock(m_mutex);
    return m_landed != m_submitted;
}

bool BackgroundFileWriter::Flush(std::uint32_t timeoutMs)
{
    return m_idle.Wait(timeoutMs);
}

bool BackgroundFileWriter::LastWriteSucceeded() const
{
    std::lock_guard lock(m_mutex);
    return m_lastOk;
}

std::uint64_t BackgroundFileWriter::WritesMade() const
{
    std::lock_guard lock(m_mutex);
    return m_writes;
}

void BackgroundFileWriter::Run()
{
    for (;;) {
        FileBytes content;
        std::uint64_t generation = 0;
        {
            std::unique_lock lock(m_mutex);
            if (!m_pending) {
                // Pending work is finished before stopping, so that nothing
                // the user set is lost when the program exits.
                if (m_stopping) return;
                lock.unlock();
                m_wake.Wait(kIdleWaitMs);
                continue;
            }
            content = std::move(*m_pending);
            m_pending.reset();
            generation = m_submitted;
        }
        const bool ok = ReplaceFileAtomically(m_path, content);
        std::lock_guard lock(m_mutex);
        m_landed = generation;
        m_lastOk = ok;
        ++m_writes;
        // If generation 4 was submitted while 3 was being written, 3 != 4 keeps the event down
        // until 4 lands.
        if (m_landed == m_submitted) m_idle.Set();
    }
}

} // namespace pd7
