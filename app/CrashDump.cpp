#include "app/CrashDump.h"

#include "platform/DebugOutput.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace pd7 {

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizerBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitizerBuild = true;
#else
constexpr bool kSanitizerBuild = false;
#endif
#else
constexpr bool kSanitizerBuild = false;
#endif

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// Paths on Linux may be longer than Windows' 260 characters; PATH_MAX is
// what the kernel accepts in one call.
constexpr std::size_t kPathSize = PATH_MAX;
constexpr std::size_t kNameSize = 256;

// The writer of a big process needs a while (every readable page is copied);
// past this the process dies without waiting any longer.
constexpr int kWriterTimeoutMs = 60000;
constexpr int kWaitStepMs = 5;

// The handler's frames are small (its buffers are static), but vfork's child
// runs on the same stack until it execs.
constexpr std::size_t kAltStackSize = 64 * 1024;

// How far ahead the local-time table looks, and how finely it searches for
// offset changes: no zone changes its offset twice within a day.
constexpr std::int64_t kClockHorizon = 2LL * 366 * 24 * 3600;
constexpr std::int64_t kClockProbeStep = 24 * 3600;

// Everything the handler needs that can be known before a crash.
struct InstalledState {
    bool installed = false;
    bool showTip = false;
    char programBaseName[kNameSize] = {};
    char writerPath[kPathSize] = {};
    char tipPath[kPathSize] = {};
    char folderTemplate[kPathSize] = {};
    CrashClock clock;
};
InstalledState g_state;

// The first crashing thread's id; later crashes on other threads wait for
// it to finish, since its dump holds their state as well.
std::atomic<pid_t> g_crashingThread{0};
static_assert(std::atomic<pid_t>::is_always_lock_free);

// Scratch space for the one thread that owns the crash.
char g_expandedFolder[kPathSize];
char g_dumpPath[kPathSize];
constexpr int kArgCount = 16;
char g_numbers[5][32];
char* g_argv[kArgCount];

