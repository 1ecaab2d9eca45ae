#include "platform/DebugOutput.h"

#include <cstdarg>
#include <cstdio>
#include <unistd.h>

namespace pd7 {

void DebugOutput(const char* format, ...)
{
    char line[kDebugOutputMax];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n < 0) return;
    std::size_t len = static_cast<std::size_t>(n) < sizeof line ? static_cast<std::size_t>(n) : sizeof line - 1;
    // One write, so lines from several threads do not interleave.
    ssize_t ignored = ::write(STDERR_FILENO, line, len);
    (void)ignored;
}

} // namespace pd7
