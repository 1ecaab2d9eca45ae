#pragma once
#include <cstdint>

namespace pd7 {

// Milliseconds of a monotonic clock, wrapping at 2^32 as the program's
// 32-bit tick arithmetic expects (differences are taken modulo 2^32).
std::uint32_t GetTickCount();

} // namespace pd7
