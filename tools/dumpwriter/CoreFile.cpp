/*
 * Plans the layout of a core file in memory, then writes it at absolute offsets. WriteCoreFile
 * collects the notes with NoteBuilder, gives each mapping a program header and a file position,
 * writes headers and notes, and has CopyMapping fill in the memory through one shared buffer. The
 * size is set last, because skipped pages may leave the file short. A failed write or resize
 * returns false and leaves what was already written in fd; unreadable memory does not stop the
 * work.
 */
#include "tools/dumpwriter/CoreFile.h"

#include "platform/DebugOutput.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <elf.h>
#include <unistd.h>
#include <vector>

namespace pd7 {

namespace {

#if defined(__x86_64__)
constexpr Elf64_Half kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr Elf64_Half kMachine = EM_AARCH64;
#else
#error "crash dumps are written for x86-64 and AArch64 only"
#endif

// Must stay a multiple of the page size, because CopyMapping walks a chunk in whole pages; with 4
// KiB pages a chunk holds 256.
constexpr std::size_t kCopyChunk = 1 << 20;

std::uint64_t PageSize()
{
    const long page = ::sysconf(_SC_PAGESIZE);
    return page > 0 ? static_cast<std::uint64_t>(page) : 4096;
}

// Values already on a boundary stay as they are: with to = 4096, 4096 gives 4096 and 4097 gives
// 8192. to must not be zero.
std::uint64_t RoundUp(std::uint64_t value, std::uint64_t to)
{
    return (value + to - 1) / to * to;
}

class NoteBuilder {
public:
    // Appends one note: header, name, data. The header records the lengths without padding, as
    // readers do the rounding themselves: "CORE" is recorded as 5 bytes with its zero and takes up
    // 8.
    void Add(const char* name, Elf64_Word type, const void* data, std::size_t size)
    {
        const std::size_t nameSize = std::strlen(name) + 1;
        Elf64_Nhdr header{};
        header.n_namesz = static_cast<Elf64_Word>(nameSize);
        header.n_descsz = static_cast<Elf64_Word>(size);
        header.n_type = type;
        Append(&header, sizeof header);
        Append(name, nameSize);
        Pad();
        Append(data, size);
        Pad();
    }
    const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }

private:
    void Append(const void* data, std::size_t size)
    {
        const auto* p = static_cast<const std::uint8_t*>(data);
        m_bytes.insert(m_bytes.end(), p, p + size);
    }
    // Rounding the whole buffer is enough to align each part, since every note starts on a
    // multiple of 4 and its header is 12 bytes long.
    void Pad() { m_bytes.resize(RoundUp(m_bytes.size(), 4), 0); }