// A descriptor closed on every way out, also inside the handler (close is
// async-signal-safe).
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { Reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return m_fd; }
    void Reset(int fd = -1)
    {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

// --- Async-signal-safe text helpers ---------------------------------------

std::size_t Length(const char* s)
{
    std::size_t n = 0;
    while (s[n] != '\0') ++n;
    return n;
}

// Appends as much of text as fits; out stays terminated.
void Append(char* out, std::size_t outSize, std::size_t& pos, const char* text, std::size_t textLen)
{
    for (std::size_t i = 0; i < textLen && pos + 1 < outSize; ++i) out[pos++] = text[i];
    out[pos] = '\0';
}

void AppendDecimal(char* out, std::size_t outSize, std::size_t& pos, long long value, int minDigits)
{
    char digits[24];
    int n = 0;
    bool negative = value < 0;
    unsigned long long v = negative ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (n < minDigits) digits[n++] = '0';
    if (negative) digits[n++] = '-';
    char ordered[24];
    for (int i = 0; i < n; ++i) ordered[i] = digits[n - 1 - i];
    Append(out, outSize, pos, ordered, static_cast<std::size_t>(n));
}

void FormatDecimal(char* out, std::size_t outSize, long long value)
{
    std::size_t pos = 0;
    out[0] = '\0';
    AppendDecimal(out, outSize, pos, value, 1);
}

void FormatHex(char* out, std::size_t outSize, std::uintptr_t value)
{
    static constexpr char kHex[] = "0123456789abcdef";
    char digits[2 * sizeof value];
    int n = 0;
    do {
        digits[n++] = kHex[value & 0xF];
        value >>= 4;
    } while (value != 0);
    std::size_t pos = 0;
    out[0] = '\0';
    Append(out, outSize, pos, "0x", 2);
    for (int i = n - 1; i >= 0; --i) Append(out, outSize, pos, &digits[i], 1);
}

// Days since 1970-01-01 to a proleptic Gregorian date.
void CivilFromDays(std::int64_t days, int& year, int& month, int& day)
{
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t mp = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

long MonotonicMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void SleepMs(int ms)
{
    timespec step{0, ms * 1000000L};
    ::nanosleep(&step, nullptr);
}

pid_t CurrentThreadId()
{
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

// The dump is of no use without the writer, and an empty file would only
// mislead: check before creating anything.
bool WriterPresent()
{
    return g_state.writerPath[0] != '\0' && ::access(g_state.writerPath, X_OK) == 0;
}

// Moves a descriptor above the ones the writer expects, so that putting the
// two in place in the child cannot overwrite one with the other.
int MoveAboveWriterFds(int fd)
{
    if (fd < 0 || fd > kCrashDumpGoFd) return fd;
    int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, kCrashDumpGoFd + 1);
    ::close(fd);
    return moved;
}

// Starts the writer and waits for it. Returns the writer's wait status, or
// -1 when it could not be started.
int RunWriter(int dumpFd, int signalNumber, siginfo_t* info, void* context)
{
    // A socket pair rather than a pipe: if the writer is already gone, the
    // go byte must not raise SIGPIPE in the dying process.
    int goFds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, goFds) != 0) return -1;
    Fd goRead(MoveAboveWriterFds(goFds[0]));
    Fd goWrite(goFds[1]);
    if (goRead.Get() < 0) return -1;

    FormatDecimal(g_numbers[0], sizeof g_numbers[0], ::getpid());
    FormatDecimal(g_numbers[1], sizeof g_numbers[1], CurrentThreadId());
    FormatDecimal(g_numbers[2], sizeof g_numbers[2], signalNumber);
    FormatHex(g_numbers[3], sizeof g_numbers[3], reinterpret_cast<std::uintptr_t>(info));
    FormatHex(g_numbers[4], sizeof g_numbers[4], reinterpret_cast<std::uintptr_t>(context));
    int argc = 0;
    g_argv[argc++] = g_state.writerPath;
    g_argv[argc++] = const_cast<char*>("--pid");
    g_argv[argc++] = g_numbers[0];
    g_argv[argc++] = const_cast<char*>("--tid");
    g_argv[argc++] = g_numbers[1];
    g_argv[argc++] = const_cast<char*>("--signal");
    g_argv[argc++] = g_numbers[2];
    g_argv[argc++] = const_cast<char*>("--siginfo");
    g_argv[argc++] = g_numbers[3];
    g_argv[argc++] = const_cast<char*>("--ucontext");
    g_argv[argc++] = g_numbers[4];
    g_argv[argc] = nullptr;

    // vfork rather than fork: no fork handlers run (they may take locks that
    // the crashed thread holds), and nothing is copied.
    pid_t child = ::vfork();
    if (child == 0) {
        if (::dup2(dumpFd, kCrashDumpFileFd) < 0 || ::dup2(goRead.Get(), kCrashDumpGoFd) < 0) ::_exit(127);
        ::execve(g_state.writerPath, g_argv, environ);
        ::_exit(127);
    }
    if (child < 0) return -1;

    // Only now is the child's id known; it waits for the go byte before it
    // attaches, so it never meets a refusal.
    ::prctl(PR_SET_PTRACER, static_cast<unsigned long>(child), 0, 0, 0);
    char go = 'g';
    ssize_t sent = ::send(goWrite.Get(), &go, 1, MSG_NOSIGNAL);
    (void)sent;
    goWrite.Reset();

    const long deadline = MonotonicMs() + kWriterTimeoutMs;
    int status = 0;
    for (;;) {
        pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) break;
        if (done < 0 && errno != EINTR) {
            // Someone else reaped it (SIGCHLD ignored): it is gone.
            status = 0;
            break;
        }
        if (MonotonicMs() >= deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            break;
        }
        SleepMs(kWaitStepMs);
    }
    ::prctl(PR_SET_PTRACER, 0, 0, 0, 0);
    return status;
}

// Tells the user where the dump goes when the program had no data folder:
// a line on standard error, and the message of the tip program, a process of
// its own (this one can no longer run a window toolkit). It is not waited
// for; the dump is taken while the message shows.
void ShowTip()
{
    const char* folder = g_state.folderTemplate;
    const ssize_t written = ::write(STDERR_FILENO, "tip: ", 5) + ::write(STDERR_FILENO, folder, Length(folder)) +
                            ::write(STDERR_FILENO, "\n", 1);
    (void)written;
    if (g_state.tipPath[0] == '\0' || ::access(g_state.tipPath, X_OK) != 0) return;
    char* argv[] = {g_state.tipPath, g_state.folderTemplate, nullptr};
    if (::vfork() == 0) {
        ::execve(g_state.tipPath, argv, environ);
        ::_exit(127);
    }
}

