#pragma once
// Waiting on a condition with a deadline, the one way tests wait for other
// threads and processes (never a fixed sleep).
#include <chrono>
#include <functional>
#include <thread>

namespace pd7::test {

// Polls cond until it holds or timeoutMs pass; true when it held.
inline bool WaitUntil(const std::function<bool()>& cond, unsigned timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!cond()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace pd7::test
