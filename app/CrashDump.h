#pragma once
// Crash dumps: when the program dies of a fatal signal, a full-memory dump
// of the process (an ELF core file that gdb opens together with the program
// binary) is left in the dump folder, named after the program and the local
// date and time:
//
//     <folder>/<program>_YYYYMMDDhhmmss.dmp
//
// The handler does as little as it can inside the crashed process: it builds
// the file name, creates the folder chain and the file, allows its own child
// to trace it and starts the dump writer "holvena-pd7-dumpwriter" from the
// program's folder. The writer stops every thread with ptrace, reads their
// registers and the memory through /proc and writes the core; once it is
// whole on the disk, the writer removes the program's older dumps in that
// folder beyond the newest kKeptCrashDumps. Afterwards the
// handler restores the default action and raises the signal again, so the
// process still dies of it.
//
// What is covered:
//  - any fatal signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) on any
//    thread, whether raised by a fault, by abort() or sent from outside;
//  - a stack overflow on the main thread (the handler runs on an alternate
//    stack that InstallCrashHandler gives the calling thread);
//  - a stack overflow on another thread only if that thread holds a
//    CrashDumpThreadStack. Alternate stacks are per thread and nothing can
//    hand one to a thread from outside; without one the kernel cannot run
//    the handler and the thread's overflow kills the process without a dump.
//
// In builds with AddressSanitizer or ThreadSanitizer the sanitizer's own
// fatal-signal reports are more useful than a dump, and its shadow memory
// cannot be dumped sensibly, so InstallCrashHandler leaves it in charge.
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <ctime>

namespace pd7 {

// How many of the program's dumps stay in the dump folder: once a new one
// is written whole, the writer removes the older ones beyond this count.
inline constexpr std::size_t kKeptCrashDumps = 3;

// The dump writer's file name; it lives beside the program binary.
inline constexpr char kCrashDumpWriterName[] = "holvena-pd7-dumpwriter";
// The program that shows the user the dump folder (tools/crashtip), beside
// the program binary too.
inline constexpr char kCrashTipName[] = "holvena-pd7-crashtip";

// What the handler hands the writer: the open dump file as descriptor 3, and
// as descriptor 4 a pipe that delivers one byte once the writer is allowed
// to trace the process. The command line is
//   holvena-pd7-dumpwriter --pid P --tid T --signal S --siginfo ADDR
//                          --ucontext ADDR
// with the addresses (in hexadecimal) of the handler's siginfo_t and
// ucontext_t inside the crashed process.
inline constexpr int kCrashDumpFileFd = 3;
inline constexpr int kCrashDumpGoFd = 4;

// Installs WriteCrashDump for the fatal signals; only the first call does
// anything. The folder may hold environment variables written as %NAME%,
// expanded when the crash happens. A null folder means the temporary folder
// ($TMPDIR when it is set, else /tmp); an empty one means the program's own
// folder, and the crash then also prints "tip: <folder>" to standard error
// and starts holvena-pd7-crashtip, which shows the folder to the user,
// whether or not the dump can be written there.
// Call it first thing on the main thread. False when nothing was installed.
bool InstallCrashHandler(const char* folderOrNull);

// The fatal-signal handler (SA_SIGINFO form). Async-signal-safe.
void WriteCrashDump(int signalNumber, siginfo_t* info, void* context);

// Gives the calling thread an alternate signal stack for as long as the
// object lives, so that a stack overflow on this thread is dumped too.
// Create one at the top of a thread's function.
class CrashDumpThreadStack {
public:
    CrashDumpThreadStack();
    ~CrashDumpThreadStack();
    CrashDumpThreadStack(const CrashDumpThreadStack&) = delete;
    CrashDumpThreadStack& operator=(const CrashDumpThreadStack&) = delete;

    bool Active() const { return m_stack != nullptr; }

private:
    void* m_stack = nullptr;
    std::size_t m_size = 0;
};

// ---------------------------------------------------------------------------
// Building blocks of the handler, public so that they can be checked on
// their own. All of them are async-signal-safe.

// The dump file name's date and time.
struct CrashCivilTime {
    int year, month, day, hour, minute, second;
};

// Local time without the C library's time-zone lock: the UTC offsets in
// force from the preparation time on (with their change-over moments, about
// two years ahead) are worked out once by Prepare, and ToLocal only looks
// them up.
class CrashClock {
public:
    void Prepare(std::time_t from);
    CrashCivilTime ToLocal(std::time_t utc) const;

    static constexpr int kMaxSpans = 16;

private:
    struct Span {
        std::int64_t start;   // first second at which the offset holds
        std::int32_t offset;  // seconds east of UTC
    };
    Span m_spans[kMaxSpans] = {};
    int m_count = 0;
};

// Expands %NAME% from env (a null-terminated "NAME=value" array, as
// environ). A name that is not set is left as it stands, percent signs
// included. Returns the length written to out (always terminated), or 0
// when the result is empty or does not fit into outSize bytes.
std::size_t ExpandCrashDumpFolder(const char* folder, char* const* env, char* out, std::size_t outSize);

// Creates every component of the path in turn ("/" as separator), ignoring
// failures such as an existing directory. False when the path has no "/"
// at all.
bool CreateCrashDumpFolderChain(char* path);

// "%s/%s_%d%02d%02d%02d%02d%02d.dmp"; a result too long for outSize is cut
// to fit. Returns the length written.
std::size_t FormatCrashDumpPath(char* out, std::size_t outSize, const char* folder, const char* programBaseName,
                                const CrashCivilTime& when);

} // namespace pd7