void DumpThisCrash(int signalNumber, siginfo_t* info, void* context)
{
    // Local time first: the file is named after the moment of the crash.
    timespec now{};
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0) return;
    const CrashCivilTime when = g_state.clock.ToLocal(now.tv_sec);

    if (g_state.showTip) ShowTip();
    if (!WriterPresent()) return;
    if (ExpandCrashDumpFolder(g_state.folderTemplate, environ, g_expandedFolder, sizeof g_expandedFolder) == 0) return;
    if (!CreateCrashDumpFolderChain(g_expandedFolder)) return;
    FormatCrashDumpPath(g_dumpPath, sizeof g_dumpPath, g_expandedFolder, g_state.programBaseName, when);

    // The dump holds the whole memory of the process: private to the user,
    // and never written through a link planted where the file should be.
    // An older dump of the same name is replaced.
    ::unlink(g_dumpPath);
    Fd dump(MoveAboveWriterFds(
        ::open(g_dumpPath, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR)));
    if (dump.Get() < 0) return;
    ::fchmod(dump.Get(), S_IRUSR | S_IWUSR);

    const int status = RunWriter(dump.Get(), signalNumber, info, context);
    const bool failed = status < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0;
    struct stat written {};
    if (failed && ::fstat(dump.Get(), &written) == 0 && written.st_size == 0) {
        // Nothing was written (the writer could not start or not attach):
        // leave no empty file behind. A partly written dump is kept, as
        // gdb can still read much of it.
        ::unlink(g_dumpPath);
    }
}

void InstallAltStackForThisThread(void*& stack, std::size_t& size)
{
    const long page = ::sysconf(_SC_PAGESIZE);
    const std::size_t guard = static_cast<std::size_t>(page > 0 ? page : 4096);
    const long minimum = ::sysconf(_SC_SIGSTKSZ);
    std::size_t usable = kAltStackSize;
    if (minimum > 0 && static_cast<std::size_t>(minimum) > usable) usable = static_cast<std::size_t>(minimum);
    usable = (usable + guard - 1) / guard * guard;

    // A guard page below the stack turns an overflow of the handler itself
    // into a second fault, which ends the attempt instead of corrupting memory.
    void* block = ::mmap(nullptr, usable + guard, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (block == MAP_FAILED) return;
    ::mprotect(block, guard, PROT_NONE);
    stack_t altStack{};
    altStack.ss_sp = static_cast<char*>(block) + guard;
    altStack.ss_size = usable;
    if (::sigaltstack(&altStack, nullptr) != 0) {
        ::munmap(block, usable + guard);
        return;
    }
    stack = block;
    size = usable + guard;
}

// The program's name without folder and extension, and its folder, from
// /proc/self/exe.
bool ReadProgramPath(char* baseName, std::size_t baseSize, char* folder, std::size_t folderSize)
{
    char exe[kPathSize];
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return false;
    exe[n] = '\0';
    // A binary replaced while it runs reads as "<path> (deleted)".
    static constexpr char kDeleted[] = " (deleted)";
    const std::size_t deletedLen = sizeof kDeleted - 1;
    if (static_cast<std::size_t>(n) > deletedLen && std::strcmp(exe + n - deletedLen, kDeleted) == 0)
        exe[n - deletedLen] = '\0';

    char* slash = std::strrchr(exe, '/');
    if (slash == nullptr) return false;
    const char* name = slash + 1;
    std::size_t nameLen = std::strlen(name);
    const char* dot = std::strrchr(name, '.');
    if (dot != nullptr && dot != name) nameLen = static_cast<std::size_t>(dot - name);
    if (nameLen == 0 || nameLen >= baseSize) return false;
    std::memcpy(baseName, name, nameLen);
    baseName[nameLen] = '\0';

    const std::size_t folderLen = static_cast<std::size_t>(slash - exe);
    if (folderLen + 1 > folderSize) return false;
    std::memcpy(folder, exe, folderLen);
    folder[folderLen] = '\0';
    if (folderLen == 0) std::strcpy(folder, "/");
    return true;
}

bool CopyString(char* out, std::size_t outSize, const char* text)
{
    const std::size_t len = std::strlen(text);
    if (len >= outSize) return false;
    std::memcpy(out, text, len + 1);
    return true;
}

} // namespace

// --- CrashClock -------------------------------------------------------------

namespace {
std::int32_t OffsetAt(std::time_t t)
{
    std::tm local{};
    if (::localtime_r(&t, &local) == nullptr) return 0;
    return static_cast<std::int32_t>(local.tm_gmtoff);
}
} // namespace

