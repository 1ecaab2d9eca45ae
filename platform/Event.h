#pragma once
// The program's one thread-wait primitive: an event in the Windows sense,
// manual- or auto-reset, with a bounded wait.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace pd7 {

class Event {
public:
    enum class Reset { Manual, Auto };
    explicit Event(Reset reset = Reset::Auto, bool signalled = false)
        : m_manual(reset == Reset::Manual), m_signalled(signalled) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set()
    {
        {
            std::lock_guard lock(m_mutex);
            m_signalled = true;
        }
        if (m_manual) m_cv.notify_all();
        else m_cv.notify_one();
    }

    void Reset()
    {
        std::lock_guard lock(m_mutex);
        m_signalled = false;
    }

    // True when the event was signalled within timeoutMs; an auto-reset
    // event is reset by the wait that sees it.
    bool Wait(std::uint32_t timeoutMs)
    {
        std::unique_lock lock(m_mutex);
        if (!m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_signalled; }))
            return false;
        if (!m_manual) m_signalled = false;
        return true;
    }

    bool IsSet() const
    {
        std::lock_guard lock(m_mutex);
        return m_signalled;
    }

private:
    const bool m_manual;
    bool m_signalled;
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
};

} // namespace pd7
