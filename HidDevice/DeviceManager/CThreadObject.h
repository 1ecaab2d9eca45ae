#pragma once
#include "platform/Event.h"

#include <cstdint>
#include <thread>

namespace pd7 {

// A thread that runs one object's Run. Linux has no safe way to kill a
// thread, so a derived class must make every wait in its Run wakeable and
// stop the thread (see CDataRecvThread::Stop) before its own destruction:
// here the thread is only ever joined, never abandoned.
class CThreadObject {
public:
    CThreadObject() = default;
    CThreadObject(const CThreadObject&) = delete;
    CThreadObject& operator=(const CThreadObject&) = delete;
    virtual ~CThreadObject();

    virtual int Run() = 0;

protected:
    // False when the thread cannot be created.
    bool StartThread();
    // Waits up to timeoutMs for Run to return; true when it has.
    bool WaitForEnd(std::uint32_t timeoutMs) { return m_ended.Wait(timeoutMs); }
    void JoinThread();
    bool HasThread() const { return m_thread.joinable(); }

    Event m_started{Event::Reset::Manual, false}; // set while Run runs
    Event m_stop{Event::Reset::Manual, false};

private:
    void ThreadEntry();

    Event m_ended{Event::Reset::Manual, false}; // set once Run has returned
    std::thread m_thread;
};

} // namespace pd7