    std::vector<std::uint8_t> m_bytes;
};

// Each thread is given the signal of the crash and the ids of the process; only the thread id, the
// registers and the floating-point flag differ between threads.
elf_prstatus ThreadStatus(const ThreadRegisters& thread, const ProcessSnapshot& snapshot, const CrashFacts& crash)
{
    elf_prstatus status{};
    status.pr_info.si_signo = crash.signalNumber;
    status.pr_cursig = static_cast<short>(crash.signalNumber);
    status.pr_pid = thread.tid;
    status.pr_ppid = snapshot.Facts().ppid;
    status.pr_pgrp = snapshot.Facts().pgrp;
    status.pr_sid = snapshot.Facts().sid;
    // Copies as many bytes as pr_reg holds, so thread.general must be at least that large and have
    // the same register layout.
    std::memcpy(&status.pr_reg, &thread.general, sizeof status.pr_reg);
    status.pr_fpvalid = thread.haveFloatingPoint ? 1 : 0;
    return status;
}

elf_prpsinfo ProcessInfo(const ProcessSnapshot& snapshot)
{
    const ProcessFacts& facts = snapshot.Facts();
    elf_prpsinfo info{};
    static constexpr char kStates[] = "RSDTZW";
    const char* state = std::strchr(kStates, facts.state);
    // The state becomes its position in kStates: 'R' is 0, 'S' is 1, 'Z' is 4. strchr also finds
    // the closing zero of the string, so an empty state needs its own test; it and unknown letters
    // become 0.
    info.pr_state = static_cast<char>(state != nullptr && facts.state != '\0' ? state - kStates : 0);
    info.pr_sname = facts.state;
    info.pr_zomb = facts.state == 'Z';
    info.pr_nice = static_cast<char>(facts.nice);
    info.pr_uid = facts.uid;
    info.pr_gid = facts.gid;
    info.pr_pid = snapshot.Pid();
    info.pr_ppid = facts.ppid;
    info.pr_pgrp = facts.pgrp;
    info.pr_sid = facts.sid;
    // The struct starts zeroed and one byte is held back, so a name or argument line that is too
    // long is cut but still ends in a zero.
    std::strncpy(info.pr_fname, facts.command.c_str(), sizeof info.pr_fname - 1);
    std::strncpy(info.pr_psargs, facts.arguments.c_str(), sizeof info.pr_psargs - 1);
    return info;
}

// NT_FILE: count, page size, then (start, end, offset in pages) per mapped
// file, then their names; gdb finds the shared libraries' places with it.
std::vector<std::uint8_t> MappedFiles(const ProcessSnapshot& snapshot)
{
    std::vector<const MemoryMapping*> files;
    // Only absolute paths count as files; anonymous memory and names such as [stack] are left out.
    // The pointers refer to the snapshot's own list, which must not change while they are in use.
    for (const MemoryMapping& m : snapshot.Mappings())
        if (!m.path.empty() && m.path[0] == '/') files.push_back(&m);
    const std::uint64_t page = PageSize();
    // Everything before the names is 64-bit words: two files give 2 + 2 * 3 = 8 words, or 64
    // bytes.
    std::vector<std::uint64_t> words{files.size(), page};
    for (const MemoryMapping* m : files) {
        words.push_back(m->start);
        words.push_back(m->end);
        words.push_back(m->fileOffset / page);
    }
    std::vector<std::uint8_t> bytes(words.size() * sizeof(std::uint64_t));
    std::memcpy(bytes.data(), words.data(), bytes.size());
    // The extra byte copies the closing zero, which is what separates one name from the next. The
    // names must follow the same order as the entries above.
    for (const MemoryMapping* m : files) bytes.insert(bytes.end(), m->path.c_str(), m->path.c_str() + m->path.size() + 1);
    return bytes;
}

bool WriteAt(int fd, const void* data, std::size_t size, std::uint64_t offset)
{
    const auto* p = static_cast<const char*>(data);
    // pwrite may take only part of the data, so the loop goes on from where it stopped. An
    // interrupted call is repeated; a result of zero counts as failure, so the loop cannot spin
    // without progress.
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, p, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            DebugOutput("dumpwriter: cannot write the dump: %s\n", std::strerror(errno));
            return false;
        }
        p += n;
        offset += static_cast<std::uint64_t>(n);
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool IsZero(const std::uint8_t* data, std::size_t size)
{
    return std::all_of(data, data + size, [](std::uint8_t b) { return b == 0; });
}

// Copies one mapping, page by page where a whole chunk cannot be read (parts
// of a file mapping beyond the file's end, for instance). Pages of zeros,
// and pages that cannot be read, are not written: the file keeps a hole,
// which reads as zeros.
bool CopyMapping(int fd, const ProcessSnapshot& snapshot, const MemoryMapping& m, std::uint64_t fileOffset,
                 std::vector<std::uint8_t>& buffer)
{
    const std::uint64_t page = PageSize();
    for (std::uint64_t at = m.start; at < m.end; at += kCopyChunk) {
        const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(kCopyChunk, m.end - at));
        // One read for the whole chunk is the quick path; only when it fails is each page read
        // again by itself below.
        const bool whole = snapshot.ReadMemory(at, buffer.data(), chunk);
        for (std::size_t done = 0; done < chunk; done += page) {
            std::uint8_t* p = buffer.data() + done;
            // A page that fails is skipped before its buffer contents are looked at, since they
            // may be left over from an earlier read.
            if (!whole && !snapshot.ReadMemory(at + done, p, page)) continue;
            if (IsZero(p, page)) continue;
            // The place in the file mirrors the place in the mapping: for a mapping at 0x10000,
            // the page at 0x12000 lands at fileOffset + 0x2000.
            if (!WriteAt(fd, p, page, fileOffset + (at - m.start) + done)) return false;
        }
    }
    return true;
}

} // namespace

