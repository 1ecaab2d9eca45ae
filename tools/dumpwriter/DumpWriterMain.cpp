// holvena-pd7-dumpwriter: started by the program's crash handler (see
// app/CrashDump.h), never by hand. It holds the crashed process still,
// writes it as an ELF core into the file it was handed and lets it go, so
// that the process can die of its signal.
#include "app/CrashDump.h"
#include "platform/DebugOutput.h"
#include "tools/dumpwriter/CoreFile.h"
#include "tools/dumpwriter/DumpRetention.h"
#include "tools/dumpwriter/ProcessSnapshot.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace {

// Holding the process still; its handler gives up after its own, longer
// bound.
constexpr int kStopTimeoutMs = 10000;
constexpr int kGoTimeoutMs = 10000;

struct Options {
    pid_t pid = 0;
    pid_t tid = 0;
    int signalNumber = 0;
    std::uintptr_t signalInfo = 0;
    std::uintptr_t signalContext = 0;
};

bool ParseNumber(const char* text, unsigned long long& value)
{
    char* end = nullptr;
    errno = 0;
    value = std::strtoull(text, &end, 0);
    return errno == 0 && end != text && *end == '\0';
}

bool ParseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const char* text = argv[i + 1];
        unsigned long long value = 0;
        if (!ParseNumber(text, value)) return false;
        if (name == "--pid") options.pid = static_cast<pid_t>(value);
        else if (name == "--tid") options.tid = static_cast<pid_t>(value);
        else if (name == "--signal") options.signalNumber = static_cast<int>(value);
        else if (name == "--siginfo") options.signalInfo = static_cast<std::uintptr_t>(value);
        else if (name == "--ucontext") options.signalContext = static_cast<std::uintptr_t>(value);
        else return false;
    }
    return argc % 2 == 1 && options.pid > 0 && options.tid > 0 && options.signalNumber > 0;
}

// The handler allows tracing only once it knows this process's id; it says
// so with one byte.
bool WaitForGo()
{
    pollfd go{pd7::kCrashDumpGoFd, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&go, 1, kGoTimeoutMs);
    } while (ready < 0 && errno == EINTR);
    char byte = 0;
    const bool ok = ready == 1 && ::read(pd7::kCrashDumpGoFd, &byte, 1) == 1;
    ::close(pd7::kCrashDumpGoFd);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    // The crashed thread's handler blocked every signal, and exec keeps the
    // mask.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // Whatever else the program had open is not ours to keep.
    ::close_range(pd7::kCrashDumpGoFd + 1, ~0U, 0);

    Options options;
    if (!ParseOptions(argc, argv, options)) {
        pd7::DebugOutput("dumpwriter: started without a crash to write; this helper belongs to holvena-pd7\n");
        return 2;
    }
    if (!WaitForGo()) {
        pd7::DebugOutput("dumpwriter: the crashed process did not let us in\n");
        return 3;
    }

    pd7::ProcessSnapshot snapshot(options.pid);
    if (!snapshot.Take(options.tid, kStopTimeoutMs)) return 4;
    snapshot.UseSignalContext(options.signalContext);

    pd7::CrashFacts crash;
    crash.signalNumber = options.signalNumber;
    if (options.signalInfo != 0)
        crash.haveSignalInfo = snapshot.ReadMemory(options.signalInfo, &crash.signalInfo, sizeof crash.signalInfo);

    if (!pd7::WriteCoreFile(pd7::kCrashDumpFileFd, snapshot, crash)) return 5;
    // Only a dump that is whole, on the disk, takes the place of older ones.
    if (::fsync(pd7::kCrashDumpFileFd) == 0) pd7::RemoveOlderCrashDumps(pd7::kCrashDumpFileFd, pd7::kKeptCrashDumps);
    return 0;
}