void CrashClock::Prepare(std::time_t from)
{
    ::tzset();
    m_count = 0;
    m_spans[m_count++] = Span{static_cast<std::int64_t>(from), OffsetAt(from)};
    std::int64_t previous = from;
    for (std::int64_t probe = from + kClockProbeStep; probe <= from + kClockHorizon && m_count < kMaxSpans;
         probe += kClockProbeStep) {
        const std::int32_t offset = OffsetAt(static_cast<std::time_t>(probe));
        if (offset != m_spans[m_count - 1].offset) {
            // Narrow the change down to the second it takes effect.
            std::int64_t low = previous, high = probe;
            while (high - low > 1) {
                const std::int64_t mid = low + (high - low) / 2;
                if (OffsetAt(static_cast<std::time_t>(mid)) == offset) high = mid;
                else low = mid;
            }
            m_spans[m_count++] = Span{high, offset};
        }
        previous = probe;
    }
}

CrashCivilTime CrashClock::ToLocal(std::time_t utc) const
{
    std::int32_t offset = 0;
    for (int i = 0; i < m_count; ++i) {
        if (i == 0 || static_cast<std::int64_t>(utc) >= m_spans[i].start) offset = m_spans[i].offset;
    }
    const std::int64_t local = static_cast<std::int64_t>(utc) + offset;
    std::int64_t days = local / 86400;
    std::int64_t secondsOfDay = local % 86400;
    if (secondsOfDay < 0) {
        secondsOfDay += 86400;
        --days;
    }
    CrashCivilTime result{};
    CivilFromDays(days, result.year, result.month, result.day);
    result.hour = static_cast<int>(secondsOfDay / 3600);
    result.minute = static_cast<int>(secondsOfDay / 60 % 60);
    result.second = static_cast<int>(secondsOfDay % 60);
    return result;
}

// --- Path building ------------------------------------------------------------

std::size_t ExpandCrashDumpFolder(const char* folder, char* const* env, char* out, std::size_t outSize)
{
    if (outSize == 0) return 0;
    std::size_t pos = 0;
    bool overflow = false;
    auto put = [&](const char* text, std::size_t len) {
        if (pos + len >= outSize) {
            overflow = true;
            return;
        }
        for (std::size_t i = 0; i < len; ++i) out[pos++] = text[i];
    };

    const char* p = folder;
    while (*p != '\0' && !overflow) {
        if (*p != '%') {
            put(p, 1);
            ++p;
            continue;
        }
        const char* close = p + 1;
        while (*close != '\0' && *close != '%') ++close;
        if (*close == '\0') {
            // A lone percent sign: the rest is plain text.
            put(p, Length(p));
            break;
        }
        const std::size_t nameLen = static_cast<std::size_t>(close - (p + 1));
        const char* value = nullptr;
        if (nameLen > 0 && env != nullptr) {
            for (char* const* entry = env; *entry != nullptr; ++entry) {
                const char* e = *entry;
                std::size_t i = 0;
                while (i < nameLen && e[i] == p[1 + i]) ++i;
                if (i == nameLen && e[i] == '=') {
                    value = e + nameLen + 1;
                    break;
                }
            }
        }
        if (value != nullptr) {
            put(value, Length(value));
            p = close + 1;
        } else {
            // Not a variable: keep "%NAME" and let the closing percent sign
            // start the next candidate.
            put(p, nameLen + 1);
            p = close;
        }
    }
    if (overflow) {
        out[0] = '\0';
        return 0;
    }
    out[pos] = '\0';
    return pos;
}

bool CreateCrashDumpFolderChain(char* path)
{
    bool hasSeparator = false;
    for (char* p = path; *p != '\0'; ++p) {
        if (*p != '/') continue;
        hasSeparator = true;
        if (p == path || p[-1] == '/') continue;  // root or an empty component
        *p = '\0';
        ::mkdir(path, S_IRWXU);
        *p = '/';
    }
    if (!hasSeparator) return false;
    ::mkdir(path, S_IRWXU);
    return true;
}

std::size_t FormatCrashDumpPath(char* out, std::size_t outSize, const char* folder, const char* programBaseName,
                                const CrashCivilTime& when)
{
    if (outSize == 0) return 0;
    std::size_t pos = 0;
    out[0] = '\0';
    Append(out, outSize, pos, folder, Length(folder));
    Append(out, outSize, pos, "/", 1);
    Append(out, outSize, pos, programBaseName, Length(programBaseName));
    Append(out, outSize, pos, "_", 1);
    AppendDecimal(out, outSize, pos, when.year, 1);
    AppendDecimal(out, outSize, pos, when.month, 2);
    AppendDecimal(out, outSize, pos, when.day, 2);
    AppendDecimal(out, outSize, pos, when.hour, 2);
    AppendDecimal(out, outSize, pos, when.minute, 2);
    AppendDecimal(out, outSize, pos, when.second, 2);
    Append(out, outSize, pos, ".dmp", 4);
    return pos;
}