bool WriteCoreFile(int fd, const ProcessSnapshot& snapshot, const CrashFacts& crash)
{
    const std::vector<ThreadRegisters>& threads = snapshot.Threads();
    const std::vector<MemoryMapping>& mappings = snapshot.Mappings();

    // The kernel's order: the first thread's status, then the process-wide
    // notes, then that thread's other registers; then each further thread.
    NoteBuilder notes;
    // gdb takes the first NT_PRSTATUS as the current thread, so the crashing one must be at index
    // 0 of the snapshot's list. Notes that follow a status belong to that thread until the next
    // status.
    for (std::size_t i = 0; i < threads.size(); ++i) {
        const elf_prstatus status = ThreadStatus(threads[i], snapshot, crash);
        notes.Add("CORE", NT_PRSTATUS, &status, sizeof status);
        if (i == 0) {
            const elf_prpsinfo info = ProcessInfo(snapshot);
            notes.Add("CORE", NT_PRPSINFO, &info, sizeof info);
            if (crash.haveSignalInfo) notes.Add("CORE", NT_SIGINFO, &crash.signalInfo, sizeof crash.signalInfo);
            if (!snapshot.AuxiliaryVector().empty())
                notes.Add("CORE", NT_AUXV, snapshot.AuxiliaryVector().data(), snapshot.AuxiliaryVector().size());
            const std::vector<std::uint8_t> files = MappedFiles(snapshot);
            notes.Add("CORE", NT_FILE, files.data(), files.size());
        }
        if (threads[i].haveFloatingPoint)
            notes.Add("CORE", NT_PRFPREG, &threads[i].floatingPoint, sizeof threads[i].floatingPoint);
    }

    const std::uint64_t page = PageSize();
    const std::size_t headerCount = 1 + mappings.size();
    // e_phnum has 16 bits and PN_XNUM is reserved to mean that the count is stored elsewhere, a
    // form not written here. With one header taken by the notes, at most 65533 mappings fit.
    if (headerCount >= PN_XNUM) {
        DebugOutput("dumpwriter: too many mappings (%zu)\n", mappings.size());
        return false;
    }
    // The headers have fixed sizes, so offsets are known before anything is written: three
    // mappings put the notes at 64 + 4 * 56 = 288, and memory starts at the next page boundary
    // after them.
    const std::uint64_t notesOffset = sizeof(Elf64_Ehdr) + headerCount * sizeof(Elf64_Phdr);
    std::uint64_t dataOffset = RoundUp(notesOffset + notes.Bytes().size(), page);

    Elf64_Ehdr elf{};
    std::memcpy(elf.e_ident, ELFMAG, SELFMAG);
    elf.e_ident[EI_CLASS] = ELFCLASS64;
    elf.e_ident[EI_DATA] = ELFDATA2LSB;
    elf.e_ident[EI_VERSION] = EV_CURRENT;
    elf.e_ident[EI_OSABI] = ELFOSABI_NONE;
    elf.e_type = ET_CORE;
    elf.e_machine = kMachine;
    elf.e_version = EV_CURRENT;
    elf.e_phoff = sizeof(Elf64_Ehdr);
    elf.e_ehsize = sizeof(Elf64_Ehdr);
    elf.e_phentsize = sizeof(Elf64_Phdr);
    elf.e_phnum = static_cast<Elf64_Half>(headerCount);

    std::vector<Elf64_Phdr> headers(headerCount);
    headers[0].p_type = PT_NOTE;
    headers[0].p_offset = notesOffset;
    headers[0].p_filesz = notes.Bytes().size();
    headers[0].p_align = 4;
    std::vector<std::uint64_t> contentOffsets(mappings.size());
    for (std::size_t i = 0; i < mappings.size(); ++i) {
        const MemoryMapping& m = mappings[i];
        Elf64_Phdr& h = headers[i + 1];
        h.p_type = PT_LOAD;
        h.p_vaddr = m.start;
        h.p_memsz = m.end - m.start;
        h.p_flags = (m.readable ? PF_R : 0) | (m.writable ? PF_W : 0) | (m.executable ? PF_X : 0);
        h.p_align = page;
        // ELF wants p_offset and p_vaddr to agree modulo p_align. Both are page multiples here:
        // dataOffset starts on a page boundary and grows by whole mappings.
        h.p_offset = dataOffset;
        // A mapping without contents keeps its address range and flags but takes no room in the
        // file, so the next one gets the same offset.
        h.p_filesz = m.dumpContents ? h.p_memsz : 0;
        contentOffsets[i] = dataOffset;
        dataOffset += h.p_filesz;
    }

    if (!WriteAt(fd, &elf, sizeof elf, 0)) return false;
    if (!WriteAt(fd, headers.data(), headers.size() * sizeof(Elf64_Phdr), sizeof elf)) return false;
    if (!WriteAt(fd, notes.Bytes().data(), notes.Bytes().size(), notesOffset)) return false;

    // Allocated once at full chunk size and reused for each mapping; CopyMapping relies on that
    // size and does not grow it.
    std::vector<std::uint8_t> buffer(kCopyChunk);
    for (std::size_t i = 0; i < mappings.size(); ++i) {
        if (!mappings[i].dumpContents) continue;
        if (!CopyMapping(fd, snapshot, mappings[i], contentOffsets[i], buffer)) return false;
    }
    // Holes at the end are part of the file too.
    if (::ftruncate(fd, static_cast<off_t>(dataOffset)) != 0) {
        DebugOutput("dumpwriter: cannot size the dump: %s\n", std::strerror(errno));
        return false;
    }
    return true;
}

} // namespace pd7
