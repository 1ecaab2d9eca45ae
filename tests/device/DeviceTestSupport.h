#pragma once
#include "tests/support/Wait.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pd7::test {

// Collects what the program writes to standard error (its diagnostics)
// while it lives.
class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;
    std::string Text();
    int Count(const std::string& needle);

private:
    int m_saved = -1;
    int m_file = -1;
};

std::vector<std::uint8_t> Hex(const std::string& text);

using Clock = std::chrono::steady_clock;
inline long long MsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

} // namespace pd7::test
