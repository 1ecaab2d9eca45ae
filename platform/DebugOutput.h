#pragma once
// The program's one diagnostic channel: one line, at most 2,048 bytes, to
// standard error. There is no log file.
#include <cstddef>

namespace pd7 {

constexpr std::size_t kDebugOutputMax = 2048;

// printf-style; the text is cut at kDebugOutputMax - 1 bytes. A trailing
// newline is the caller's, as the program's traces carry their own.
void DebugOutput(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace pd7
