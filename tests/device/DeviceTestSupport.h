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

// While it lives, the calling thread checks file permissions as an ordinary
// user would, even when the tests run as root: it gives up the capabilities
// that override them (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH) from its
// effective set, and takes them back at the end.
class WithoutFileAccessOverride {
public:
    WithoutFileAccessOverride();
    ~WithoutFileAccessOverride();
    WithoutFileAccessOverride(const WithoutFileAccessOverride&) = delete;
    WithoutFileAccessOverride& operator=(const WithoutFileAccessOverride&) = delete;
    bool Ok() const { return m_ok; }

private:
    bool m_ok = false;
    std::uint32_t m_saved[2] = {};
};

using Clock = std::chrono::steady_clock;
inline long long MsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

} // namespace pd7::test
