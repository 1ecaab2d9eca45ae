#pragma once
// A crashed process held still: every thread stopped under ptrace with its
// registers read, plus what /proc tells about the process. The threads run
// on (and the crashed one finishes its handler) when the snapshot goes.
#include <cstdint>
#include <string>
#include <sys/procfs.h>
#include <sys/types.h>
#include <vector>

namespace pd7 {

struct ThreadRegisters {
    pid_t tid = 0;
    elf_gregset_t general{};
    elf_fpregset_t floatingPoint{};
    bool haveFloatingPoint = false;
};

struct MemoryMapping {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::uint64_t fileOffset = 0;
    bool readable = false, writable = false, executable = false;
    std::string path;  // empty for anonymous memory
    // Whether the contents go into the dump; device memory and the kernel's
    // own pages cannot be read safely.
    bool dumpContents = false;
};

struct ProcessFacts {
    pid_t ppid = 0, pgrp = 0, sid = 0;
    char state = 'R';
    int nice = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    std::string command;    // /proc/pid/comm
    std::string arguments;  // /proc/pid/cmdline with spaces between arguments
};

class ProcessSnapshot {
public:
    explicit ProcessSnapshot(pid_t pid);
    ~ProcessSnapshot();
    ProcessSnapshot(const ProcessSnapshot&) = delete;
    ProcessSnapshot& operator=(const ProcessSnapshot&) = delete;

    // Stops every thread (also those started meanwhile) and reads the rest.
    // The crashing thread comes first in Threads(). False with a
    // diagnostic line when the process cannot be held.
    bool Take(pid_t crashingTid, int timeoutMs);

    // The crashing thread's registers as they were at the fault, from the
    // ucontext_t that its signal handler received.
    bool UseSignalContext(std::uintptr_t ucontextAddress);

    // Reads target memory; false unless all of it could be read.
    bool ReadMemory(std::uint64_t address, void* buffer, std::size_t size) const;

    pid_t Pid() const { return m_pid; }
    const std::vector<ThreadRegisters>& Threads() const { return m_threads; }
    const std::vector<MemoryMapping>& Mappings() const { return m_mappings; }
    const ProcessFacts& Facts() const { return m_facts; }
    const std::vector<std::uint8_t>& AuxiliaryVector() const { return m_auxv; }

private:
    struct Stopped {
        pid_t tid;
        int resumeSignal;  // a signal that arrived while stopping, given back on detach
    };

    bool StopThread(pid_t tid, long deadlineMs);
    bool ReadRegisters(ThreadRegisters& thread) const;
    bool ReadMappings();
    void ReadFacts();

    pid_t m_pid;
    pid_t m_crashingTid = 0;
    int m_memFd = -1;
    std::vector<Stopped> m_stopped;
    std::vector<ThreadRegisters> m_threads;
    std::vector<MemoryMapping> m_mappings;
    ProcessFacts m_facts;
    std::vector<std::uint8_t> m_auxv;
};

} // namespace pd7
