/*
 * Reduces the monotonic clock to milliseconds in 64 bits, then keeps the low 32 bits.
 */
#include "platform/TickCount.h"

#include <time.h>

namespace pd7 {

std::uint32_t GetTickCount()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    auto ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<std::uint32_t>(ms);
}

} // namespace pd7