// --- Installation and the handler -------------------------------------------------

bool InstallCrashHandler(const char* folderOrNull)
{
    if (g_state.installed) return false;
    g_state.installed = true;

    if constexpr (kSanitizerBuild) {
        DebugOutput("crash dumps: left to the sanitizer in this build\n");
        return false;
    }

    char programFolder[kPathSize];
    if (!ReadProgramPath(g_state.programBaseName, sizeof g_state.programBaseName, programFolder,
                         sizeof programFolder)) {
        DebugOutput("crash dumps: cannot read the program's path from /proc/self/exe\n");
        return false;
    }
    std::size_t pos = 0;
    Append(g_state.writerPath, sizeof g_state.writerPath, pos, programFolder, std::strlen(programFolder));
    Append(g_state.writerPath, sizeof g_state.writerPath, pos, "/", 1);
    Append(g_state.writerPath, sizeof g_state.writerPath, pos, kCrashDumpWriterName, sizeof kCrashDumpWriterName - 1);

    // The temporary folder is named by a variable, as the data folder may
    // be, and expanded when the crash happens.
    const char* folder = folderOrNull;
    if (folder == nullptr) {
        const char* tmp = std::getenv("TMPDIR");
        folder = (tmp != nullptr && tmp[0] != '\0') ? "%TMPDIR%" : "/tmp";
    } else if (folder[0] == '\0') {
        folder = programFolder;
        g_state.showTip = true;
        pos = 0;
        Append(g_state.tipPath, sizeof g_state.tipPath, pos, programFolder, std::strlen(programFolder));
        Append(g_state.tipPath, sizeof g_state.tipPath, pos, "/", 1);
        Append(g_state.tipPath, sizeof g_state.tipPath, pos, kCrashTipName, sizeof kCrashTipName - 1);
    }
    if (!CopyString(g_state.folderTemplate, sizeof g_state.folderTemplate, folder)) {
        DebugOutput("crash dumps: dump folder too long: %s\n", folder);
        return false;
    }

    g_state.clock.Prepare(std::time(nullptr));

    void* stack = nullptr;
    std::size_t stackSize = 0;
    InstallAltStackForThisThread(stack, stackSize);
    if (stack == nullptr) DebugOutput("crash dumps: no alternate signal stack: %s\n", std::strerror(errno));
    // The main thread's stack lives as long as the process.

    struct sigaction action {};
    action.sa_sigaction = WriteCrashDump;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    // Nothing else runs on this thread while the dump is taken; a fault
    // inside the handler itself therefore kills the process quietly.
    sigfillset(&action.sa_mask);
    for (int signalNumber : kFatalSignals) {
        if (::sigaction(signalNumber, &action, nullptr) != 0) {
            DebugOutput("crash dumps: cannot handle signal %d: %s\n", signalNumber, std::strerror(errno));
            return false;
        }
    }
    return true;
}

void WriteCrashDump(int signalNumber, siginfo_t* info, void* context)
{
    const int savedErrno = errno;
    const pid_t self = CurrentThreadId();
    pid_t expected = 0;
    if (g_crashingThread.compare_exchange_strong(expected, self)) {
        DumpThisCrash(signalNumber, info, context);
    } else if (expected != self) {
        // Another thread is taking the dump and will end the process; if it
        // never does, die of this signal after all.
        const long deadline = MonotonicMs() + kWriterTimeoutMs + 5000;
        while (MonotonicMs() < deadline) SleepMs(50);
    }

    // Let the default action end the process. The signal stays blocked until
    // the handler returns, so a fault that returns to its instruction, an
    // abort() and a signal sent from outside all die of it the same way.
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    ::sigaction(signalNumber, &defaultAction, nullptr);
    ::syscall(SYS_tgkill, ::getpid(), self, signalNumber);
    errno = savedErrno;
}

// --- Thread stacks -----------------------------------------------------------------

CrashDumpThreadStack::CrashDumpThreadStack()
{
    if constexpr (kSanitizerBuild) return;
    InstallAltStackForThisThread(m_stack, m_size);
}

CrashDumpThreadStack::~CrashDumpThreadStack()
{
    if (m_stack == nullptr) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    ::sigaltstack(&off, nullptr);
    ::munmap(m_stack, m_size);
}

} // namespace pd7
