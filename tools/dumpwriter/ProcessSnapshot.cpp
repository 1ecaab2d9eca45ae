/*
 * Holds a process still under ptrace and copies out what a core file needs: registers, mappings,
 * facts from /proc and the auxiliary vector. Take works in a fixed order: it stops the threads
 * through StopThread, reads their registers, opens /proc/pid/mem and then reads the rest, so that
 * the process does not change between the steps. ReadMemory works on that descriptor, and
 * UseSignalContext needs both it and the thread list, so both come after Take. The threads stay
 * stopped until the destructor lets them go, which also undoes a Take that failed halfway.
 */
#include "tools/dumpwriter/ProcessSnapshot.h"

#include "platform/DebugOutput.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <elf.h>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <thread>
#include <ucontext.h>
#include <unistd.h>

namespace pd7 {

namespace {

// Steady time, so a change of the wall clock cannot stretch or cut a deadline; only differences
// between two values mean anything.
long NowMs()
{
    using namespace std::chrono;
    return static_cast<long>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::string ProcPath(pid_t pid, const char* leaf)
{
    return "/proc/" + std::to_string(pid) + "/" + leaf;
}

// Reads to the end of the stream rather than by file size, since /proc files report a size of
// zero. Zero bytes inside are kept, which auxv and cmdline need; a file that cannot be opened
// gives an empty string.
std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Entries that are not wholly a positive number, such as "." and "..", are skipped. An unreadable
// directory gives an empty list, which Take reports as a process without threads if it holds none
// yet.
std::vector<pid_t> ListThreads(pid_t pid)
{
    std::vector<pid_t> tids;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(ProcPath(pid, "task").c_str()), ::closedir);
    if (!dir) return tids;
    while (dirent* entry = ::readdir(dir.get())) {
        char* end = nullptr;
        const long tid = std::strtol(entry->d_name, &end, 10);
        if (end != entry->d_name && *end == '\0' && tid > 0) tids.push_back(static_cast<pid_t>(tid));
    }
    return tids;
}

// Mappings whose contents must not be read: device memory (reading may have
// side effects or hang) and the kernel's own pages.
bool IsUnsafeToRead(const std::string& path)
{
    if (path == "[vvar]" || path == "[vvar_vclock]" || path == "[vsyscall]") return true;
    if (path.rfind("anon_inode:", 0) == 0) return true;
    // Shared memory under /dev/shm/ and /dev/zero is ordinary memory and stays readable. The test
    // is on the prefix because the kernel may append text, as in "/dev/zero (deleted)".
    if (path.rfind("/dev/", 0) == 0) return path.rfind("/dev/shm/", 0) != 0 && path.rfind("/dev/zero", 0) != 0;
    return false;
}

} // namespace

ProcessSnapshot::ProcessSnapshot(pid_t pid) : m_pid(pid) {}

// Passing resumeSignal on detach delivers the signal that StopThread held back; 0 delivers none.
// Ptrace ties a tracee to the thread that seized it, so the snapshot must be taken and destroyed
// on the same thread.
ProcessSnapshot::~ProcessSnapshot()
{
    if (m_memFd >= 0) ::close(m_memFd);
    for (const Stopped& s : m_stopped)
        ::ptrace(PTRACE_DETACH, s.tid, nullptr, reinterpret_cast<void*>(static_cast<long>(s.resumeSignal)));
}

// True means there is nothing left to wait for: the thread is held or has ended. False makes Take
// give up. Seizing alone does not stop a thread, hence the separate interrupt, which works only on
// a seized one.
bool ProcessSnapshot::StopThread(pid_t tid, long deadlineMs)
{
    if (::ptrace(PTRACE_SEIZE, tid, nullptr, nullptr) != 0) {
        if (errno == ESRCH) return true;  // it ended meanwhile
        DebugOutput("dumpwriter: cannot trace thread %d: %s\n", tid, std::strerror(errno));
        return false;
    }
    // Recorded before the stop is confirmed, so that the destructor also detaches a thread whose
    // stop fails or times out.
    Stopped stopped{tid, 0};
    m_stopped.push_back(stopped);
    if (::ptrace(PTRACE_INTERRUPT, tid, nullptr, nullptr) != 0) {
        if (errno == ESRCH) return true;
        DebugOutput("dumpwriter: cannot stop thread %d: %s\n", tid, std::strerror(errno));
        return false;
    }
    for (;;) {
        int status = 0;
        // WNOHANG keeps the wait from blocking past the deadline, and __WALL makes it cover
        // threads made by clone as well.
        const pid_t done = ::waitpid(tid, &status, __WALL | WNOHANG);
        if (done == tid) {
            // The bits above 16 hold the ptrace event. A stop for SIGTERM (15) gives status
            // 0x0f7f, whose upper part is 0, so 15 is kept for the detach; the stop asked for by
            // PTRACE_INTERRUPT gives 0x80057f, whose upper part is 128, and leaves no signal to
            // hand back.
            if (WIFSTOPPED(status)) {
                // A stop for a signal on its way in: the signal is handed
                // back when the thread is let go.
                if ((status >> 16) == 0 && WSTOPSIG(status) != SIGSTOP && WSTOPSIG(status) != SIGTRAP)
                    m_stopped.back().resumeSignal = WSTOPSIG(status);
                return true;
            }
            m_stopped.pop_back();  // exited
            return true;
        }
        // An error other than an interrupted call means that the thread is no longer ours to wait
        // for, so it counts as ended. Its entry is still the last one, as nothing else was added
        // meanwhile.
        if (done < 0 && errno != EINTR) {
            m_stopped.pop_back();
            return true;
        }
        if (NowMs() >= deadlineMs) {
            DebugOutput("dumpwriter: thread %d did not stop in time\n", tid);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The caller sets thread.tid, and the thread must already be stopped. Missing general registers
// fail the call; missing floating-point ones only leave haveFloatingPoint false.
bool ProcessSnapshot::ReadRegisters(ThreadRegisters& thread) const
{
    iovec general{&thread.general, sizeof thread.general};
    if (::ptrace(PTRACE_GETREGSET, thread.tid, reinterpret_cast<void*>(NT_PRSTATUS), &general) != 0) {
        DebugOutput("dumpwriter: cannot read the registers of thread %d: %s\n", thread.tid, std::strerror(errno));
        return false;
    }
    iovec fp{&thread.floatingPoint, sizeof thread.floatingPoint};
    thread.haveFloatingPoint =
        ::ptrace(PTRACE_GETREGSET, thread.tid, reinterpret_cast<void*>(NT_PRFPREG), &fp) == 0;
    return true;
}

// The timeout is one budget for all threads together, not for each. After false, the threads
// stopped so far stay held until the snapshot is destroyed.
bool ProcessSnapshot::Take(pid_t crashingTid, int timeoutMs)
{
    m_crashingTid = crashingTid;
    const long deadline = NowMs() + timeoutMs;
    // Threads may start while others are being stopped: list again until a
    // listing brings nothing new.
    for (;;) {
        // If thread 101 starts 102 before it is stopped, the first pass may hold only 100 and 101;
        // the second finds 102, and the third finds nothing new and ends the loop.
        bool found = false;
        for (pid_t tid : ListThreads(m_pid)) {
            const bool known = std::any_of(m_stopped.begin(), m_stopped.end(),
                                           [tid](const Stopped& s) { return s.tid == tid; });
            if (known) continue;
            found = true;
            if (!StopThread(tid, deadline)) return false;
        }
        if (!found) break;
        if (NowMs() >= deadline) {
            DebugOutput("dumpwriter: threads kept appearing\n");
            return false;
        }
    }
    if (m_stopped.empty()) {
        DebugOutput("dumpwriter: process %d has no threads to dump\n", m_pid);
        return false;
    }

    // The crashing thread first: gdb reports the first thread as the one
    // that received the signal.
    std::vector<pid_t> order;
    for (const Stopped& s : m_stopped) order.push_back(s.tid);
    // The other threads keep the order in which they were stopped: 100, 101, 102 with 102 crashing
    // becomes 102, 100, 101.
    std::stable_partition(order.begin(), order.end(), [crashingTid](pid_t tid) { return tid == crashingTid; });
    for (pid_t tid : order) {
        ThreadRegisters thread;
        thread.tid = tid;
        // A thread whose registers cannot be read is left out, and the dump goes on with the
        // others.
        if (ReadRegisters(thread)) m_threads.push_back(thread);
    }
    if (m_threads.empty()) return false;

    m_memFd = ::open(ProcPath(m_pid, "mem").c_str(), O_RDONLY | O_CLOEXEC);
    if (m_memFd < 0) {
        DebugOutput("dumpwriter: cannot open the memory of %d: %s\n", m_pid, std::strerror(errno));
        return false;
    }
    if (!ReadMappings()) return false;
    // The facts and the auxiliary vector are optional: if they cannot be read they keep their
    // defaults or stay empty, and Take still succeeds.
    ReadFacts();
    const std::string auxv = ReadWholeFile(ProcPath(m_pid, "auxv"));
    m_auxv.assign(auxv.begin(), auxv.end());
    return true;
}

// On false the registers that Take read stay as they are, because the context is read into a local
// copy before any of them is changed.
bool ProcessSnapshot::UseSignalContext(std::uintptr_t ucontextAddress)
{
    auto found = std::find_if(m_threads.begin(), m_threads.end(),
                              [this](const ThreadRegisters& t) { return t.tid == m_crashingTid; });
    if (ucontextAddress == 0 || found == m_threads.end()) return false;
    ucontext_t context;
    if (!ReadMemory(ucontextAddress, &context, sizeof context)) return false;
    ThreadRegisters& crashed = *found;
#if defined(__x86_64__)
    // The live registers are the handler's; put the interrupted code's in
    // their place (segment and base registers are the same in both).
    const greg_t* g = context.uc_mcontext.gregs;
    elf_gregset_t& r = crashed.general;
    struct Pair {
        int elfIndex;
        int contextIndex;
    };
    // The two layouts order the registers differently, so each pair names the slot in both: {9,
    // REG_R8} writes r8 to slot 9 of the ELF set.
    static constexpr Pair kPairs[] = {
        {0, REG_R15},  {1, REG_R14},  {2, REG_R13},  {3, REG_R12},  {4, REG_RBP},  {5, REG_RBX},
        {6, REG_R11},  {7, REG_R10},  {8, REG_R9},   {9, REG_R8},   {10, REG_RAX}, {11, REG_RCX},
        {12, REG_RDX}, {13, REG_RSI}, {14, REG_RDI}, {16, REG_RIP}, {18, REG_EFL}, {19, REG_RSP},
    };
    for (const Pair& p : kPairs) r[p.elfIndex] = static_cast<elf_greg_t>(g[p.contextIndex]);
    r[15] = static_cast<elf_greg_t>(-1);  // orig_rax: not inside a system call
    // The pointer is an address in the crashed process, so it must go through ReadMemory and never
    // be followed here.
    if (context.uc_mcontext.fpregs != nullptr) {
        elf_fpregset_t fp;
        static_assert(sizeof fp == sizeof(struct _libc_fpstate));
        if (ReadMemory(reinterpret_cast<std::uintptr_t>(context.uc_mcontext.fpregs), &fp, sizeof fp)) {
            crashed.floatingPoint = fp;
            crashed.haveFloatingPoint = true;
        }
    }
    return true;
#elif defined(__aarch64__)
    // 31 general registers plus sp, pc and pstate make the 34 slots filled below.
    static_assert(sizeof(elf_gregset_t) == 34 * sizeof(elf_greg_t));
    for (int i = 0; i < 31; ++i) crashed.general[i] = context.uc_mcontext.regs[i];
    crashed.general[31] = context.uc_mcontext.sp;
    crashed.general[32] = context.uc_mcontext.pc;
    crashed.general[33] = context.uc_mcontext.pstate;
    return true;
#else
    // Elsewhere the backtrace starts in the handler and goes through the
    // signal frame.
    return false;
#endif
}

// The address serves as the offset in /proc/pid/mem. A read may come back short, so it goes on
// from where it stopped: 8192 bytes with only the first page of 4096 mapped give 4096, then an
// error and false, with the buffer partly written.
bool ProcessSnapshot::ReadMemory(std::uint64_t address, void* buffer, std::size_t size) const
{
    auto* out = static_cast<char*>(buffer);
    while (size > 0) {
        const ssize_t n = ::pread(m_memFd, out, size, static_cast<off_t>(address));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        out += n;
        address += static_cast<std::uint64_t>(n);
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool ProcessSnapshot::ReadMappings()
{
    std::ifstream maps(ProcPath(m_pid, "maps"));
    if (!maps) {
        DebugOutput("dumpwriter: cannot read the mappings of %d\n", m_pid);
        return false;
    }
    std::string line;
    while (std::getline(maps, line)) {
        // start-end perms offset dev inode [path]
        std::istringstream fields(line);
        std::string range, perms, offset, device, inode;
        fields >> range >> perms >> offset >> device >> inode;
        const auto dash = range.find('-');
        if (dash == std::string::npos || perms.size() < 4) continue;
        MemoryMapping m;
        m.start = std::stoull(range.substr(0, dash), nullptr, 16);
        m.end = std::stoull(range.substr(dash + 1), nullptr, 16);
        m.fileOffset = std::stoull(offset, nullptr, 16);
        m.readable = perms[0] == 'r';
        m.writable = perms[1] == 'w';
        m.executable = perms[2] == 'x';
        // The path is the rest of the line, not one more field, because it may hold spaces.
        std::string rest;
        std::getline(fields, rest);
        const auto first = rest.find_first_not_of(' ');
        if (first != std::string::npos) m.path = rest.substr(first);
        if (m.path == "[vsyscall]") continue;  // not part of the address space gdb knows
        // A mapping that is not read is still listed, such as a guard page with "---p", so the
        // layout stays complete.
        m.dumpContents = m.readable && !IsUnsafeToRead(m.path);
        m_mappings.push_back(std::move(m));
    }
    return !m_mappings.empty();
}

void ProcessSnapshot::ReadFacts()
{
    // "pid (comm) state ppid pgrp session tty tpgid flags minflt cminflt
    // majflt cmajflt utime stime cutime cstime priority nice ..."; the
    // command may hold spaces and parentheses, so parse after the last ')'.
    const std::string stat = ReadWholeFile(ProcPath(m_pid, "stat"));
    const auto close = stat.rfind(')');
    if (close != std::string::npos) {
        std::istringstream fields(stat.substr(close + 1));
        std::string skip;
        fields >> m_facts.state >> m_facts.ppid >> m_facts.pgrp >> m_facts.sid;
        // The session is field 6 of the line and nice is field 19, so the 12 fields 7 to 18 are
        // passed over.
        for (int i = 0; i < 12; ++i) fields >> skip;  // tty .. priority
        fields >> m_facts.nice;
    }
    // The local string named stat hides both the type and the function, hence "struct stat" here
    // and "::stat" below.
    struct stat owner {};
    if (::stat(ProcPath(m_pid, "").c_str(), &owner) == 0) {
        m_facts.uid = owner.st_uid;
        m_facts.gid = owner.st_gid;
    }
    m_facts.command = ReadWholeFile(ProcPath(m_pid, "comm"));
    while (!m_facts.command.empty() && m_facts.command.back() == '\n') m_facts.command.pop_back();
    m_facts.arguments = ReadWholeFile(ProcPath(m_pid, "cmdline"));
    while (!m_facts.arguments.empty() && m_facts.arguments.back() == '\0') m_facts.arguments.pop_back();
    // With the trailing zero bytes gone, "prog\0-x\0file\0" becomes "prog -x file".
    std::replace(m_facts.arguments.begin(), m_facts.arguments.end(), '\0', ' ');
}

} // namespace pd7
