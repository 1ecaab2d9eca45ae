// pd7-crashme: installs the crash handler the way the program does and then
// dies the way it is told to, so that the tests can look at the dump.
//
//   pd7-crashme <how> <folder>
//
// <folder> "@null" installs without a folder.
#include "app/CrashDump.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Volatile so that the compiler cannot see through the crashes.
volatile int* volatile g_nowhere = nullptr;
volatile int g_zero = 0;
volatile int g_dividend = 7;
volatile int g_quotient = 0;
volatile bool g_keepRecursing = true;

__attribute__((noinline)) void CrashByNullDereference()
{
    *g_nowhere = 1;
}

__attribute__((noinline)) void CrashByAbort()
{
    std::abort();
}

__attribute__((noinline)) int CrashByStackOverflow(int depth)
{
    volatile char frame[4096];
    frame[0] = static_cast<char>(depth);
    if (!g_keepRecursing) return frame[0];
    return CrashByStackOverflow(depth + 1) + frame[0];
}

__attribute__((noinline)) void CrashByDivisionByZero()
{
    g_quotient = g_dividend / g_zero;
}

__attribute__((noinline)) void CrashByIllegalInstruction()
{
    __builtin_trap();
}

// Touching a mapped page past the end of its file.
__attribute__((noinline)) void CrashByBusError()
{
    char name[] = "/tmp/pd7-crashme-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0) std::_Exit(10);
    ::unlink(name);
    void* page = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (page == MAP_FAILED) std::_Exit(11);
    *static_cast<volatile char*>(page) = 1;
}

__attribute__((noinline)) void WaitForSignalFromOutside()
{
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) ::pause();
}

__attribute__((noinline)) void CrashOnSecondThread()
{
    *g_nowhere = 2;
}

__attribute__((noinline)) void OverflowOnGuardedThread()
{
    pd7::CrashDumpThreadStack altStack;
    if (!altStack.Active()) std::_Exit(12);
    CrashByStackOverflow(0);
}

// Eight threads waiting while the main thread crashes: every one of them
// must be in the dump.
__attribute__((noinline)) void CrashAmongWaitingThreads()
{
    std::atomic<int> started{0};
    std::vector<std::thread> waiting;
    for (int i = 0; i < 8; ++i)
        waiting.emplace_back([&started] {
            ++started;
            for (;;) ::pause();
        });
    while (started < 8) std::this_thread::yield();
    *g_nowhere = 3;
    for (auto& t : waiting) t.join();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: pd7-crashme <how> <folder>\n");
        return 2;
    }
    const std::string_view how = argv[1];
    const bool noFolder = std::strcmp(argv[2], "@null") == 0;
    if (!pd7::InstallCrashHandler(noFolder ? nullptr : argv[2])) return 3;

    if (how == "null-dereference") CrashByNullDereference();
    else if (how == "abort") CrashByAbort();
    else if (how == "stack-overflow") CrashByStackOverflow(0);
    else if (how == "divide-by-zero") CrashByDivisionByZero();
    else if (how == "illegal-instruction") CrashByIllegalInstruction();
    else if (how == "bus-error") CrashByBusError();
    else if (how == "wait-for-signal") WaitForSignalFromOutside();
    else if (how == "second-thread") std::thread(CrashOnSecondThread).join();
    else if (how == "among-threads") CrashAmongWaitingThreads();
    else if (how == "second-thread-overflow") std::thread(OverflowOnGuardedThread).join();
    else return 2;
    return 4;  // still alive: the crash did not happen
}
